#include "MainWindow.h"

#include "Environment.h"
#include "PortDiscovery.h"
#include "ItemDialog.h"
#include "ProfileDialog.h"
#include "WaitingWindow.h"
#include "SpecialNote.h"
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
#include <QTextLayout>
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

// The diagnostic lines are shown only when this marker file exists.
bool DebugMarkerExists() {
  std::error_code error;
  return std::filesystem::is_regular_file(EnvironmentValue("QV_DEBUG_MARKER").value_or("/VXDebug"), error);
}

QString NoPrinterText() {
  switch (g_GlobalString.Language) {
    case plCN:
      return QStringLiteral("未指定打印机。请以打印机的 CUPS 队列名称启动本程序，例如：qvsettings QA-210");
    case plCHT:
      return QStringLiteral("未指定印表機。請以印表機的 CUPS 佇列名稱啟動本程式，例如：qvsettings QA-210");
    default:
      return QStringLiteral(
          "No printer was named. Start the program with the name of the printer's CUPS queue, for example: "
          "qvsettings QA-210");
  }
}

// Lines a text takes in `width` pixels, broken as a word-wrapping label
// breaks it (between words, and between Chinese characters), with the
// fonts that really draw it.
int LineCount(const QFont& font, const QString& text, int width) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  int lines = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    ++lines;
  }
  layout.endLayout();
  return lines;
}

// The text cut to what `lines` lines of `width` pixels hold, with "…" where
// it was cut.
QString FitLines(const QLabel* label, const QString& text, int width, int lines) {
  const auto fits = [&](const QString& t) { return LineCount(label->font(), t, width) <= lines; };
  if (fits(text)) return text;
  int lo = 0;
  int hi = static_cast<int>(text.size());
  while (lo < hi) {  // the longest prefix that fits with the ellipsis
    const int mid = (lo + hi + 1) / 2;
    if (fits(text.left(mid) + QChar(0x2026))) lo = mid;
    else hi = mid - 1;
  }
  return text.left(lo) + QChar(0x2026);
}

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
    auto* value = new QLabel(itemsGroup);
    value->setObjectName(QString::asprintf("lbl%.2d2", k));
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
  noPrinterLabel = new QLabel(itemsGroup);
  noPrinterLabel->setObjectName("noPrinterLabel");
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
  portLabel = new QLabel(this);
  portLabel->setObjectName("portLabel");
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
  setWindowTitle(Q(m_session.PrinterName()) + " " + Q(g_GlobalString.MainCaption));

  const PrinterSession::PortState state = m_session.QueryPort();
  if (state.online) {
    portLabel->setText(Q(state.port));
    portLabel->setStyleSheet("color: black");
  } else {
    portLabel->setText(Q(g_GlobalString.PrinterNotOnline));
    portLabel->setStyleSheet("color: red");
  }
  QString arguments;
  for (const QString& argument : QCoreApplication::arguments().mid(1)) arguments += argument + " ";
  argumentsLabel->setText(arguments);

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
  ShowPage(true);
  if (portList) RefreshPortList();
  if (!m_portFiles.empty() && portCombo->currentIndex() < 0) {
    portCombo->setCurrentIndex(0);
    m_state.portFile = m_portFiles.front();
  }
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

std::string MainWindow::ValueText(std::int32_t index, bool readSucceeded) const {
  MenuItem item;
  m_session.Model().GetItem(m_state.page, index, item);
  if (!readSucceeded || item.ValueCurrent == kNoValue) return {};
  std::string title;
  m_session.Model().GetTitleFromValue(m_state.page, index, title, item.ValueCurrent);
  if (title.empty()) return {};
  return g_GlobalString.CurrentValue + ShortValueTitle(title);
}

void MainWindow::ShowPage(bool warnOnReadFailure) {
  closeButton->setText(Q(g_GlobalString.ParametersBtnReturn));
  const PrinterSession::PortState state = m_session.QueryPort();
  const bool usb = state.port.find("USB") != std::string::npos;
  const bool readSucceeded = state.online && usb && ReadShownPage(state.port);
  EnableProfileCommands(state);

  ShowModeGroup();
  const PageLayout layout = PlaceItems(readSucceeded);
  FitToPage(layout);

  // An offline printer was not read, so nothing timed out: no warning.
  if (warnOnReadFailure && !m_session.Model().GlobalInfos().AffirmReadDisable && !readSucceeded && usb &&
      state.online)
    m_frontEnd.ShowMessage(MessageKind::Warning, g_GlobalString.HintTitle, g_GlobalString.ReadTimeout);
}

bool MainWindow::ReadShownPage(const std::string& port) {
  WaitingAround waiting(m_frontEnd);
  const int printer = m_session.UsbPrinterOf(port);
  const bool read = m_session.ReadPageValues(printer, m_state.page);
  if (read) waiting.Succeeded();
  return read;
}

void MainWindow::ShowModeGroup() {
  MenuItem index;
  m_session.Model().GetIndexItem(TargetPage(m_state.page), index);
  if (index.Icon.empty()) m_modeGroupHidden = true;
  if (!m_modeGroupHidden) {
    modeButton->setIcon(ButtonPictureOrDefault(index.Icon));
    modeButton->setFixedSize(kPictureWidth + 6, kPictureHeight + 6);
    modeButton->setToolTip(Q(index.Note));
    modeButton->setAccessibleName(Q(index.Title));
    modeButton->setAccessibleDescription(Q(index.Note));
    modeLabel->setText(Q(index.Title));
    modeLabel->adjustSize();
  }
  modeGroup->setVisible(!m_modeGroupHidden);
}

void MainWindow::ShowItem(int i, bool readSucceeded) {
  MenuItem item;
  m_session.Model().GetItem(m_state.page, i, item);
  const std::string valueText = ValueText(i, readSucceeded);
  QLabel* value = valueLabels[i];
  nameLabels[i]->setText(Q(item.Title));
  // A long value (a list of many chosen entries, say) is shown in two
  // lines, whole in its tool tip, so that it never runs into the row below.
  value->setText(FitLines(value, Q(valueText), kValueWidth, 2));
  value->setToolTip(value->text() == Q(valueText) ? QString() : Q(valueText));
  QToolButton* button = itemButtons[i];
  button->setToolTip(Q(item.Note));
  button->setAccessibleName(Q(item.Title));
  button->setAccessibleDescription(Q(item.Note));
  // A picture name that names no picture shows the default picture.
  button->setIcon(ButtonPictureOrDefault(item.Icon));
  button->show();
  nameLabels[i]->show();
  value->show();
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
    ShowItem(i, readSucceeded);
    const int bw = kPictureWidth + 6;
    const int bh = kPictureHeight + 6;
    layout.row = bh + 13;
    int left = 12;
    int top = (i / 2) * layout.row + 15;
    if (i % 2 == 1 && kPictureWidth < 60) left = 210;
    if (m_state.page == kPageMaintenance && i == n - 1 && i % 2 == 1) {
      left = 12;
      top = ((i + 1) / 2) * layout.row + 15;
    }
    QLabel* name = nameLabels[i];
    QLabel* value = valueLabels[i];
    itemButtons[i]->setGeometry(left, top, bw, bh);
    name->adjustSize();
    name->move(left + bw + 10, top + 3);
    const int valueHeight = std::max(kValueHeight, value->heightForWidth(kValueWidth));
    value->setGeometry(name->x(), name->y() + name->height() + 5, kValueWidth, valueHeight);
    layout.rightEdge = std::max({layout.rightEdge, name->x() + name->width(), value->x() + value->width()});
    const int bottom = std::max(itemButtons[i]->y() + itemButtons[i]->height(), value->y() + value->height());
    layout.contentBottom = std::max(layout.contentBottom, bottom);
    if (left == 210) layout.rightColumnBottom = std::max(layout.rightColumnBottom, bottom);
  }
  if (layout.row == 0) layout.row = kPictureHeight + 6 + 13;
  return layout;
}

void MainWindow::FitToPage(PageLayout layout) {
  // Window size: width 440, height by the page's rule; both grow where a
  // text or the mode group would otherwise be cut or overlap.
  const int n = layout.items;
  int width = std::max(kDesignWidth, layout.rightEdge + 16 + 12);
  int height = this->height();
  if (m_state.page == kPageMaintenance) height = layout.row * ((n + 2) / 2) + 110 + MenuBarHeight();
  if (m_state.page == kPageAdvance) height = layout.row * ((n + 1) / 2) + 110 + MenuBarHeight();
  if (noPrinterLabel->isVisible()) {
    noPrinterLabel->setGeometry(12, 15, width - 16 - 24, noPrinterLabel->heightForWidth(width - 40));
    layout.contentBottom = std::max(layout.contentBottom, noPrinterLabel->y() + noPrinterLabel->height());
  }
  int grp1Needed = layout.contentBottom + 8;
  if (!m_modeGroupHidden) {
    const int modeHeight = kPictureHeight + 6 + 24;
    modeGroup->resize(modeGroup->width(), modeHeight);
    modeLabel->adjustSize();
    width = std::max(width, 205 + modeButton->width() + 10 + modeLabel->width() + 24 + 16 + 8);
    grp1Needed = std::max(grp1Needed, layout.rightColumnBottom + 8 + modeHeight + 8);
  }
  height = std::max(height, MenuBarHeight() + 8 + grp1Needed + kBottomBar);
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
  Guarded(m_frontEnd, [&] { ShowPage(false); });
  show();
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
  ShowPage(false);
  if (target == kPageAdvance) {
    modeGroup->hide();
    // Focus would otherwise stay on the hidden mode button.
    itemButtons[0]->setFocus();
  }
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
  for (std::string& entry : m_portEntries) {
    const std::size_t dash = entry.find(" - ");
    if (entry.find("USB") != std::string::npos && dash != std::string::npos) entry = entry.substr(dash + 3, 6);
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
}

int MainWindow::MenuBarHeight() const { return menuBar->isNativeMenuBar() ? 0 : menuBar->sizeHint().height(); }

void MainWindow::EnableProfileCommands(const PrinterSession::PortState& state) {
  // Save, Compare and Restore read every page they touch; a printer reached
  // by a RAW job or a port file cannot be read back.
  const bool usb = state.port.find("USB") != std::string::npos;
  const bool ready = !m_session.PrinterName().empty() && state.online && usb;
  QString why;
  if (m_session.PrinterName().empty()) why = NoPrinterText();
  else if (!state.online) why = Q(g_GlobalString.PrinterNotOnline);
  else if (!usb) why = Q(FormatText(g_GlobalString.ProfileNoReadBack, state.port.empty() ? "-" : state.port));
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

bool MainWindow::SaveProfileTo(const std::string& path) { return SaveSettingsProfile(m_session, m_frontEnd, path); }

void MainWindow::CompareWithProfile(const std::string& path) {
  ProfileDialog dialog(m_session, m_frontEnd, ProfileDialog::Mode::Compare, this);
  if (dialog.Load(path)) dialog.exec();
}

void MainWindow::RestoreFromProfile(const std::string& path) {
  ProfileDialog dialog(m_session, m_frontEnd, ProfileDialog::Mode::Restore, this);
  if (!dialog.Load(path)) return;
  dialog.exec();
  // The page shown with the values the printer holds now.
  if (dialog.Report()) ShowPage(false);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  Guarded(m_frontEnd, [&] { Finish(); });
  QWidget::closeEvent(event);
  emit closed();
}

void MainWindow::Finish() {
  if (m_destroyed) return;
  m_destroyed = true;
  portRefreshTimer->stop();
  if (m_state.startPage == kPageMaintenance) m_session.WriteValuesReport(kPageBaseReport);
}

}  // namespace qv::ui
