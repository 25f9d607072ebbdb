// The card settings dialog: top of form for cut sheets, the height of an
// opened passbook page (typed or measured by the printer), the left margin
// and the copy mode of a card or passbook form type, set in one command of
// fixed records. USB printers only.
#pragma once

#include "PrinterSession.h"
#include "QtFrontEnd.h"

#include <QDialog>

#include <cstdint>
#include <optional>
#include <vector>

class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace qv::ui {

class TfrmWaiting;

class TfrmInvoiceType_SetGruop : public QDialog {
  Q_OBJECT
 public:
  TfrmInvoiceType_SetGruop(PrinterSession& session, QtFrontEnd& frontEnd, QWidget* parent = nullptr);

  // The two layouts the item dialog chooses: with the passbook height
  // (index 4; width 710) or without it (index 3).
  void UseLayoutWithHeight(bool withHeight);

  // The set command for the choices shown, or an empty list (after the
  // PaperLengthInvalid message) when the height text is not a number.
  std::vector<std::uint8_t> SetCommandBytes();
  // The choices shown, or nullopt (after the PaperLengthInvalid message)
  // when the height text is not a number.
  std::optional<CardChoices> Choices();

  TfrmWaiting* waitDlg1 = nullptr;

  QWidget* pnl1;
  QWidget* pnlItem1;
  QWidget* pnlItem2;
  QWidget* pnlItem3;
  QWidget* pnlItem4;
  QLabel* lblName1;
  QLabel* lblName2;
  QLabel* lblName3;
  QLabel* lblName4;
  QListWidget* lst1;
  QListWidget* lst3;
  QListWidget* lst4;
  QLineEdit* medt1;
  QLabel* lblMm;
  QPushButton* btnDetect;
  QPushButton* btnRead;
  QGroupBox* grp1;
  QLabel* lblInfo;
  QWidget* pnlBottom;
  QPushButton* btnSet;
  QPushButton* btnCancel;

 protected:
  void showEvent(QShowEvent* event) override;  // FormShow
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FormCreate();
  void FormShow();
  void btnReadClick();
  void btnDetectClick();
  void btnSetClick();
  void btnCancelClick();
  void ArrangeControls();
  void keyPressEvent(QKeyEvent* event) override;  // Esc presses btnCancel
  // The key filter of medt1: digits, "." and Backspace pass. It guards typed
  // and pasted text alike, so medt1 holds unsigned decimals with ".".
  static bool medt1KeyPress(QChar key);
  bool WithHeight() const;
  int ButtonWidth() const;
  void FitSize();
  void CentreOnOwner();

  int PanelLeft(int k) const;  // of pnlItem(k + 1)

  enum { kDesignLayout, kWithHeight, kWithoutHeight };
  PrinterSession& m_session;
  QtFrontEnd& m_frontEnd;
  int m_iLayout = kDesignLayout;
  int m_iListWidth = 154;   // design width, more for wide entries
  int m_iPanelWidth = 170;  // design width, more for wider lists
  int m_iListExtra = 0;  // the short lists taller than designed, to show every entry
  int m_iRowExtra = 0;     // height the panels need beyond the design (wrapped titles)
  int m_iNoteHeight = 90;   // grp1's room: design, more for a long note
};

}  // namespace qv::ui
