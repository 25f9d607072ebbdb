#include "MainWindow.h"

#include "Environment.h"
#include "PortDiscovery.h"
#include "AboutBox.h"
#include "ItemDialog.h"
#include "ProfileDialog.h"
#include "SessionJob.h"
#include "SpecialNote.h"
#include "PlainText.h"
#include "TextTone.h"
#include "PrinterNow.h"
#include "UiSupport.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStandardPaths>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>

namespace qv::ui {

namespace {

constexpr int kDesignWidth = 440;
constexpr int kBottomBar = 40;
constexpr int kValueWidth = 130;
constexpr int kValueHeight = 30;
// The items' columns (left edge of their buttons) and the gap a name of the
// left column keeps to the right column.
constexpr int kLeftColumn = 12;
constexpr int kRightColumn = 210;
constexpr int kColumnGap = 6;
// What the window is wider than the right edge of its texts, and than the
// mode group's button and title.
constexpr int kWindowRoom = 16 + 12;
constexpr int kModeGroupRoom = 205 + 10 + 24 + 16 + 8;

// The diagnostic lines are shown only when this marker file exists.
bool DebugMarkerExists() {
  std::error_code error;
  return std::filesystem::is_regular_file(EnvironmentValue("QV_DEBUG_MARKER").value_or("/VXDebug"), error);
}

QString NoPrinterText() { return Q(g_GlobalString.MainNoPrinter); }

QToolButton* NewPictureButton(QWidget* parent, const QString& name) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setIconSize(QSize(kPictureWidth, kPictureHeight));
  button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  button->setFocusPolicy(Qt::StrongFocus);
  return button;
}

}  // namespace


MainWindow::MainWindow(PrinterSession& session, QtFrontEnd& frontEnd, RunState state, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_session(session),
      m_frontEnd(frontEnd),
      m_state(std::move(state)) {
  setObjectName("frmMainView2");
  setWindowIcon(ProgramIcon());
  itemsGroup = new QGroupBox(this);
  itemsGroup->setObjectName("itemsGroup");
  QFont bold = font();
  bold.setBold(true);
  for (int k = 1; k <= kItemButtons; ++k) {
    QToolButton* button = NewPictureButton(itemsGroup, QString::asprintf("itemButtons%.2d", k));
    button->setProperty("Tag", k);
    connect(button, &QToolButton::clicked, this, [this, k] { Guarded(m_frontEnd, [&] { onItemClicked(k); }); });
    auto* name = new QLabel(itemsGroup);
    name->setObjectName(QString::asprintf("lbl%.2d", k));
    name->setFont(bold);
    name->setTextFormat(Qt::PlainText);
    auto* value = new QLabel(itemsGroup);
    value->setObjectName(QString::asprintf("lbl%.2d2", k));
    value->setTextFormat(Qt::PlainText);
    value->setWordWrap(true);
    value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    itemButtons[k - 1] = button;
    nameLabels[k - 1] = name;
    valueLabels[k - 1] = value;
  }
  modeGroup = new QGroupBox(itemsGroup);
  modeGroup->setObjectName("modeGroup");
  modeButton = NewPictureButton(modeGroup, "modeButton");
  connect(modeButton, &QToolButton::clicked, this, [this] { Guarded(m_frontEnd, [&] { onModeClicked(); }); });
  modeLabel = new QLabel(modeGroup);
  modeLabel->setObjectName("modeLabel");
  modeLabel->setFont(bold);
  modeLabel->setTextFormat(Qt::PlainText);
  noPrinterLabel = new QLabel(itemsGroup);
  noPrinterLabel->setObjectName("noPrinterLabel");
  noPrinterLabel->setTextFormat(Qt::PlainText);
  noPrinterLabel->setWordWrap(true);
  noPrinterLabel->hide();

  portCombo = new QComboBox(this);
  portCombo->setObjectName("portCombo");
  portCombo->setEditable(false);
  portCombo->hide();
  connect(portCombo, &QComboBox::currentIndexChanged, this, [this] { Guarded(m_frontEnd, [&] { onPortChanged(); }); });
  portRefreshTimer = new QTimer(this);
  portRefreshTimer->setObjectName("portRefreshTimer");
  portRefreshTimer->setInterval(3500);
  connect(portRefreshTimer, &QTimer::timeout, this, [this] { Guarded(m_frontEnd, [&] { onPortRefreshTimer(); }); });
  closeButton = new QPushButton(this);
  closeButton->setObjectName("closeButton");
  connect(closeButton, &QPushButton::clicked, this, [this] { Guarded(m_frontEnd, [&] { onCloseClicked(); }); });
  argumentsLabel = new QLabel(this);
  argumentsLabel->setObjectName("argumentsLabel");
  argumentsLabel->setTextFormat(Qt::PlainText);
  portLabel = new QLabel(this);
  portLabel->setObjectName("portLabel");
  portLabel->setTextFormat(Qt::PlainText);
  SetUpProfileMenu();

  // Keyboard order: the items in reading order, the mode button, the port
  // list, Close.
  QWidget* previous = itemButtons[0];
  for (int k = 1; k < kItemButtons; ++k) {
    setTabOrder(previous, itemButtons[k]);
    previous = itemButtons[k];
  }
  setTabOrder(previous, modeButton);
  setTabOrder(modeButton, portCombo);
  setTabOrder(portCombo, closeButton);

  resize(486, 539);
  Guarded(m_frontEnd, [&] { SetUp(); });
}

MainWindow::~MainWindow() = default;

SpecialNote& MainWindow::AdvancedPageNote() {
  if (!m_specialNote) m_specialNote = std::make_unique<SpecialNote>(m_frontEnd);
  return *m_specialNote;
}

void MainWindow::SetUp() {
  m_portEntries.clear();
  m_portFiles.clear();
  LoadOptions();
  // The queue's name is outside text: isolated, so that it cannot reorder
  // the caption after it.
  setWindowTitle(Isolated(Q(m_session.PrinterName())) + " " + Q(g_GlobalString.MainCaption));

  // Both diagnostic lines are cut to their place (ArrangeBottom).
  const PrinterSession::PortState state = m_session.QueryPort();
  if (state.online) {
    ShowPlain(portLabel, Q(state.port), portLabel->width());
    SetTextTone(portLabel, TextTone::Normal);
  } else {
    ShowPlain(portLabel, Q(g_GlobalString.PrinterNotOnline), portLabel->width());
    SetTextTone(portLabel, TextTone::Fault);
  }
  QString arguments;
  for (const QString& argument : QCoreApplication::arguments().mid(1)) arguments += argument + " ";
  ShowPlain(argumentsLabel, arguments, argumentsLabel->width());

  const bool portList = m_state.startPage == kPageBase;
  portCombo->setVisible(portList);
  if (portList) portRefreshTimer->start();
  const bool diagnostics = DebugMarkerExists();
  portLabel->setVisible(diagnostics);
  argumentsLabel->setVisible(diagnostics);

  if (m_session.PrinterName().empty()) {
    noPrinterLabel->setText(NoPrinterText());
    noPrinterLabel->show();
  }
  ShowPage(true, [this, portList] {
    if (portList) RefreshPortList();
    if (!m_portFiles.empty() && portCombo->currentIndex() < 0) {
      portCombo->setCurrentIndex(0);
      m_state.portFile = m_portFiles.front();
    }
  });
}

void MainWindow::LoadOptions() {
  m_options = ProgramOptions();
  m_options.LoadFromFile(m_state.optionsFile.empty() ? ProgramOptions::OptionsFileName() : m_state.optionsFile);
  // The menu anew, as the window shows it.
  MenuModel model;
  model.LoadFromFile(m_session.MenuFile());
  model.LoadPrinterMenu(m_session.MenuFile());
  m_session.Model() = std::move(model);
}

std::uint8_t MainWindow::TargetPage(std::uint8_t page) {
  switch (page) {
    case kPageAdvance:
      return kPageBase;
    case kPageBase:
      return kPageMaintenance;
    case kPageMaintenance:
      return kPageAdvance;
    default:
      return kPageAdvance;
  }
}

std::string MainWindow::ValueTitle(std::int32_t index, bool readSucceeded) const {
  MenuItem item;
  m_session.Model().GetItem(m_state.page, index, item);
  if (!readSucceeded || item.ValueCurrent == kNoValue) return {};
  std::string title;
  m_session.Model().GetTitleFromValue(m_state.page, index, title, item.ValueCurrent);
  return ShortValueTitle(title);
}

void MainWindow::ShowPage(bool warnOnReadFailure, std::function<void()> then) {
  closeButton->setText(Q(g_GlobalString.ParametersBtnReturn));
  const PrinterNow now = FindPrinterNow(m_session);
  // A printer that is not where its port says is tried like one that is:
  // the read fails and the user is told.
  const bool readable = now.canRead || (now.online && !now.found);
  const auto laidOut = [this, now, readable, warnOnReadFailure, then = std::move(then)](bool readSucceeded) {
    EnableProfileCommands(now);
    ShowModeGroup();
    const PageLayout layout = PlaceItems(readSucceeded);
    FitToPage(layout);
    m_pageShown = true;
    // An offline printer was not read, so nothing timed out: no warning.
    if (warnOnReadFailure && !m_session.Model().GlobalInfos().AffirmReadDisable && !readSucceeded && readable)
      m_frontEnd.ShowMessage(MessageKind::Warning, g_GlobalString.HintTitle, g_GlobalString.ReadTimeout);
    if (then) then();
    emit pageShown();
  };
  if (!now.canRead) return laidOut(false);
  ReadShownPage(laidOut);
}

void MainWindow::ReadShownPage(std::function<void(bool)> then) {
  // The page is read on a job's worker; the waiting window stays up a moment
  // after a read that succeeded.
  const std::uint8_t page = m_state.page;
  RunJob(this, m_frontEnd, [&session = m_session, page] { return session.ReadPage(page); }, std::move(then),
         {.waitingWindow = true, .lingerOnSuccess = true});
}

void MainWindow::ShowModeGroup() {
  MenuItem index;
  m_session.Model().GetIndexItem(TargetPage(m_state.page), index);
  if (index.Icon.empty()) m_modeGroupHidden = true;
  if (!m_modeGroupHidden) {
    modeButton->setIcon(ButtonPictureOrDefault(index.Icon));
    modeButton->setFixedSize(kPictureWidth + 6, kPictureHeight + 6);
    modeButton->setToolTip(PlainToolTip(Q(index.Note)));
    modeButton->setAccessibleName(Q(index.Title));
    modeButton->setAccessibleDescription(Q(index.Note));
    // The window is as wide as the mode group needs, never wider than the
    // screen (FitToPage).
    ShowPlain(modeLabel, Q(index.Title), MaxWindowWidth(this) - kModeGroupRoom - modeButton->width());
    modeLabel->adjustSize();
  }
  modeGroup->setVisible(!m_modeGroupHidden);
}

void MainWindow::ShowItem(int i, bool readSucceeded, int nameWidth) {
  MenuItem item;
  m_session.Model().GetItem(m_state.page, i, item);
  const std::string valueTitle = ValueTitle(i, readSucceeded);
  QLabel* value = valueLabels[i];
  // The name on one line up to the next column (or the screen's edge).
  ShowPlain(nameLabels[i], Q(item.Title), nameWidth);
  // A long value (a list of many chosen entries, say) is shown in two
  // lines, whole in its tool tip, so that it never runs into the row below.
  if (valueTitle.empty()) {
    ShowPlain(value, QString(), kValueWidth);
  } else {
    ShowPlainFitting(value, Q(g_GlobalString.CurrentValue), Q(valueTitle),
                     [value] { return WrapsWithin(value->font(), value->text(), kValueWidth, 2); });
  }
  QToolButton* button = itemButtons[i];
  button->setToolTip(PlainToolTip(Q(item.Note)));
  button->setAccessibleName(Q(item.Title));
  button->setAccessibleDescription(Q(item.Note));
  // A picture name that names no picture shows the default picture.
  button->setIcon(ButtonPictureOrDefault(item.Icon));
}

MainWindow::PageLayout MainWindow::PlaceItems(bool readSucceeded) {
  PageLayout layout;
  layout.items = m_session.Model().GetItemLength(m_state.page);
  const int n = layout.items;
  for (int i = 0; i < kItemButtons; ++i) {
    if (i >= n) {
      itemButtons[i]->hide();
      nameLabels[i]->hide();
      valueLabels[i]->hide();
      continue;
    }
    const int bw = kPictureWidth + 6;
    const int bh = kPictureHeight + 6;
    layout.row = bh + 13;
    int left = kLeftColumn;
    int top = (i / 2) * layout.row + 15;
    if (i % 2 == 1 && kPictureWidth < 60) left = kRightColumn;
    if (m_state.page == kPageMaintenance && i == n - 1 && i % 2 == 1) {
      left = kLeftColumn;
      top = ((i + 1) / 2) * layout.row + 15;
    }
    // A name in the left column ends before the right column (whose mode
    // group may stand beside it), one in the right column at the widest
    // window the screen has room for (FitToPage).
    const int nameLeft = left + bw + 10;
    const int nameWidth = left == kLeftColumn ? kRightColumn - kColumnGap - nameLeft
                                              : MaxWindowWidth(this) - kWindowRoom - nameLeft;
    ShowItem(i, readSucceeded, nameWidth);
    QLabel* name = nameLabels[i];
    QLabel* value = valueLabels[i];
    itemButtons[i]->setGeometry(left, top, bw, bh);
    name->adjustSize();
    name->move(left + bw + 10, top + 3);
    const int valueHeight = std::max(kValueHeight, value->heightForWidth(kValueWidth));
    value->setGeometry(name->x(), name->y() + name->height() + 5, kValueWidth, valueHeight);
    // Shown once placed: a widget shown before it has a size is first sized
    // to fit its content, which costs a layout of its text.
    itemButtons[i]->show();
    name->show();
    value->show();
    layout.rightEdge = std::max({layout.rightEdge, name->x() + name->width(), value->x() + value->width()});
    const int bottom = std::max(itemButtons[i]->y() + itemButtons[i]->height(), value->y() + value->height());
    layout.contentBottom = std::max(layout.contentBottom, bottom);
    if (left == kRightColumn) layout.rightColumnBottom = std::max(layout.rightColumnBottom, bottom);
  }
  if (layout.row == 0) layout.row = kPictureHeight + 6 + 13;
  return layout;
}

void MainWindow::FitToPage(PageLayout layout) {
  // Window size: width 440, height by the page's rule; both grow where a
  // text or the mode group would otherwise be cut or overlap.
  const int n = layout.items;
  int width = std::max(kDesignWidth, layout.rightEdge + kWindowRoom);
  int height = this->height();
  if (m_state.page == kPageMaintenance) height = layout.row * ((n + 2) / 2) + 110 + MenuBarHeight();
  if (m_state.page == kPageAdvance) height = layout.row * ((n + 1) / 2) + 110 + MenuBarHeight();
  if (noPrinterLabel->isVisible()) {
    noPrinterLabel->setGeometry(12, 15, width - 16 - 24, noPrinterLabel->heightForWidth(width - 40));
    layout.contentBottom = std::max(layout.contentBottom, noPrinterLabel->y() + noPrinterLabel->height());
  }
  int itemsGroupNeeded = layout.contentBottom + 8;
  if (!m_modeGroupHidden) {
    const int modeHeight = kPictureHeight + 6 + 24;
    modeGroup->resize(modeGroup->width(), modeHeight);
    modeLabel->adjustSize();
    width = std::max(width, kModeGroupRoom + modeButton->width() + modeLabel->width());
    itemsGroupNeeded = std::max(itemsGroupNeeded, layout.rightColumnBottom + 8 + modeHeight + 8);
  }
  height = std::max(height, MenuBarHeight() + 8 + itemsGroupNeeded + kBottomBar);
  resize(width, height);
  ArrangeBottom();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ArrangeBottom();
}

void MainWindow::PlaceModeGroup() {
  // Right column of the page area, at its bottom.
  const int left = 205;
  const int h = modeGroup->height();
  modeGroup->setGeometry(left, itemsGroup->height() - h - 8, std::max(60, itemsGroup->width() - left - 8), h);
  modeButton->move(10, (h - modeButton->height()) / 2 + 4);
  modeLabel->move(modeButton->x() + modeButton->width() + 10, modeButton->y() + (modeButton->height() - modeLabel->height()) / 2);
}

void MainWindow::ArrangeBottom() {
  const int w = width();
  const int h = height();
  const int menuHeight = MenuBarHeight();
  menuBar->setGeometry(0, 0, w, menuHeight);
  itemsGroup->setGeometry(8, 4 + menuHeight, w - 16, h - 4 - menuHeight - kBottomBar);
  PlaceModeGroup();
  const int bh = std::max(25, closeButton->sizeHint().height());
  const int top = h - kBottomBar + (kBottomBar - bh) / 2;
  const int bw = std::max(75, closeButton->sizeHint().width());
  closeButton->setGeometry(w - 8 - bw, top, bw, bh);
  portCombo->setGeometry(8, top, std::min(200, w - bw - 24), std::max(bh, portCombo->sizeHint().height()));
  const int labelLeft = portCombo->isVisible() ? portCombo->x() + portCombo->width() + 8 : 8;
  portLabel->setGeometry(labelLeft, top - 2, closeButton->x() - labelLeft - 8, bh / 2 + 2);
  argumentsLabel->setGeometry(labelLeft, top + bh / 2, closeButton->x() - labelLeft - 8, bh / 2 + 2);
  // The diagnostic lines are hidden unless asked for (SetUp); a hidden one
  // keeps its text and is fitted when it is shown.
  if (!portLabel->isHidden()) RefitPlain(portLabel, portLabel->width());
  if (!argumentsLabel->isHidden()) RefitPlain(argumentsLabel, argumentsLabel->width());
}

void MainWindow::onItemClicked(int tag) {
  hide();
  m_state.currentItem = tag - 1;
  {
    ItemDialog dialog(m_session, m_frontEnd, m_state);
    m_itemDialog = &dialog;
    dialog.SetLocalPorts(m_options.SettingsLocalPorts);
    Guarded(m_frontEnd, [&] { dialog.exec(); });
    m_itemDialog = nullptr;
  }
  // The window comes back once the page shows the values the printer holds now.
  bool shown = false;
  Guarded(m_frontEnd, [&] {
    ShowPage(false, [this] { show(); });
    shown = true;
  });
  if (!shown) show();
}

void MainWindow::onModeClicked() {
  const std::uint8_t target = TargetPage(m_state.page);
  if (target == kPageAdvance) {
    SpecialNote& warning = AdvancedPageNote();
    warning.exec();
    if (!warning.m_confirmed) return;
  }
  m_state.page = target;
  // Arriving on the advanced page this way leaves no way back: the mode
  // group goes before the page is laid out, so it takes no room there.
  if (target == kPageAdvance) m_modeGroupHidden = true;
  ShowPage(false, [this, target] {
    if (target == kPageAdvance) {
      modeGroup->hide();
      // Focus would otherwise stay on the hidden mode button.
      itemButtons[0]->setFocus();
    }
  });
}

void MainWindow::onCloseClicked() { close(); }

void MainWindow::keyPressEvent(QKeyEvent* event) {
  if (!PressOnEscape(event, closeButton)) QWidget::keyPressEvent(event);
}

void MainWindow::onPortChanged() {
  const int at = portCombo->currentIndex();
  if (at >= 0 && at < static_cast<int>(m_portFiles.size())) m_state.portFile = m_portFiles[at];
  else m_state.portFile.clear();
}

void MainWindow::onPortRefreshTimer() { RefreshPortList(); }

void MainWindow::RefreshPortList() {
  GetLocalPorts(m_session.Services().ports, m_options.SettingsLocalPorts, m_portEntries, m_portFiles);
  // A USB printer's entry ("maker model - USB001", the only kind whose
  // display differs from its port file) shows its port name alone.
  for (std::size_t k = 0; k < m_portEntries.size() && k < m_portFiles.size(); ++k) {
    std::string& entry = m_portEntries[k];
    const std::size_t dash = entry.find(" - ");
    if (entry != m_portFiles[k] && dash != std::string::npos) entry = entry.substr(dash + 3, 6);
  }
  int select = -1;
  for (std::size_t k = 0; k < m_portFiles.size() && select < 0; ++k)
    if (QString::compare(Q(m_portFiles[k]), Q(m_state.portFile), Qt::CaseInsensitive) == 0) select = int(k);
  for (std::size_t k = 0; k < m_portEntries.size() && select < 0; ++k)
    if (QString::compare(Q(m_portEntries[k]), "LPT1", Qt::CaseInsensitive) == 0) select = int(k);
  // Neither the port chosen before nor LPT1: the first entry, so that the
  // list always has a selection when it has entries.
  if (select < 0 && !m_portEntries.empty()) select = 0;
  {
    const QSignalBlocker block(portCombo);
    portCombo->clear();
    for (const std::string& entry : m_portEntries) portCombo->addItem(Q(entry));
    portCombo->setCurrentIndex(select);
  }
  onPortChanged();
}

// --- settings profiles ------------------------------------------------------------

void MainWindow::SetUpProfileMenu() {
  menuBar = new QMenuBar(this);
  menuBar->setObjectName("menuBar");
  profileMenu = menuBar->addMenu(Q(g_GlobalString.ProfileMenu));
  profileMenu->setObjectName("profileMenu");
  profileMenu->setToolTipsVisible(true);
  const auto add = [&](const char* name, const std::string& text, const QKeySequence& keys, void (MainWindow::*handler)()) {
    QAction* action = profileMenu->addAction(Q(text));
    action->setObjectName(name);
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setEnabled(false);
    addAction(action);  // its shortcut works while the menu is closed
    connect(action, &QAction::triggered, this, [this, handler] { Guarded(m_frontEnd, [&] { (this->*handler)(); }); });
    return action;
  };
  saveProfileAction = add("saveProfileAction", g_GlobalString.ProfileSave, QKeySequence(Qt::CTRL | Qt::Key_S),
                          &MainWindow::onSaveProfileTriggered);
  compareProfileAction = add("compareProfileAction", g_GlobalString.ProfileCompare,
                             QKeySequence(Qt::CTRL | Qt::Key_D), &MainWindow::onCompareProfileTriggered);
  restoreProfileAction = add("restoreProfileAction", g_GlobalString.ProfileRestore,
                             QKeySequence(Qt::CTRL | Qt::Key_R), &MainWindow::onRestoreProfileTriggered);

  helpMenu = menuBar->addMenu(Q(g_GlobalString.HelpMenu));
  helpMenu->setObjectName("helpMenu");
  aboutAction = helpMenu->addAction(Q(g_GlobalString.HelpAbout));
  aboutAction->setObjectName("aboutAction");
  connect(aboutAction, &QAction::triggered, this, [this] { Guarded(m_frontEnd, [&] { ShowAboutBox(); }); });
}

AboutBox& MainWindow::ShowAboutBox() {
  // Made on first use: most runs never show it.
  if (!m_aboutBox) m_aboutBox = std::make_unique<AboutBox>(this);
  m_aboutBox->show();
  m_aboutBox->raise();
  m_aboutBox->activateWindow();
  return *m_aboutBox;
}

int MainWindow::MenuBarHeight() const { return menuBar->isNativeMenuBar() ? 0 : menuBar->sizeHint().height(); }

void MainWindow::EnableProfileCommands(const PrinterNow& now) {
  // Save, Compare and Restore read every page they touch; a printer reached
  // by a RAW job or a port file cannot be read back.
  const bool readable = now.canRead || (now.online && !now.found);
  const bool ready = !m_session.PrinterName().empty() && readable;
  QString why;
  if (m_session.PrinterName().empty()) why = NoPrinterText();
  else if (!now.online) why = Q(g_GlobalString.PrinterNotOnline);
  else if (!readable) why = Q(FormatText(g_GlobalString.ProfileNoReadBack, now.port.empty() ? "-" : now.port));
  for (QAction* action : {saveProfileAction, compareProfileAction, restoreProfileAction}) {
    action->setEnabled(ready);
    action->setToolTip(ready ? action->text().remove('&') : PlainToolTip(why));
    action->setStatusTip(ready ? QString() : why);
  }
  profileMenu->setToolTip(PlainToolTip(why));
}

QString MainWindow::ProfileFolder() const {
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  QSettings settings(config + "/qvsettings/windows.ini", QSettings::IniFormat);
  const QString folder = settings.value("Profiles/Folder").toString();
  return !folder.isEmpty() && QDir(folder).exists() ? folder : QDir::homePath();
}

void MainWindow::RememberProfileFolder(const QString& file) {
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  QSettings settings(config + "/qvsettings/windows.ini", QSettings::IniFormat);
  settings.setValue("Profiles/Folder", QFileInfo(file).absolutePath());
}

namespace {

QString ProfileFilter() {
  return Q(g_GlobalString.ProfileFileKind) + " (*.qvprofile);;" + Q(g_GlobalString.ProfileAllFiles) + " (*)";
}

QString DialogCaption(const std::string& command) { return Q(command).remove(QChar(0x2026)).remove('&'); }

}  // namespace

void MainWindow::onSaveProfileTriggered() {
  const QString suggested = ProfileFolder() + "/" + Q(m_session.PrinterName()).replace('/', '_') + ".qvprofile";
  const QString file = QFileDialog::getSaveFileName(this, DialogCaption(g_GlobalString.ProfileSave), suggested,
                                                    ProfileFilter());
  if (file.isEmpty()) return;
  RememberProfileFolder(file);
  SaveProfileTo(S(file));
}

void MainWindow::onCompareProfileTriggered() {
  const QString file = QFileDialog::getOpenFileName(this, DialogCaption(g_GlobalString.ProfileCompare),
                                                    ProfileFolder(), ProfileFilter());
  if (file.isEmpty()) return;
  RememberProfileFolder(file);
  CompareWithProfile(S(file));
}

void MainWindow::onRestoreProfileTriggered() {
  const QString file = QFileDialog::getOpenFileName(this, DialogCaption(g_GlobalString.ProfileRestore),
                                                    ProfileFolder(), ProfileFilter());
  if (file.isEmpty()) return;
  RememberProfileFolder(file);
  RestoreFromProfile(S(file));
}

void MainWindow::SaveProfileTo(const std::string& path, std::function<void(bool)> then) {
  SaveSettingsProfile(m_session, m_frontEnd, path, this, std::move(then));
}

void MainWindow::CompareWithProfile(const std::string& path) {
  auto* dialog = new ProfileDialog(m_session, m_frontEnd, ProfileDialog::Mode::Compare, this);
  dialog->Load(path, [dialog](bool loaded) {
    if (loaded) dialog->exec();
    dialog->deleteLater();
  });
}

void MainWindow::RestoreFromProfile(const std::string& path) {
  auto* dialog = new ProfileDialog(m_session, m_frontEnd, ProfileDialog::Mode::Restore, this);
  dialog->Load(path, [this, dialog](bool loaded) {
    if (loaded) {
      dialog->exec();
      // The page shown with the values the printer holds now.
      if (dialog->Report()) ShowPage(false);
    }
    dialog->deleteLater();
  });
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Closing while the report is being written waits for it.
  if (m_reportJob && m_reportJob->IsRunning()) {
    event->ignore();
    return;
  }
  if (!m_finished) {
    m_finished = true;
    portRefreshTimer->stop();
    // Started on the maintenance page: the report of the values is written
    // first, and the window closes after it.
    if (m_state.startPage == kPageMaintenance) {
      event->ignore();
      m_reportJob = RunJob(this, m_frontEnd, [&session = m_session] { return session.WriteValuesReport(kPageBaseReport); },
                           [this](bool) { close(); }, {.waitingWindow = false});
      return;
    }
  }
  QWidget::closeEvent(event);
  emit closed();
}

}  // namespace qv::ui
