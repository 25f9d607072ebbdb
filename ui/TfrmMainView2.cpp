#include "TfrmMainView2.h"

#include "Environment.h"
#include "PortDiscovery.h"
#include "SharedState.h"
#include "TfrmSetItem.h"
#include "TfrmWaiting.h"
#include "TfrmWarning.h"
#include "UiSupport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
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

std::string g_strOptionsFileForTesting;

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

void TfrmMainView2::SetOptionsFileForTesting(std::string fileName) {
  g_strOptionsFileForTesting = std::move(fileName);
}

TfrmMainView2::TfrmMainView2(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
  setObjectName("frmMainView2");
  setWindowIcon(ProgramIcon());
  grp1 = new QGroupBox(this);
  grp1->setObjectName("grp1");
  QFont bold = font();
  bold.setBold(true);
  for (int k = 1; k <= kItemButtons; ++k) {
    QToolButton* button = NewPictureButton(grp1, QString::asprintf("btn%.2d", k));
    button->setProperty("Tag", k);
    connect(button, &QToolButton::clicked, this, [this, k] { Guarded([&] { btnClick(k); }); });
    auto* name = new QLabel(grp1);
    name->setObjectName(QString::asprintf("lbl%.2d", k));
    name->setFont(bold);
    auto* value = new QLabel(grp1);
    value->setObjectName(QString::asprintf("lbl%.2d2", k));
    value->setWordWrap(true);
    value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    btn[k - 1] = button;
    lblName[k - 1] = name;
    lblValue[k - 1] = value;
  }
  grp2 = new QGroupBox(grp1);
  grp2->setObjectName("grp2");
  btnMode = NewPictureButton(grp2, "btnMode");
  connect(btnMode, &QToolButton::clicked, this, [this] { Guarded([&] { btnModeClick(); }); });
  lblMode = new QLabel(grp2);
  lblMode->setObjectName("lblMode");
  lblMode->setFont(bold);
  lblNoPrinter = new QLabel(grp1);
  lblNoPrinter->setObjectName("lblNoPrinter");
  lblNoPrinter->setWordWrap(true);
  lblNoPrinter->hide();

  cbbPrinterPort = new QComboBox(this);
  cbbPrinterPort->setObjectName("cbbPrinterPort");
  cbbPrinterPort->setEditable(false);
  cbbPrinterPort->hide();
  connect(cbbPrinterPort, &QComboBox::currentIndexChanged, this, [this] { Guarded([&] { cbbPrinterPortChange(); }); });
  tmrFreshPort = new QTimer(this);
  tmrFreshPort->setObjectName("tmrFreshPort");
  tmrFreshPort->setInterval(3500);
  connect(tmrFreshPort, &QTimer::timeout, this, [this] { Guarded([&] { tmrFreshPortTimer(); }); });
  btnClose = new QPushButton(this);
  btnClose->setObjectName("btnClose");
  connect(btnClose, &QPushButton::clicked, this, [this] { Guarded([&] { btnCloseClick(); }); });
  lblPrinter = new QLabel(this);
  lblPrinter->setObjectName("lblPrinter");
  lblPort = new QLabel(this);
  lblPort->setObjectName("lblPort");

  // Keyboard order: the items in reading order, the mode button, the port
  // list, Close.
  QWidget* previous = btn[0];
  for (int k = 1; k < kItemButtons; ++k) {
    setTabOrder(previous, btn[k]);
    previous = btn[k];
  }
  setTabOrder(previous, btnMode);
  setTabOrder(btnMode, cbbPrinterPort);
  setTabOrder(cbbPrinterPort, btnClose);

  resize(486, 539);
  Guarded([&] { FormCreate(); });
}

TfrmMainView2::~TfrmMainView2() {
  if (g_SchemeOptions == m_pSchemeOptions.get()) g_SchemeOptions = nullptr;
}

void TfrmMainView2::FormCreate() {
  m_slPorts.clear();
  m_slLocalPortFile.clear();
  LoadOptions();
  setWindowTitle(Q(g_strPrinterName) + " " + Q(g_GlobalString.MainCaption));

  std::string port;
  bool online = false;
  GetPrinterPort(g_strPrinterName, port, online);
  if (online) {
    lblPort->setText(Q(port));
    lblPort->setStyleSheet("color: black");
  } else {
    lblPort->setText(Q(g_GlobalString.PrinterNotOnline));
    lblPort->setStyleSheet("color: red");
  }
  QString arguments;
  for (const QString& argument : QCoreApplication::arguments().mid(1)) arguments += argument + " ";
  lblPrinter->setText(arguments);

  const bool portList = g_iStartPage == kPageBase;
  cbbPrinterPort->setVisible(portList);
  if (portList) tmrFreshPort->start();
  const bool diagnostics = DebugMarkerExists();
  lblPort->setVisible(diagnostics);
  lblPrinter->setVisible(diagnostics);

  if (g_strPrinterName.empty()) {
    lblNoPrinter->setText(NoPrinterText());
    lblNoPrinter->show();
  }
  ShowPage(true);
  if (portList) RefreshPortList();
  if (!m_slLocalPortFile.empty() && cbbPrinterPort->currentIndex() < 0) {
    cbbPrinterPort->setCurrentIndex(0);
    g_strPortFile = m_slLocalPortFile.front();
  }
}

void TfrmMainView2::LoadOptions() {
  m_IniOptions = TIniOptions();
  m_IniOptions.LoadFromFile(g_strOptionsFileForTesting.empty() ? TIniOptions::OptionsFileName()
                                                               : g_strOptionsFileForTesting);
  m_pSchemeOptions = std::make_unique<TSchemeOptions2>();
  g_SchemeOptions = m_pSchemeOptions.get();
  m_pSchemeOptions->LoadFromFile(g_strMenuFile);
  m_pSchemeOptions->LoadPrinterMenu(g_strMenuFile);
}

std::uint8_t TfrmMainView2::TargetPage(std::uint8_t page) {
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

std::string TfrmMainView2::ValueText(std::int32_t index, bool readSucceeded) const {
  TSettingItem item;
  g_SchemeOptions->GetItem(g_iPage, index, item);
  if (!readSucceeded || item.ValueCurrent == kNoValue) return {};
  std::string title;
  g_SchemeOptions->GetTitleFromValue(g_iPage, index, title, item.ValueCurrent);
  if (title.empty()) return {};
  return g_GlobalString.CurrentValue + ShortValueTitle(title);
}

void TfrmMainView2::ShowPage(bool bWarnReadFail) {
  btnClose->setText(Q(g_GlobalString.ParametersBtnReturn));

  bool readSucceeded = false;
  std::string port;
  bool online = false;
  GetPrinterPort(g_strPrinterName, port, online);
  const bool usb = port.find("USB") != std::string::npos;
  if (online && usb) {
    TWaitingAround waiting;
    const int printer = GetUSBPrinterIndex(port);
    readSucceeded = g_SchemeOptions->GetPrinterValues_ForPage(printer, g_iPage);
    if (readSucceeded) waiting.Succeeded();
  }

  const std::uint8_t target = TargetPage(g_iPage);
  const std::int32_t n = g_SchemeOptions->GetItemLength(g_iPage);

  // Mode group.
  TSettingItem index;
  g_SchemeOptions->GetIndexItem(target, index);
  if (index.Icon.empty()) m_bModeGroupHidden = true;
  if (!m_bModeGroupHidden) {
    btnMode->setIcon(ButtonPictureOrDefault(index.Icon));
    btnMode->setFixedSize(kPictureWidth + 6, kPictureHeight + 6);
    btnMode->setToolTip(Q(index.Note));
    btnMode->setAccessibleName(Q(index.Title));
    btnMode->setAccessibleDescription(Q(index.Note));
    lblMode->setText(Q(index.Title));
    lblMode->adjustSize();
  }
  grp2->setVisible(!m_bModeGroupHidden);

  // Items.
  int rightEdge = 0;
  int contentBottom = 0;
  int rightColumnBottom = 0;
  int row = 0;
  for (int k = 1; k <= kItemButtons; ++k) {
    const int i = k - 1;
    QToolButton* button = btn[i];
    QLabel* name = lblName[i];
    QLabel* value = lblValue[i];
    if (i >= n) {
      button->hide();
      name->hide();
      value->hide();
      continue;
    }
    TSettingItem item;
    g_SchemeOptions->GetItem(g_iPage, i, item);
    const std::string valueText = ValueText(i, readSucceeded);
    name->setText(Q(item.Title));
    // A long value (a list of many chosen entries, say) is shown in two
    // lines, whole in its tool tip, so that it never runs into the row below.
    value->setText(FitLines(value, Q(valueText), kValueWidth, 2));
    value->setToolTip(value->text() == Q(valueText) ? QString() : Q(valueText));
    button->setToolTip(Q(item.Note));
    button->setAccessibleName(Q(item.Title));
    button->setAccessibleDescription(Q(item.Note));
    button->show();
    name->show();
    value->show();
    // A picture name that names no picture shows the default picture.
    button->setIcon(ButtonPictureOrDefault(item.Icon));
    const int bw = kPictureWidth + 6;
    const int bh = kPictureHeight + 6;
    row = bh + 13;
    int left = 12;
    int top = (i / 2) * row + 15;
    if (i % 2 == 1 && kPictureWidth < 60) left = 210;
    if (g_iPage == kPageMaintenance && i == n - 1 && i % 2 == 1) {
      left = 12;
      top = ((i + 1) / 2) * row + 15;
    }
    button->setGeometry(left, top, bw, bh);
    name->adjustSize();
    name->move(left + bw + 10, top + 3);
    const int valueHeight = std::max(kValueHeight, value->heightForWidth(kValueWidth));
    value->setGeometry(name->x(), name->y() + name->height() + 5, kValueWidth, valueHeight);
    rightEdge = std::max({rightEdge, name->x() + name->width(), value->x() + value->width()});
    const int bottom = std::max(button->y() + button->height(), value->y() + value->height());
    contentBottom = std::max(contentBottom, bottom);
    if (left == 210) rightColumnBottom = std::max(rightColumnBottom, bottom);
  }
  if (row == 0) row = kPictureHeight + 6 + 13;

  // Window size: width 440, height by the page's rule; both grow where a
  // text or the mode group would otherwise be cut or overlap.
  int width = std::max(kDesignWidth, rightEdge + 16 + 12);
  int height = this->height();
  if (g_iPage == kPageMaintenance) height = row * ((n + 2) / 2) + 110;
  if (g_iPage == kPageAdvance) height = row * ((n + 1) / 2) + 110;
  if (lblNoPrinter->isVisible()) {
    lblNoPrinter->setGeometry(12, 15, width - 16 - 24, lblNoPrinter->heightForWidth(width - 40));
    contentBottom = std::max(contentBottom, lblNoPrinter->y() + lblNoPrinter->height());
  }
  int grp1Needed = contentBottom + 8;
  if (!m_bModeGroupHidden) {
    const int modeHeight = kPictureHeight + 6 + 24;
    grp2->resize(grp2->width(), modeHeight);
    lblMode->adjustSize();
    width = std::max(width, 205 + btnMode->width() + 10 + lblMode->width() + 24 + 16 + 8);
    grp1Needed = std::max(grp1Needed, rightColumnBottom + 8 + modeHeight + 8);
  }
  height = std::max(height, 8 + grp1Needed + kBottomBar);
  resize(width, height);
  ArrangeBottom();

  // An offline printer was not read, so nothing timed out: no warning.
  if (bWarnReadFail && !g_SchemeOptions->GlobalInfos().AffirmReadDisable && !readSucceeded && usb && online)
    ShowMsg(TMessageKind::Warning, g_GlobalString.HintTitle, g_GlobalString.ReadTimeout);
}

void TfrmMainView2::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ArrangeBottom();
}

void TfrmMainView2::PlaceModeGroup() {
  // Right column of the page area, at its bottom.
  const int left = 205;
  const int h = grp2->height();
  grp2->setGeometry(left, grp1->height() - h - 8, std::max(60, grp1->width() - left - 8), h);
  btnMode->move(10, (h - btnMode->height()) / 2 + 4);
  lblMode->move(btnMode->x() + btnMode->width() + 10, btnMode->y() + (btnMode->height() - lblMode->height()) / 2);
}

void TfrmMainView2::ArrangeBottom() {
  const int w = width();
  const int h = height();
  grp1->setGeometry(8, 4, w - 16, h - 4 - kBottomBar);
  PlaceModeGroup();
  const int bh = std::max(25, btnClose->sizeHint().height());
  const int top = h - kBottomBar + (kBottomBar - bh) / 2;
  const int bw = std::max(75, btnClose->sizeHint().width());
  btnClose->setGeometry(w - 8 - bw, top, bw, bh);
  cbbPrinterPort->setGeometry(8, top, std::min(200, w - bw - 24), std::max(bh, cbbPrinterPort->sizeHint().height()));
  const int labelLeft = cbbPrinterPort->isVisible() ? cbbPrinterPort->x() + cbbPrinterPort->width() + 8 : 8;
  lblPort->setGeometry(labelLeft, top - 2, btnClose->x() - labelLeft - 8, bh / 2 + 2);
  lblPrinter->setGeometry(labelLeft, top + bh / 2, btnClose->x() - labelLeft - 8, bh / 2 + 2);
}

void TfrmMainView2::btnClick(int tag) {
  hide();
  g_iCurrentItem = tag - 1;
  {
    TfrmSetItem dialog;
    m_frmSetItem = &dialog;
    dialog.SetLocalPorts(m_IniOptions.SettingsLocalPorts);
    Guarded([&] { dialog.exec(); });
    m_frmSetItem = nullptr;
  }
  Guarded([&] { ShowPage(false); });
  show();
}

void TfrmMainView2::btnModeClick() {
  const std::uint8_t target = TargetPage(g_iPage);
  if (target == kPageAdvance) {
    TfrmWarning& warning = frmWarning();
    warning.exec();
    if (!warning.m_bAffirm) return;
  }
  g_iPage = target;
  // Arriving on the advanced page this way leaves no way back: the mode
  // group goes before the page is laid out, so it takes no room there.
  if (target == kPageAdvance) m_bModeGroupHidden = true;
  ShowPage(false);
  if (target == kPageAdvance) {
    grp2->hide();
    // Focus would otherwise stay on the hidden mode button.
    btn[0]->setFocus();
  }
}

void TfrmMainView2::btnCloseClick() { close(); }

void TfrmMainView2::keyPressEvent(QKeyEvent* event) {
  if (!PressOnEscape(event, btnClose)) QWidget::keyPressEvent(event);
}

void TfrmMainView2::cbbPrinterPortChange() {
  const int at = cbbPrinterPort->currentIndex();
  if (at >= 0 && at < static_cast<int>(m_slLocalPortFile.size())) g_strPortFile = m_slLocalPortFile[at];
  else g_strPortFile.clear();
}

void TfrmMainView2::tmrFreshPortTimer() { RefreshPortList(); }

void TfrmMainView2::RefreshPortList() {
  GetLocalPorts(m_IniOptions.SettingsLocalPorts, m_slPorts, m_slLocalPortFile);
  for (std::string& entry : m_slPorts) {
    const std::size_t dash = entry.find(" - ");
    if (entry.find("USB") != std::string::npos && dash != std::string::npos) entry = entry.substr(dash + 3, 6);
  }
  int select = -1;
  for (std::size_t k = 0; k < m_slLocalPortFile.size() && select < 0; ++k)
    if (QString::compare(Q(m_slLocalPortFile[k]), Q(g_strPortFile), Qt::CaseInsensitive) == 0) select = int(k);
  for (std::size_t k = 0; k < m_slPorts.size() && select < 0; ++k)
    if (QString::compare(Q(m_slPorts[k]), "LPT1", Qt::CaseInsensitive) == 0) select = int(k);
  // Neither the port chosen before nor LPT1: the first entry, so that the
  // list always has a selection when it has entries.
  if (select < 0 && !m_slPorts.empty()) select = 0;
  {
    const QSignalBlocker block(cbbPrinterPort);
    cbbPrinterPort->clear();
    for (const std::string& entry : m_slPorts) cbbPrinterPort->addItem(Q(entry));
    cbbPrinterPort->setCurrentIndex(select);
  }
  cbbPrinterPortChange();
}

void TfrmMainView2::closeEvent(QCloseEvent* event) {
  Guarded([&] { FormDestroy(); });
  QWidget::closeEvent(event);
  emit closed();
}

void TfrmMainView2::FormDestroy() {
  if (m_bDestroyed) return;
  m_bDestroyed = true;
  tmrFreshPort->stop();
  if (g_iStartPage == kPageMaintenance) g_SchemeOptions->CreatePrinterValuesIni_ForPage(kPageBaseReport);
}

}  // namespace qv::ui
