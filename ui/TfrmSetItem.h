// The item setting dialog: one setting of the printer is read, chosen,
// written by the right route and confirmed by reading it back; items that
// own a sub group go on into the group or card dialog.
//
// It always works on the item the windows' run state names (page and
// current item) and takes a fresh copy of it for every step.
#pragma once

#include "PrinterSession.h"
#include "QtFrontEnd.h"
#include "RunState.h"
#include "TSchemeOptions2.h"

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

class TFormSetGroupItem;
class TfrmInvoiceType_SetGruop;

class TfrmSetItem : public QDialog {
  Q_OBJECT
 public:
  static constexpr std::int32_t kNothingChosen = INT32_MIN;

  // The dialog for item state.currentItem of page state.page of the
  // session's printer; the state is the windows' and outlives the dialog.
  TfrmSetItem(PrinterSession& session, QtFrontEnd& frontEnd, RunState& state, QWidget* parent = nullptr);
  ~TfrmSetItem() override;

  const RunState& State() const { return m_state; }

  // The group and card dialogs the items lead to, created when first needed
  // and reused.
  TFormSetGroupItem& GroupDialog();
  TfrmInvoiceType_SetGruop& CardDialog();

  // The LocalPorts option, which names the port files the user may write to
  // on page 100 (the main window passes its own).
  void SetLocalPorts(std::string localPorts) { m_strLocalPorts = std::move(localPorts); }

  std::int32_t m_iValueIndex = kNothingChosen;
  std::int32_t m_iShowMode = 0;
  bool m_bHasSetPrinter = false;
  std::int32_t m_iPrinterItemValue = 0;

  QWidget* pnlTop;
  QWidget* pnlType1;
  QGroupBox* rg1;
  QButtonGroup* rg1Buttons;
  QWidget* pnlType2;
  QLabel* lbl1;
  QListWidget* lst2;
  QWidget* pnlInfo;
  QGroupBox* grp1;
  QLabel* lblInfo;
  QWidget* pnlBottom;
  QPushButton* btnSet;
  QPushButton* btnCancel;
  QPushButton* btnDefault;

  // The handlers, public so that the windows' tests can drive them as the
  // user would.
  void FillOptions();
  bool ReadPrinterValue();
  void ShowValue(std::int32_t iValue);
  void btnSetClick();
  void btnDefaultClick();
  void btnCancelClick();
  bool WriteToUSBPrinter(const std::vector<std::uint8_t>& bytes, int iUSBPrinter);

 protected:
  void showEvent(QShowEvent* event) override;  // FormShow
  void closeEvent(QCloseEvent* event) override;  // FormClose
  void keyPressEvent(QKeyEvent* event) override;  // Esc presses btnCancel
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FormCreate();
  void FormShow();
  void FormClose();
  void lst2Click();
  void rg1Click(int index);
  TSettingItem CurrentItem() const;
  // The steps of FillOptions: the choices as a list (more than three values)
  // or as radio buttons, each giving the room it needs, and the window's size.
  struct ChoiceSize {
    int height = 0;         // the window's height by the rules
    int minTypeHeight = 0;  // the choices' least height
    int wanted = 0;         // the width the entries need
  };
  void ClearChoices();
  ChoiceSize FillList(const TSettingItem& item);
  ChoiceSize FillRadioButtons(const TSettingItem& item);
  void FitToChoices(ChoiceSize size);
  // Index of the entry the set command takes its value from; -1 for none.
  int ChosenEntry() const;
  void SetChoiceEnabled(bool enabled);
  // The routes of a set command: the port chosen in the main window (page
  // 100), a RAW job, or the USB printer with the value read back.
  void WriteToChosenPort(const std::vector<std::uint8_t>& bytes);
  void WriteAsRawJob(const std::vector<std::uint8_t>& bytes);
  bool WriteAndConfirm(const std::vector<std::uint8_t>& bytes, int printer, const TSettingItem& item,
                       std::int32_t value);
  // A confirmed value: done, or on into the item's sub group.
  void FinishSet(const TSettingItem& item, int entry);
  void OpenSubGroup(const TSettingItem& item, int entry);
  void ArrangeControls();

  PrinterSession& m_session;
  QtFrontEnd& m_frontEnd;
  RunState& m_state;
  std::unique_ptr<TFormSetGroupItem> m_groupDialog;
  std::unique_ptr<TfrmInvoiceType_SetGruop> m_cardDialog;
  std::string m_strLocalPorts;
  int m_nInfoHeight = 70;  // the explanation's panel, taller for a long note
};

}  // namespace qv::ui
