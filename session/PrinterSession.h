// One printer as the program works with it: its CUPS queue and port, the
// route its settings take, its per-printer files in the working directory,
// its menu (found and loaded as at start-up, or fetched from the printer),
// and every exchange with it: the page and item reads, set commands, the
// values report and the menu download.
//
// A session holds everything of its printer; nothing is shared with other
// sessions, so any number of them may work at once, each on its own thread.
// One session is used by one thread at a time. Messages for the user and
// the wait for an exchange go through the front end it is given.
//
// Routes: the session picks its link once (FindRoute, Open) from the queue's
// device URI (exchange/Link.h): a USB printer through the port library, a
// serial line, a printer on the network, each of which can be read back, so
// a write can be confirmed; any other queue gets its set commands as a RAW
// job through CUPS, and a port file the user names gets them written to it;
// neither of these can be read back. Everything route-agnostic below
// (CanRead, RouteKey, RouteText, WhyNoRead, Send, ReadPage, ReadItem,
// Exchange, the card functions) works on whichever link was picked.
#pragma once

#include "CardSettings.h"
#include "FrontEnd.h"
#include "HexText.h"
#include "Link.h"
#include "MenuModel.h"
#include "PrinterServices.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv {

enum class SettingsRoute { Usb, Raw, PortFile, Serial, Network };

class PrinterSession {
 public:
  // A session for queue `printerName` (empty: no printer); nothing is asked
  // of the spooler or the printer yet. The front end must outlive it, and so
  // must the services (the system's unless given).
  PrinterSession(std::string printerName, IFrontEnd& frontEnd,
                 PrinterServices services = PrinterServices::System());
  ~PrinterSession();
  PrinterSession(const PrinterSession&) = delete;
  PrinterSession& operator=(const PrinterSession&) = delete;

  // --- opening ---------------------------------------------------------------
  // As every run mode does at start: the working directory and the
  // per-printer file names, the driver's menu file, and for menu version 1
  // the menu fetched from the printer when the working directory holds none
  // yet. nullopt when the menu was loaded; otherwise the message for the
  // user. A menu that asks for the impossible throws MenuError.
  std::optional<std::string> OpenMenu();
  // For the command line: finds the queue and its route, then OpenMenu.
  // `portFile` non-empty: commands go to that port file, and the queue need
  // not be online. nullopt on success, else the message for the user.
  std::optional<std::string> Open(const std::string& portFile = {});
  // Finds the queue's route afresh (as Open does) for a session whose menu
  // is loaded already: the windows before they read or write every page.
  // nullopt on success, else the message for the user.
  std::optional<std::string> FindRoute(const std::string& portFile = {});

  // --- what it holds -----------------------------------------------------------
  const std::string& PrinterName() const { return m_printerName; }
  IFrontEnd& FrontEnd() const { return m_frontEnd; }
  const PrinterServices& Services() const { return m_services; }
  MenuModel& Model() { return *m_model; }
  const MenuModel& Model() const { return *m_model; }
  // <working directory>/<printer file name>: the report's path; with ".ini"
  // the per-printer file, with ".DAT" the fetched menu.
  const std::string& WorkFileBase() const { return m_workFileBase; }
  const std::string& PrinterIni() const { return m_printerIni; }
  // The menu file loaded (the driver's, or the fetched one).
  const std::string& MenuFile() const { return m_menuFile; }
  const std::string& ActiveMenuFile() const { return m_activeMenuFile; }
  bool MenuDownloaded() const { return m_menuDownloaded; }
  // The model name the printer gave in the latest menu download.
  const std::string& PrinterModelName() const { return m_printerModelName; }
  // Sets the file names as OpenMenu would, without opening anything (tests
  // and the screenshots tool); false when there is no working directory.
  bool SetFiles(const std::string& workFileBase, const std::string& menuFile);

  // The exchanges' record: [ReadPrinter] Count after the latest exchange,
  // and whether it succeeded.
  std::int32_t ReadCount() const { return m_readCount; }
  bool LastExchangeSucceeded() const { return m_lastExchangeSucceeded; }

  // --- the route (after Open) -------------------------------------------------------
  const std::string& Port() const { return m_port; }
  // The queue's device URI when the route was found.
  const std::string& DeviceUri() const { return m_deviceUri; }
  SettingsRoute Route() const { return m_route; }
  // The link picked (nullptr before FindRoute).
  ILink* Link() const { return m_link.get(); }
  bool CanRead() const { return m_link && m_link->CanRead(); }
  // "USB (USB001)", "serial line /dev/ttyUSB0 (9600 8N1)", "network
  // 10.1.2.3:9100", "RAW job through CUPS", "port file NAME".
  std::string RouteText() const;
  std::string RouteKey() const;  // "usb", "serial", "network", "raw", "port-file"
  // Why values cannot be read on this route (empty when they can).
  std::string WhyNoRead() const;
  // Sends command bytes on the route; true when they were accepted (by the
  // printer's line, the spooler or the port file). A failure the link can
  // explain (no permission, busy, gone) is told the user.
  bool Send(const Bytes& bytes);
  // Reads every value of a page on a link that can read; false when it
  // cannot or the printer did not answer as it should (LastFault says how).
  bool ReadPage(std::uint8_t page);
  // Reads the value of one item on a link that can read; nullopt when it
  // cannot or the printer did not answer as it should (LastFault says how).
  std::optional<std::int32_t> ReadItem(std::uint8_t page, std::int32_t index);
  // How the latest exchange, send or read on the session's link went, and
  // the message for the user that came with it (may be empty).
  LinkFault LastFault() const { return m_lastFault; }
  const std::string& LastError() const { return m_lastError; }
  // One exchange on the session's link through the front end's wait,
  // recorded in the per-printer file. Without a link: Gone.
  ExchangeResult Exchange(const ExchangeRequest& request);
  // The value the latest read of an item's page gave (kNoValue when none).
  std::int32_t Current(std::uint8_t page, std::int32_t index) const;
  // The pause the menu asks for between a write and the read after it.
  void PauseBeforeRead() const;

  // --- a serial printer's own line settings ------------------------------------
  // A value about to be set.
  struct ItemSetting {
    std::uint8_t page = 0;
    std::int32_t index = 0;
    std::int32_t value = 0;
  };
  // Before values are set on a serial link: the line settings the printer
  // will use once these values of its own line items (Name BaudRate,
  // Parity, DataBit, StopBit, Protocol) are saved; nullopt when they change
  // nothing or the link is not serial. When given, the link takes them
  // right after the command that sets those items is sent, so that the
  // read-back talks at the printer's new settings.
  std::optional<LineSettings> ExpectLineChange(const std::vector<ItemSetting>& settings);
  // Once the link has taken new line settings: the device URI the queue
  // must have now, and the command that gives it that URI.
  struct QueueUriChange {
    std::string uri;
    std::string command;  // lpadmin -p QUEUE -v URI (quoted for a shell where needed)
  };
  std::optional<QueueUriChange> QueueUriChangeNeeded() const;
  // Gives the queue the URI through CUPS with the user's credentials;
  // nullopt when CUPS took it, else CUPS's reason.
  std::optional<std::string> UpdateQueueUri(const QueueUriChange& change);

  // --- the printer right now ------------------------------------------------------
  // The queue's port and whether it is online (asked afresh).
  struct PortState {
    bool known = false;
    std::string port;
    bool online = false;
  };
  PortState QueryPort() const;
  // Submits the bytes as a RAW job to the session's queue.
  bool SendRaw(const Bytes& bytes);

  // --- the queue as it is now -------------------------------------------------------
  // Bytes to the queue as it is now (on its USB printer, serial line or
  // network printer) without reading; PrinterNotFound is shown when it is
  // offline, and false without a message on a link that cannot read.
  bool WritePrinter(const Bytes& bytes);

  // --- operations -------------------------------------------------------------------
  // Fetches the menu file from the printer into WorkFileBase() + ".DAT";
  // true when it was saved.
  bool FetchMenu();
  enum class MenuFetchFailure { None, NoAnswer, NoMenu };
  MenuFetchFailure LastMenuFetchFailure() const { return m_lastMenuFetchFailure; }
  // Pause before the separate read of a menu image (3000 ms); tests shorten it.
  void SetMenuSeparateReadPause(std::uint32_t ms) { m_menuSeparateReadPauseMs = ms; }
  // Writes the current values report of a page to WorkFileBase(); true when
  // it was written.
  bool WriteValuesReport(std::uint8_t page);

  // --- card and passbook settings (on a link that can read) -------------------
  // Reads them; nullopt when the exchange failed or the reply is too short.
  std::optional<CardSettings> ReadCardSettings(bool withHeight);
  // Makes the printer measure the passbook in it; the height it measured
  // (1/60 inch) once it is done.
  bool StartCardMeasurement();
  std::optional<int> ReadMeasuredHeight();
  bool WriteCardSettings(const CardChoices& choices);

 private:
  // The reply to `request` from its first byte; nullopt when the exchange failed.
  std::optional<Bytes> CardExchange(const Bytes& request);
  // The exchange itself on `link`, recorded; failures the link explains are told.
  ExchangeResult RunExchange(ILink& link, const ExchangeRequest& request);
  // The requests of the value reads.
  ExchangeRequest ValueRequest(const std::string& commandHex, bool wholePage, std::size_t size) const;
  std::int32_t ReadTimeout(std::int32_t timeOutAdd) const;
  bool ReadPageOn(ILink& link, std::uint8_t page);
  std::optional<std::int32_t> ReadItemOn(ILink& link, std::uint8_t page, std::int32_t index);
  // The link to the queue as it is now: the session's own when the queue's
  // URI is still the one it was picked from, else a new one in `holder`;
  // nullptr when the queue is unknown or offline, or its link cannot read.
  ILink* QueueLink(std::unique_ptr<ILink>& holder);
  void NoteFault(const ExchangeResult& result);
  // The request of an exchange with the queue: the bytes, and a reply of at
  // most maxBytes (0: none), asked for askBytes at a time, read within the
  // menu's time-out plus timeOutAdd.
  ExchangeRequest QueueRequest(const Bytes& bytes, std::size_t maxBytes, std::size_t askBytes, bool drainFirst,
                               std::int32_t timeOutAdd, bool fromHead) const;
  // The exchange on the queue as it is now (QueueLink); nullopt, without a
  // message, when it is offline or on a link that cannot read.
  std::optional<ExchangeResult> QueueExchange(const ExchangeRequest& request);
  // The reply to `request` from the queue as it is now; nullopt when the
  // exchange did not go through (a reply too long for the request is empty).
  std::optional<Bytes> QueueReply(const ExchangeRequest& request);
  // The USB printer number of a port; -1, and the user told why when the
  // port library knows (no permission), when none is listed there.
  int FindUsbPrinter(const std::string& port);
  // The steps of FetchMenu: the model query, and the menu query with the
  // image it brings (in its reply or in the printer's next transmission).
  bool QueryModel();
  std::optional<Bytes> QueryMenuImage();
  std::optional<std::string> FindMenuFiles();
  std::optional<std::string> LoadActiveMenu(int driverStatus, const std::string& driverFile);
  bool QueueOnlineOrSay();
  void ShowError(const std::string& caption, const std::string& text) const;

  std::string m_printerName;
  IFrontEnd& m_frontEnd;
  PrinterServices m_services;
  std::unique_ptr<MenuModel> m_model;

  std::string m_workFileBase;
  std::string m_printerIni;
  std::string m_menuFile;
  std::string m_activeMenuFile;
  bool m_menuDownloaded = false;
  std::string m_printerModelName;

  std::string m_port;
  std::string m_portFile;
  std::string m_deviceUri;
  SettingsRoute m_route = SettingsRoute::Raw;
  std::unique_ptr<ILink> m_link;
  LinkFault m_lastFault = LinkFault::None;
  std::string m_lastError;
  std::optional<LineSettings> m_pendingLine;  // taken after the send that sets it
  std::vector<Bytes> m_pendingLineHeads;     // the set commands of the line items
  std::optional<LineSettings> m_lineFollowed;

  std::int32_t m_readCount = 0;
  bool m_lastExchangeSucceeded = false;
  MenuFetchFailure m_lastMenuFetchFailure = MenuFetchFailure::None;
  std::uint32_t m_menuSeparateReadPauseMs = 3000;
};

// A text of the text table on one line (its line breaks become blanks).
std::string OneLineText(const std::string& text);

}  // namespace qv
