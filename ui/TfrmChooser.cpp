/*
 * Fills a list with one row per printer, lets the user pick a row, and keeps that printer's queue
 * name for the caller to read once the dialog closes. Open and activating a list entry both end in
 * btnOpenClick(), which maps the selected row back to m_Printers. Cancel and Esc leave the chosen
 * name empty.
 */
#include "TfrmChooser.h"

#include "GlobalStrings.h"
#include "UiSupport.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace qv::ui {

TfrmChooser::TfrmChooser(const std::vector<TMenuPrinter>& printers, QtFrontEnd& frontEnd, QWidget* parent)
    : QDialog(parent), m_frontEnd(frontEnd), m_Printers(printers) {
  setObjectName("frmChooser");
  setWindowIcon(ProgramIcon());
  setWindowTitle(Q(g_GlobalString.ChooserCaption));

  lblPrompt = new QLabel(this);
  lblPrompt->setObjectName("lblPrompt");
  lblPrompt->setWordWrap(true);
  lstPrinters = new QListWidget(this);
  lstPrinters->setObjectName("lstPrinters");
  lstPrinters->setSelectionMode(QAbstractItemView::SingleSelection);
  btnOpen = NewDialogButton(this, "btnOpen");
  btnOpen->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
  btnOpen->setText(Q(g_GlobalString.ChooserOpen));
  btnOpen->setDefault(true);
  btnCancel = NewDialogButton(this, "btnCancel");
  btnCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  btnCancel->setText(Q(g_GlobalString.ParametersBtnCancel));

  // Rows follow the order of m_Printers, because btnOpenClick() uses the row number as its index;
  // sorting or filtering the list alone would open the wrong queue.
  for (const TMenuPrinter& printer : m_Printers) {
    auto* entry = new QListWidgetItem(Q(printer.Name) + "    (" + Q(printer.DriverName) + ")", lstPrinters);
    entry->setToolTip(Q(printer.DriverName));
  }
  // With no printers the one visible button reads OK but still calls reject(), so no name is
  // reported.
  if (m_Printers.empty()) {
    lblPrompt->setText(Q(g_GlobalString.ChooserNoPrinter));
    lblPrompt->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lstPrinters->hide();
    btnOpen->hide();
    btnCancel->setText(Q(g_GlobalString.ParametersBtnOK));
    btnCancel->setDefault(true);
  } else {
    lblPrompt->setText(Q(g_GlobalString.ChooserPrompt));
    lblPrompt->setBuddy(lstPrinters);
    SelectRow(lstPrinters, 0);
  }

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOpen);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblPrompt);
  layout->addWidget(lstPrinters, 1);
  layout->addLayout(buttons);
  const int listWidth = lstPrinters->sizeHintForColumn(0) + 2 * lstPrinters->frameWidth() + 24;
  // The widest entry sets the width above a floor of 360: a 400 pixel column with a 1 pixel frame
  // gives 426, then 450.
  resize(std::max({360, listWidth + 24, m_Printers.empty() ? 480 : 0}), m_Printers.empty() ? 160 : 260);

  connect(btnOpen, &QPushButton::clicked, this, [this] { Guarded(m_frontEnd, [&] { btnOpenClick(); }); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { Guarded(m_frontEnd, [&] { reject(); }); });
  connect(lstPrinters, &QListWidget::itemActivated, this, [this] { Guarded(m_frontEnd, [&] { btnOpenClick(); }); });
  if (!m_Printers.empty()) {
    setTabOrder(lstPrinters, btnOpen);
    setTabOrder(btnOpen, btnCancel);
    lstPrinters->setFocus();
  }
}

void TfrmChooser::btnOpenClick() {
  const int row = SelectedRow(lstPrinters);
  // Without a valid selection the dialog simply stays open.
  if (row < 0 || row >= static_cast<int>(m_Printers.size())) return;
  // Stored before accept(), so the name is in place when the dialog finishes.
  m_strChosen = m_Printers[static_cast<std::size_t>(row)].Name;
  accept();
}

void TfrmChooser::keyPressEvent(QKeyEvent* event) {
  if (!PressOnEscape(event, btnCancel)) QDialog::keyPressEvent(event);
}

}  // namespace qv::ui
