// The item setting dialog: one setting of the printer is read, chosen,
// written by the right route and confirmed by reading it back; items that
// own a sub group go on into the group or card dialog.
//
// It always works on the item the windows' run state names (page and
// current item) and takes a fresh copy of it for every step.
#pragma once

#include "ApplyChanges.h"
#include "PrinterSession.h"
#include "QtFrontEnd.h"
#include "RunState.h"
#include "MenuModel.h"

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QWidget;

namespace qv::ui {

class GroupDialog;
class CardDialog;

class ItemDialog : public QDialog {
  Q_OBJECT
 public:
  static constexpr std::int32_t kNothingChosen = INT32_MIN;

  // The dialog for item state.currentItem of page state.page of the
  // session's printer; the state is the windows' and outlives the dialog.
  ItemDialog(PrinterSession& session, QtFrontEnd& frontEnd, RunState& state, QWidget* parent = nullptr);
  ~ItemDialog() override;

  const RunState& State() const { return m_state; }

  // The group and card dialogs the items lead to, created when first needed
  // and reused.
  GroupDialog& SubGroupDialog();
  CardDialog& CardSettingsDialog();

  // The LocalPorts option, which names the port files the user may write to
  // on page 100 (the main window passes its own).
  void SetLocalPorts(std::string localPorts) { m_localPorts = std::move(localPorts); }

  std::int32_t m_chosenValue = kNothingChosen;
  std::int32_t m_showMode = 0;
  bool m_printerWasSet = false;
  std::int32_t m_printerValue = 0;

  QWidget* choicesPanel;
  QWidget* radioPanel;
  QGroupBox* choiceGroup;
  QButtonGroup* choiceButtons;
  QWidget* listPanel;
  QLabel* valueListLabel;
  QListWidget* valueList;
  QWidget* notePanel;
  QGroupBox* noteGroup;
  QLabel* noteLabel;
  QWidget* buttonPanel;
  QPushButton* setButton;
  QPushButton* cancelButton;
  QPushButton* defaultButton;

  // The handlers, public so that the windows' tests can drive them as the
  // user would.
  void FillOptions();
  // Reads the item's value by a job where the route reads back, and shows it.
  void ReadPrinterValue();
  void ShowValue(std::int32_t value);
  void onSetClicked();
  void onDefaultClicked();
  void onCancelClicked();

 protected:
  void showEvent(QShowEvent* event) override;  // PrepareOnShow
  void closeEvent(QCloseEvent* event) override;  // FinishOnClose
  void keyPressEvent(QKeyEvent* event) override;  // Esc presses cancelButton
  void resizeEvent(QResizeEvent* event) override;

 private:
  void SetUp();
  void PrepareOnShow();
  void FinishOnClose();
  void onValueListClicked();
  void onChoiceClicked(int index);
  MenuItem CurrentItem() const;
  // The steps of FillOptions: the choices as a list (more than three values)
  // or as radio buttons, each giving the room it needs, and the window's size.
  struct ChoiceSize {
    int height = 0;         // the window's height by the rules
    int minTypeHeight = 0;  // the choices' least height
    int wanted = 0;         // the width the entries need
  };
  void ClearChoices();
  ChoiceSize FillList(const MenuItem& item);
  ChoiceSize FillRadioButtons(const MenuItem& item);
  void FitToChoices(ChoiceSize size, const QString& note);
  // The widest the dialog grows: its design maximum or the screen's width.
  int MaxWidth() const;
  // Index of the entry the set command takes its value from; -1 for none.
  int ChosenEntry() const;
  void SetChoiceEnabled(bool enabled);
  // The routes of a set command, all through the one write path and each
  // as a job: the port chosen in the main window (page 100), a route that
  // cannot read back (RAW job), or one that reads the value back.
  void WriteToChosenPort(WriteRequest request);
  void WriteWithoutReadBack(WriteRequest request, bool routeFound);
  // A write that cannot be read back; `sent` or `failed` is told after it.
  void RunWrite(WriteRequest request, MessageKind sentKind, const std::string& sent, const std::string& failed);
  // What a write that reads back gave, told the user; true when confirmed.
  bool Confirmed(const ApplyReport& report);
  // A confirmed value: done, or on into the item's sub group.
  void FinishSet(const MenuItem& item, int entry);
  void OpenSubGroup(const MenuItem& item, int entry);
  void ArrangeControls();

  PrinterSession& m_session;
  QtFrontEnd& m_frontEnd;
  RunState& m_state;
  std::unique_ptr<GroupDialog> m_groupDialog;
  std::unique_ptr<CardDialog> m_cardDialog;
  std::string m_localPorts;
  int m_noteHeight = 70;  // the explanation's panel, taller for a long note
};

}  // namespace qv::ui
