// The group setting dialog: the settings of one sub group of the menu side
// by side, each as a labelled list of its values, preselected with what the
// printer reports and written together in one command.
#pragma once

#include "PrinterSession.h"
#include "QtFrontEnd.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <string>

class QGroupBox;
class QKeyEvent;
class QLabel;
class QListWidget;
class QPushButton;
class QWidget;

namespace qv::ui {

class TFormSetGroupItem : public QDialog {
  Q_OBJECT
 public:
  TFormSetGroupItem(PrinterSession& session, QtFrontEnd& frontEnd, QWidget* parent = nullptr);

  // The caption and the sub group's page (sub group + 127, one byte); throws
  // EQvError "SubGroup out of index: %d" for a page beyond 191.
  void SetParameters(const std::string& strCaption, std::int32_t iSubGroup);

  // The command text for the choices shown (the group command).
  std::string GroupCommandText() const;

  std::uint8_t m_pm = 0;
  std::int32_t m_iItems = 0;

  QWidget* pnl3;
  QWidget* pnl4;
  QWidget* pnlBottom;
  QGroupBox* grp1;
  QLabel* lblInfo;
  QPushButton* btnSet;
  QPushButton* btnCancel;
  std::array<QWidget*, 8> pnlItem{};
  std::array<QLabel*, 8> lblName{};
  std::array<QListWidget*, 8> lst{};

 protected:
  void showEvent(QShowEvent* event) override;  // FormShow
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FormShow();
  void ReadGroupValues();
  void SelectValue(QListWidget* list, std::int32_t item, std::int32_t value);
  void btnSetClick();
  void btnCancelClick();
  void ArrangeControls();
  void keyPressEvent(QKeyEvent* event) override;  // Esc presses btnCancel
  int PanelLeft(int k) const;
  int NameWidth() const;
  int ButtonWidth() const;
  void CentreOnOwner();

  PrinterSession& m_session;
  QtFrontEnd& m_frontEnd;
  std::string m_strCaption;  // as given to SetParameters: the note's %s
  int m_iRowExtra = 0;       // height a row of panels needs beyond the design (wrapped titles)
  int m_iNoteHeight = 77;    // pnl4: design height, more for a long note
  int m_iListWidth = 154;    // design width, more for wide entries
  int m_iPanelWidth = 170;   // design width, more for wider lists
};

}  // namespace qv::ui
