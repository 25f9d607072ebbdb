// The group setting dialog: the settings of one sub group of the menu side
// by side, each as a labelled list of its values, preselected with what the
// printer reports and written together in one command.
#pragma once

#include "ApplyChanges.h"
#include "ChangeCommands.h"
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

class GroupDialog : public QDialog {
  Q_OBJECT
 public:
  GroupDialog(PrinterSession& session, QtFrontEnd& frontEnd, QWidget* parent = nullptr);

  // The caption and the sub group's page (sub group + 127, one byte); throws
  // MenuError "SubGroup out of index: %d" for a page beyond 191.
  void SetParameters(const std::string& caption, std::int32_t iSubGroup);

  // The command text for the choices shown (the group command).
  std::string GroupCommandText() const;
  // The items with a chosen entry, as changes of the sub group's page.
  std::vector<ValueChange> ChosenChanges() const;

  std::uint8_t m_page = 0;
  std::int32_t m_itemCount = 0;

  QWidget* itemsPanel;
  QWidget* groupNotePanel;
  QWidget* buttonPanel;
  QGroupBox* noteGroup;
  QLabel* noteLabel;
  QPushButton* setButton;
  QPushButton* cancelButton;
  std::array<QWidget*, 8> itemPanels{};
  std::array<QLabel*, 8> nameLabels{};
  std::array<QListWidget*, 8> valueLists{};

 protected:
  void showEvent(QShowEvent* event) override;  // PrepareOnShow
  void resizeEvent(QResizeEvent* event) override;

 private:
  void PrepareOnShow();
  void ReadGroupValues();
  void SelectValue(QListWidget* list, std::int32_t item, std::int32_t value);
  void onSetClicked();
  // What the group's write gave, told the user.
  void ShowWritten(const ApplyReport& report);
  void onCancelClicked();
  void ArrangeControls();
  void keyPressEvent(QKeyEvent* event) override;  // Esc presses cancelButton
  int PanelLeft(int k) const;
  int NameWidth() const;
  int ButtonWidth() const;
  void CentreOnOwner();

  PrinterSession& m_session;
  QtFrontEnd& m_frontEnd;
  std::string m_caption;  // as given to SetParameters: the note's %s
  int m_rowExtra = 0;       // height a row of panels needs beyond the design (wrapped titles)
  int m_noteHeight = 77;    // groupNotePanel: design height, more for a long note
  int m_listWidth = 154;    // design width, more for wide entries
  int m_panelWidth = 170;   // design width, more for wider lists
};

}  // namespace qv::ui
