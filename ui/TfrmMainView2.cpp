/*
 * Builds the main window, a page of picture buttons for setting items, with the value read from
 * the printer beside each name. ShowPage is the centre: it queries the port, reads the page's
 * values over USB, places the items and then sizes the window to them. A click on an item hides
 * the window, runs TfrmSetItem on that item and shows the page again with fresh values, while the
 * mode button changes m_state.page. The item dialog gets m_state by reference, so page, current
 * item and chosen port are shared with it. When the program starts on kPageBase, a timer also
 * keeps a list of ports up to date.
 */
#include "TfrmMainView2.h"

#include "Environment.h"
#include "PortDiscovery.h"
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
// Height kept free below grp1 for Close, the port list and the diagnostic lines. FitToPage adds it
// and ArrangeBottom takes it off again, so both must use the same constant.
constexpr int kBottomBar = 40;
// Also the width at which FitLines breaks the value text. If the label were placed narrower than
// this, a text judged to fit in two lines could take three.
constexpr int kValueWidth = 130;
constexpr int kValueHeight = 30;

// The diagnostic lines are shown only when this marker file exists.
bool DebugMarkerExists() {
  // The overload with an error code reports a missing or unreadable path as false instead of
  // throwing.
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
    // The width decides how much text this line takes, and so where the next createLine starts.
    line.setLineWidth(width);
    ++lines;
  }
  layout.endLayout();
  return lines;
}

// The text cut to what `lines` lines of `width` pixels hold, with "…" where
// it was cut.
QString FitLines(const QLabel* label, const QString& text, int width, int lines) {
  // Measures with the label's own font, so the label must have its final font before its text is
  // fitted.
  const auto fits = [&](const QString& t) { return LineCount(label->font(), t, width) <= lines; };
  if (fits(text)) return text;
  int lo = 0;
  int hi = static_cast<int>(text.size());
  while (lo < hi) {  // the longest prefix that fits with the ellipsis
    // Rounding up makes the loop end: with lo 6 and hi 7, a mid rounded down would stay 6 and lo
    // would not move. For ten characters of which six fit, mid runs 5, 8, 6, 7 and lo ends at 6.
    const int mid = (lo + hi + 1) / 2;
    if (fits(text.left(mid) + QChar(0x2026))) lo = mid;
    else hi = mid - 1;
  }
  // If not even one character fits beside the ellipsis, lo is 0 and the ellipsis stands alone.
  return text.left(lo) + QChar(0x2026);
}

// The button shows an icon without text, so its caller has to supply the title as accessible name;
// ShowItem and ShowModeGroup do that. StrongFocus lets it take the focus by click as well as by
// Tab.
QToolButton* NewPictureButton(QWidget* parent, const QString& name) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setIconSize(QSize(kPictureWidth, kPictureHeight));
  button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  button->setFocusPolicy(Qt::StrongFocus);
  return button;
}

}  // namespace


// Creates the widgets, joins their signals and sets the keyboard order, then hands over to
// FormCreate, which fills them and so has to come last. The session and front end are kept as
// references and must outlive the window; the run state is moved in and belongs to it.
TfrmMainView2::TfrmMainView2(PrinterSession& session, QtFrontEnd& frontEnd, RunState state, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_session(session),
      m_frontEnd(frontEnd),
      m_state(std::move(state)) {
  setObjectName("frmMainView2");
  setWindowIcon(ProgramIcon());
  grp1 = new QGroupBox(this);
  grp1->setObjectName("grp1");
  QFont bold = font();
  bold.setBold(true);
  // k counts from 1 because tags and object names do, while the arrays count from 0. For k = 1 the
  // names are btn01, lbl01 for the title and lbl012 for the value.
  for (int k = 1; k <= kItemButtons; ++k) {
    QToolButton* button = NewPictureButton(grp1, QString::asprintf("btn%.2d", k));
    button->setProperty("Tag", k);
    connect(button, &QToolButton::clicked, this, [this, k] { Guarded(m_frontEnd, [&] { btnClick(k); }); });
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
  connect(btnMode, &QToolButton::clicked, this, [this] { Guarded(m_frontEnd, [&] { btnModeClick(); }); });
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
  connect(cbbPrinterPort, &QComboBox::currentIndexChanged, this, [this] { Guarded(m_frontEnd, [&] { cbbPrinterPortChange(); }); });
  tmrFreshPort = new QTimer(this);
  tmrFreshPort->setObjectName("tmrFreshPort");
  // Milliseconds. The timer stands still until FormCreate starts it, which happens when the port
  // list is in use.
  tmrFreshPort->setInterval(3500);
  connect(tmrFreshPort, &QTimer::timeout, this, [this] { Guarded(m_frontEnd, [&] { tmrFreshPortTimer(); }); });
  btnClose = new QPushButton(this);
  btnClose->setObjectName("btnClose");
  connect(btnClose, &QPushButton::clicked, this, [this] { Guarded(m_frontEnd, [&] { btnCloseClick(); }); });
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

  // FitToPage has no height rule for the base page and starts from the height the window has, so
  // 539 is the least height there.
  resize(486, 539);
  Guarded(m_frontEnd, [&] { FormCreate(); });
}

TfrmMainView2::~TfrmMainView2() = default;

// The warning dialog is made at first use and kept, so its m_bAffirm can still be read after exec
// has returned.
TfrmWarning& TfrmMainView2::SpecialNote() {
  if (!m_specialNote) m_specialNote = std::make_unique<TfrmWarning>(m_frontEnd);
  return *m_specialNote;
}

// LoadOptions has to run before ShowPage and RefreshPortList: the first draws from the model it
// loads, the second searches ports by the ini options it loads.
void TfrmMainView2::FormCreate() {
  m_slPorts.clear();
  m_slLocalPortFile.clear();
  LoadOptions();
  setWindowTitle(Q(m_session.PrinterName()) + " " + Q(g_GlobalString.MainCaption));

  const PrinterSession::PortState state = m_session.QueryPort();
  if (state.online) {
    lblPort->setText(Q(state.port));
    lblPort->setStyleSheet("color: black");
  } else {
    lblPort->setText(Q(g_GlobalString.PrinterNotOnline));
    lblPort->setStyleSheet("color: red");
  }
  QString arguments;
  // mid(1) leaves out the program's own name.
  for (const QString& argument : QCoreApplication::arguments().mid(1)) arguments += argument + " ";
  lblPrinter->setText(arguments);

  // The start page decides this, not the page shown, so moving to another page later neither
  // starts nor stops the refreshing.
  const bool portList = m_state.startPage == kPageBase;
  cbbPrinterPort->setVisible(portList);
  if (portList) tmrFreshPort->start();
  const bool diagnostics = DebugMarkerExists();
  lblPort->setVisible(diagnostics);
  lblPrinter->setVisible(diagnostics);

  if (m_session.PrinterName().empty()) {
    lblNoPrinter->setText(NoPrinterText());
    lblNoPrinter->show();
  }
  // The one call here that may warn of a failed read; the calls after an item dialog or a page
  // change pass false, so the user is not told again and again.
  ShowPage(true);
  if (portList) RefreshPortList();
  if (!m_slLocalPortFile.empty() && cbbPrinterPort->currentIndex() < 0) {
    cbbPrinterPort->setCurrentIndex(0);
    m_state.portFile = m_slLocalPortFile.front();
  }
}

// Both objects start fresh, so no entry of an earlier load remains. The model is built aside and
// moved into the session when complete; should loading throw, the session keeps the model it had.
void TfrmMainView2::LoadOptions() {
  m_IniOptions = TIniOptions();
  m_IniOptions.LoadFromFile(m_state.optionsFile.empty() ? TIniOptions::OptionsFileName() : m_state.optionsFile);
  // The menu anew, as the window shows it.
  TSchemeOptions2 model;
  model.LoadFromFile(m_session.MenuFile());
  model.LoadPrinterMenu(m_session.MenuFile());
  m_session.Model() = std::move(model);
}

// The page the mode button leads to: base to maintenance, maintenance to advanced, advanced to
// base. ShowModeGroup and btnModeClick both ask here, so the picture on the button agrees with the
// page it opens.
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

// Empty in three cases: the page was not read, the item has no current value, or the value matches
// no title. The prefix is added last, so it does not appear without a value behind it.
std::string TfrmMainView2::ValueText(std::int32_t index, bool readSucceeded) const {
  TSettingItem item;
  m_session.Model().GetItem(m_state.page, index, item);
  if (!readSucceeded || item.ValueCurrent == kNoValue) return {};
  std::string title;
  m_session.Model().GetTitleFromValue(m_state.page, index, title, item.ValueCurrent);
  if (title.empty()) return {};
  return g_GlobalString.CurrentValue + ShortValueTitle(title);
}

// The order matters: values are read before PlaceItems writes them into labels, and ShowModeGroup
// settles whether the mode group is there before FitToPage reckons its room.
void TfrmMainView2::ShowPage(bool bWarnReadFail) {
  btnClose->setText(Q(g_GlobalString.ParametersBtnReturn));
  const PrinterSession::PortState state = m_session.QueryPort();
  const bool usb = state.port.find("USB") != std::string::npos;
  // The conditions are tested from left to right, so a printer that is offline or not on USB is
  // not asked for values; its items appear without them.
  const bool readSucceeded = state.online && usb && ReadShownPage(state.port);

  ShowModeGroup();
  const PageLayout layout = PlaceItems(readSucceeded);
  FitToPage(layout);

  // An offline printer was not read, so nothing timed out: no warning.
  if (bWarnReadFail && !m_session.Model().GlobalInfos().AffirmReadDisable && !readSucceeded && usb &&
      state.online)
    m_frontEnd.ShowMessage(TMessageKind::Warning, g_GlobalString.HintTitle, g_GlobalString.ReadTimeout);
}

// The waiting object covers the lookup of the printer and the whole read, and ends with this
// scope. It is told of success before that, which a failed read leaves out.
bool TfrmMainView2::ReadShownPage(const std::string& port) {
  TWaitingAround waiting(m_frontEnd);
  const int printer = m_session.UsbPrinterOf(port);
  const bool read = m_session.ReadPageValues(printer, m_state.page);
  if (read) waiting.Succeeded();
  return read;
}

void TfrmMainView2::ShowModeGroup() {
  TSettingItem index;
  m_session.Model().GetIndexItem(TargetPage(m_state.page), index);
  // A target page without an icon has no mode button. The flag is not cleared again in this code,
  // so once hidden the group stays hidden on later pages.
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
}

void TfrmMainView2::ShowItem(int i, bool readSucceeded) {
  TSettingItem item;
  m_session.Model().GetItem(m_state.page, i, item);
  const std::string valueText = ValueText(i, readSucceeded);
  QLabel* value = lblValue[i];
  lblName[i]->setText(Q(item.Title));
  // A long value (a list of many chosen entries, say) is shown in two
  // lines, whole in its tool tip, so that it never runs into the row below.
  value->setText(FitLines(value, Q(valueText), kValueWidth, 2));
  // Text that was not cut needs no tool tip. Setting the empty string also removes one left from
  // an earlier, longer value.
  value->setToolTip(value->text() == Q(valueText) ? QString() : Q(valueText));
  QToolButton* button = btn[i];
  button->setToolTip(Q(item.Note));
  button->setAccessibleName(Q(item.Title));
  button->setAccessibleDescription(Q(item.Note));
  // A picture name that names no picture shows the default picture.
  button->setIcon(ButtonPictureOrDefault(item.Icon));
  button->show();
  lblName[i]->show();
  value->show();
}

// Lays the items out in two columns, left to right and then down, and gathers the edges FitToPage
// needs. The same widgets serve each page, so those beyond the page's item count are hidden.
// Positions are relative to grp1.
TfrmMainView2::PageLayout TfrmMainView2::PlaceItems(bool readSucceeded) {
  PageLayout layout;
  layout.items = m_session.Model().GetItemLength(m_state.page);
  const int n = layout.items;
  for (int i = 0; i < kItemButtons; ++i) {
    if (i >= n) {
      btn[i]->hide();
      lblName[i]->hide();
      lblValue[i]->hide();
      continue;
    }
    ShowItem(i, readSucceeded);
    const int bw = kPictureWidth + 6;
    const int bh = kPictureHeight + 6;
    layout.row = bh + 13;
    int left = 12;
    // Two items share a row: item 3 lies in row 1, in the right column, where left becomes 210.
    int top = (i / 2) * layout.row + 15;
    if (i % 2 == 1 && kPictureWidth < 60) left = 210;
    // On the maintenance page a last item that would fall in the right column goes to the left of
    // a new row. With six items, item 5 moves from row 2 to row 3, which leaves the place at the
    // right to the mode group.
    if (m_state.page == kPageMaintenance && i == n - 1 && i % 2 == 1) {
      left = 12;
      top = ((i + 1) / 2) * layout.row + 15;
    }
    QLabel* name = lblName[i];
    QLabel* value = lblValue[i];
    btn[i]->setGeometry(left, top, bw, bh);
    name->adjustSize();
    name->move(left + bw + 10, top + 3);
    const int valueHeight = std::max(kValueHeight, value->heightForWidth(kValueWidth));
    value->setGeometry(name->x(), name->y() + name->height() + 5, kValueWidth, valueHeight);
    layout.rightEdge = std::max({layout.rightEdge, name->x() + name->width(), value->x() + value->width()});
    const int bottom = std::max(btn[i]->y() + btn[i]->height(), value->y() + value->height());
    layout.contentBottom = std::max(layout.contentBottom, bottom);
    // Kept apart from contentBottom because the mode group has to clear the right column, not the
    // left one beside it.
    if (left == 210) layout.rightColumnBottom = std::max(layout.rightColumnBottom, bottom);
  }
  // A page without items ran no pass of the loop that sets the row height, and FitToPage
  // multiplies by it.
  if (layout.row == 0) layout.row = kPictureHeight + 6 + 13;
  return layout;
}

void TfrmMainView2::FitToPage(PageLayout layout) {
  // Window size: width 440, height by the page's rule; both grow where a
  // text or the mode group would otherwise be cut or overlap.
  const int n = layout.items;
  // rightEdge is measured inside grp1, which is 16 narrower than the window; 12 more keep the text
  // off the frame.
  int width = std::max(kDesignWidth, layout.rightEdge + 16 + 12);
  int height = this->height();
  // The rows here allow for the last item moved by PlaceItems: six items give (6 + 2) / 2 = 4
  // rows, five give 3. The advanced page moves none, so six items give 3 rows there.
  if (m_state.page == kPageMaintenance) height = layout.row * ((n + 2) / 2) + 110;
  if (m_state.page == kPageAdvance) height = layout.row * ((n + 1) / 2) + 110;
  if (lblNoPrinter->isVisible()) {
    lblNoPrinter->setGeometry(12, 15, width - 16 - 24, lblNoPrinter->heightForWidth(width - 40));
    layout.contentBottom = std::max(layout.contentBottom, lblNoPrinter->y() + lblNoPrinter->height());
  }
  int grp1Needed = layout.contentBottom + 8;
  if (!m_bModeGroupHidden) {
    const int modeHeight = kPictureHeight + 6 + 24;
    grp2->resize(grp2->width(), modeHeight);
    lblMode->adjustSize();
    // 205 is the group's left edge in PlaceModeGroup and must change with it. The sum makes the
    // group 34 wider than button and label together; their gaps take 20, so 14 remain at the right
    // of the label.
    width = std::max(width, 205 + btnMode->width() + 10 + lblMode->width() + 24 + 16 + 8);
    grp1Needed = std::max(grp1Needed, layout.rightColumnBottom + 8 + modeHeight + 8);
  }
  height = std::max(height, 8 + grp1Needed + kBottomBar);
  resize(width, height);
  // Called by hand because a resize to the size the window already has brings no resizeEvent,
  // though the mode group may have changed.
  ArrangeBottom();
}

void TfrmMainView2::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ArrangeBottom();
}

// Works from grp1's present size, so grp1 has to be placed first, as ArrangeBottom does.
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
  // Centres the button in the bar: with a window height of 539 and a button height of 25, top is
  // 499 + 7 = 506.
  const int top = h - kBottomBar + (kBottomBar - bh) / 2;
  const int bw = std::max(75, btnClose->sizeHint().width());
  btnClose->setGeometry(w - 8 - bw, top, bw, bh);
  cbbPrinterPort->setGeometry(8, top, std::min(200, w - bw - 24), std::max(bh, cbbPrinterPort->sizeHint().height()));
  const int labelLeft = cbbPrinterPort->isVisible() ? cbbPrinterPort->x() + cbbPrinterPort->width() + 8 : 8;
  // The two diagnostic lines share the space between the port list and Close, the port in the
  // upper half and the arguments in the lower.
  lblPort->setGeometry(labelLeft, top - 2, btnClose->x() - labelLeft - 8, bh / 2 + 2);
  lblPrinter->setGeometry(labelLeft, top + bh / 2, btnClose->x() - labelLeft - 8, bh / 2 + 2);
}

void TfrmMainView2::btnClick(int tag) {
  hide();
  // Tags count from 1 and items from 0. This must be set before the dialog runs, as it finds its
  // item through m_state.
  m_state.currentItem = tag - 1;
  {
    TfrmSetItem dialog(m_session, m_frontEnd, m_state);
    m_frmSetItem = &dialog;
    dialog.SetLocalPorts(m_IniOptions.SettingsLocalPorts);
    Guarded(m_frontEnd, [&] { dialog.exec(); });
    // The dialog lives on the stack of this block, so the pointer is cleared before the dialog is
    // destroyed.
    m_frmSetItem = nullptr;
  }
  // The dialog may have changed a value, so the page is read again before the window returns.
  Guarded(m_frontEnd, [&] { ShowPage(false); });
  show();
}

void TfrmMainView2::btnModeClick() {
  const std::uint8_t target = TargetPage(m_state.page);
  if (target == kPageAdvance) {
    TfrmWarning& warning = SpecialNote();
    warning.exec();
    // Without the user's consent the page stays as it was and nothing is read again.
    if (!warning.m_bAffirm) return;
  }
  m_state.page = target;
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

// Row k of the list belongs to entry k of m_slLocalPortFile. An empty list has index -1, which
// clears the chosen port; the item dialog sends to this port on the base page.
void TfrmMainView2::cbbPrinterPortChange() {
  const int at = cbbPrinterPort->currentIndex();
  if (at >= 0 && at < static_cast<int>(m_slLocalPortFile.size())) m_state.portFile = m_slLocalPortFile[at];
  else m_state.portFile.clear();
}

void TfrmMainView2::tmrFreshPortTimer() { RefreshPortList(); }

void TfrmMainView2::RefreshPortList() {
  GetLocalPorts(m_IniOptions.SettingsLocalPorts, m_slPorts, m_slLocalPortFile);
  for (std::string& entry : m_slPorts) {
    const std::size_t dash = entry.find(" - ");
    // Keeps the six characters after the dash: "Name - USB001" is shown as "USB001". The port file
    // list is left alone, so the rows of the two lists still match.
    if (entry.find("USB") != std::string::npos && dash != std::string::npos) entry = entry.substr(dash + 3, 6);
  }
  // The choice is looked up by port file, not by row, so it survives a refresh in which ports
  // come, go or change places.
  int select = -1;
  for (std::size_t k = 0; k < m_slLocalPortFile.size() && select < 0; ++k)
    if (QString::compare(Q(m_slLocalPortFile[k]), Q(m_state.portFile), Qt::CaseInsensitive) == 0) select = int(k);
  for (std::size_t k = 0; k < m_slPorts.size() && select < 0; ++k)
    if (QString::compare(Q(m_slPorts[k]), "LPT1", Qt::CaseInsensitive) == 0) select = int(k);
  // Neither the port chosen before nor LPT1: the first entry, so that the
  // list always has a selection when it has entries.
  if (select < 0 && !m_slPorts.empty()) select = 0;
  {
    // Clearing and refilling would emit index changes, and cbbPrinterPortChange would overwrite
    // m_state.portFile with passing choices. It is called once by hand after the block instead.
    const QSignalBlocker block(cbbPrinterPort);
    cbbPrinterPort->clear();
    for (const std::string& entry : m_slPorts) cbbPrinterPort->addItem(Q(entry));
    cbbPrinterPort->setCurrentIndex(select);
  }
  cbbPrinterPortChange();
}

void TfrmMainView2::closeEvent(QCloseEvent* event) {
  Guarded(m_frontEnd, [&] { FormDestroy(); });
  QWidget::closeEvent(event);
  emit closed();
}

void TfrmMainView2::FormDestroy() {
  // A window can get more than one close event; the flag keeps the report from being written
  // twice.
  if (m_bDestroyed) return;
  m_bDestroyed = true;
  tmrFreshPort->stop();
  if (m_state.startPage == kPageMaintenance) m_session.WriteValuesReport(kPageBaseReport);
}

}  // namespace qv::ui
