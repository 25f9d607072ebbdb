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

class WaitingWindow;

class CardDialog : public QDialog {
  Q_OBJECT
 public:
  CardDialog(PrinterSession& session, QtFrontEnd& frontEnd, QWidget* parent = nullptr);

  // The two layouts the item dialog chooses: with the passbook height
  // (index 4; width 710) or without it (index 3).
  void UseLayoutWithHeight(bool withHeight);

  // The set command for the choices shown, or an empty list (after the
  // PaperLengthInvalid message) when the height text is not a number.
  std::vector<std::uint8_t> SetCommandBytes();
  // The choices shown, or nullopt (after the PaperLengthInvalid message)
  // when the height text is not a number.
  std::optional<CardChoices> Choices();

  WaitingWindow* waitingWindow = nullptr;

  QWidget* settingsPanel;
  QWidget* topOfFormPanel;
  QWidget* heightPanel;
  QWidget* leftMarginPanel;
  QWidget* copyModePanel;
  QLabel* topOfFormLabel;
  QLabel* heightLabel;
  QLabel* leftMarginLabel;
  QLabel* copyModeLabel;
  QListWidget* topOfFormList;
  QListWidget* leftMarginList;
  QListWidget* copyModeList;
  QLineEdit* heightEdit;
  QLabel* mmLabel;
  QPushButton* detectButton;
  QPushButton* readButton;
  QGroupBox* noteGroup;
  QLabel* noteLabel;
  QWidget* buttonPanel;
  QPushButton* setButton;
  QPushButton* cancelButton;

 protected:
  void showEvent(QShowEvent* event) override;  // PrepareOnShow
  void resizeEvent(QResizeEvent* event) override;

 private:
  void SetUp();
  void PrepareOnShow();
  void onReadClicked();
  void onDetectClicked();
  void onSetClicked();
  void onCancelClicked();
  void ArrangeControls();
  void keyPressEvent(QKeyEvent* event) override;  // Esc presses cancelButton
  // The key filter of heightEdit: digits, "." and Backspace pass. It guards typed
  // and pasted text alike, so heightEdit holds unsigned decimals with ".".
  static bool HeightKeyAllowed(QChar key);
  bool WithHeight() const;
  int ButtonWidth() const;
  void FitSize();
  void CentreOnOwner();

  int PanelLeft(int k) const;  // of itemPanels(k + 1)

  enum { kDesignLayout, kWithHeight, kWithoutHeight };
  PrinterSession& m_session;
  QtFrontEnd& m_frontEnd;
  int m_layout = kDesignLayout;
  int m_listWidth = 154;   // design width, more for wide entries
  int m_panelWidth = 170;  // design width, more for wider lists
  int m_listExtra = 0;  // the short lists taller than designed, to show every entry
  int m_rowExtra = 0;     // height the panels need beyond the design (wrapped titles)
  int m_noteHeight = 90;   // noteGroup's room: design, more for a long note
};

}  // namespace qv::ui
