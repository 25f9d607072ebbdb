/*
 * Builds a dialog with one list row for each printer it is given and keeps the name of the one the
 * user opens. The constructor copies the printers and fills the list in the same order, so a row
 * number is also an index into m_printers; onOpenClicked relies on this to turn the selected row
 * back into a queue name. The caller reads Chosen() after the dialog closes. With no printers the
 * same dialog becomes a plain message with a single button.
 */
#include "PrinterChooser.h"

#include "GlobalStrings.h"
#include "PlainText.h"
#include "UiSupport.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace qv::ui {

PrinterChooser::PrinterChooser(const std::vector<MenuPrinter>& printers, QtFrontEnd& frontEnd, QWidget* parent)
    : QDialog(parent), m_frontEnd(frontEnd), m_printers(printers) {
  setObjectName("frmChooser");
  setWindowIcon(ProgramIcon());
  setWindowTitle(Q(g_GlobalString.ChooserCaption));

  promptLabel = new QLabel(this);
  promptLabel->setObjectName("promptLabel");
  promptLabel->setTextFormat(Qt::PlainText);
  promptLabel->setWordWrap(true);
  printerList = new QListWidget(this);
  printerList->setObjectName("printerList");
  printerList->setSelectionMode(QAbstractItemView::SingleSelection);
  openButton = NewDialogButton(this, "openButton");
  openButton->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
  openButton->setText(Q(g_GlobalString.ChooserOpen));
  openButton->setDefault(true);
  cancelButton = NewDialogButton(this, "cancelButton");
  cancelButton->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  cancelButton->setText(Q(g_GlobalString.ParametersBtnCancel));

  // The queue's name and driver are outside texts: each isolated, so that
  // neither can reorder the other; whole in the tool tip and for screen
  // readers, the list cuts what does not fit.
  for (const MenuPrinter& printer : m_printers) {
    // Giving the list as parent appends the entry, so row n stays m_printers[n]. Sorting the list,
    // or skipping a printer here, would make onOpenClicked return the wrong queue.
    auto* entry = new QListWidgetItem(Isolated(Q(printer.Name)) + "    (" + Isolated(Q(printer.DriverName)) + ")",
                                      printerList);
    entry->setToolTip(PlainToolTip(Q(printer.DriverName)));
    // The accessible text repeats the row without isolates, since it is read out and not laid out.
    entry->setData(Qt::AccessibleTextRole, Q(printer.Name) + "    (" + Q(printer.DriverName) + ")");
  }
  // With nothing to open, the cancel button takes the OK title and becomes the default, so Enter
  // closes the message. The text can be selected with the mouse for copying.
  if (m_printers.empty()) {
    promptLabel->setText(Q(g_GlobalString.ChooserNoPrinter));
    promptLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    printerList->hide();
    openButton->hide();
    cancelButton->setText(Q(g_GlobalString.ParametersBtnOK));
    cancelButton->setDefault(true);
  } else {
    promptLabel->setText(Q(g_GlobalString.ChooserPrompt));
    promptLabel->setBuddy(printerList);
    SelectRow(printerList, 0);
  }

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(openButton);
  buttons->addWidget(cancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(promptLabel);
  layout->addWidget(printerList, 1);
  layout->addLayout(buttons);
  // Width follows the widest entry. If that is 400 pixels with a frame of 1, listWidth is 400 + 2
  // + 24 = 426 and the dialog asks for 450; an entry of 250 gives 300, which the minimum raises to
  // 360. The screen limit is applied last and so wins over both.
  const int listWidth = printerList->sizeHintForColumn(0) + 2 * printerList->frameWidth() + 24;
  resize(std::min(std::max({360, listWidth + 24, m_printers.empty() ? 480 : 0}), MaxWindowWidth(this)),
         m_printers.empty() ? 160 : 260);

  connect(openButton, &QPushButton::clicked, this, [this] { Guarded(m_frontEnd, [&] { onOpenClicked(); }); });
  connect(cancelButton, &QPushButton::clicked, this, [this] { Guarded(m_frontEnd, [&] { reject(); }); });
  connect(printerList, &QListWidget::itemActivated, this, [this] { Guarded(m_frontEnd, [&] { onOpenClicked(); }); });
  if (!m_printers.empty()) {
    setTabOrder(printerList, openButton);
    setTabOrder(openButton, cancelButton);
    printerList->setFocus();
  }
}

// A missing selection leaves the dialog open and m_chosen empty. The name is stored before
// accept(), so it is already there when the dialog reports its result.
void PrinterChooser::onOpenClicked() {
  const int row = SelectedRow(printerList);
  if (row < 0 || row >= static_cast<int>(m_printers.size())) return;
  m_chosen = m_printers[static_cast<std::size_t>(row)].Name;
  accept();
}

void PrinterChooser::keyPressEvent(QKeyEvent* event) {
  if (!PressOnEscape(event, cancelButton)) QDialog::keyPressEvent(event);
}

}  // namespace qv::ui
