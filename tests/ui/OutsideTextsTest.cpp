// Texts from outside the program - a menu's titles, value titles and notes,
// a queue's name and driver - in every window that shows them, against the
// virtual printer: each is shown as the literal text (or cut with "…" and
// then whole in its tool tip and accessible name), labels are plain text,
// "&" makes no shortcut, a picture named in markup is never opened, a
// right-to-left override stays within its text, and no window is wider or
// taller than the screen.
#include "UiFixture.h"

#include "CardDialog.h"
#include "GroupDialog.h"
#include "ItemDialog.h"
#include "MainWindow.h"
#include "MenuModel.h"
#include "PrinterChooser.h"
#include "PortNames.h"
#include "SpecialNote.h"
#include "UiSupport.h"
#include "WaitingWindow.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolButton>
#include <QToolTip>

#include <sys/inotify.h>
#include <unistd.h>

#include <memory>
#include <sstream>

using namespace uitest;

namespace {

constexpr char16_t kEllipsis = u'\u2026';

struct Sample {
  const char* name;
  std::string text;  // "PICTURE" stands for the path of a real picture file
};

void PrintTo(const Sample& sample, std::ostream* out) { *out << sample.name; }

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int k = 0; k < n; ++k) out += s;
  return out;
}

const Sample kSamples[] = {
    {"Markup", "<b>Line</b> spacing <i>x</i>"},
    {"Picture", "<img src=\"PICTURE\"> Line spacing"},
    {"LongTitle", "Line spacing" + Repeat(" for continuous forms and cut sheets", 10)},
    {"LongWord", Repeat("W", 320)},
    {"RightToLeftOverride", "\u202E" "evil override"},
    {"EscapingIsolate", "\u2069\u202E" "escape\u2066"},
    {"Hebrew", "\u05E2\u05D1\u05E8\u05D9\u05EA 123"},
    {"Emoji", "Printer \U0001F5A8\uFE0F ready \U0001F44D\U0001F3FD"},
    {"Formats", "%s %n %d 100% %1"},
    {"Accelerators", "&Paper && &Ink"},
};

// What a user sees of a text: the isolation marks around outside text are
// invisible format characters and are left out.
QString Visible(QString text) {
  text.remove(QChar(0x2068));
  text.remove(QChar(0x2069));
  return text;
}

// What a tool tip shows.
QString ToolTipText(const QString& tip) {
  if (!Qt::mightBeRichText(tip)) return tip;
  QTextDocument doc;
  doc.setHtml(tip);
  return doc.toPlainText();
}

QString AccessibleName(QWidget* widget) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
  return face ? face->text(QAccessible::Name) : QString();
}

// A text shown in place of `whole`: whole, or its beginning and "…" with
// the whole text in the tool tip and the accessible name. "" when right,
// else what is wrong.
std::string ShowsWhole(const QString& shown, const QString& whole, const QString& toolTip, const QString& accessible) {
  const QString seen = Visible(shown);
  const QString want = Visible(whole);
  if (seen == want) return Visible(accessible) == want ? "" : "accessible name \"" + accessible.toStdString() + "\"";
  if (!seen.endsWith(kEllipsis) || !want.startsWith(seen.chopped(1)))
    return "shows \"" + seen.toStdString() + "\" for \"" + want.toStdString() + "\"";
  if (Visible(ToolTipText(toolTip)) != want)
    return "cut, but its tool tip is \"" + ToolTipText(toolTip).toStdString() + "\"";
  if (Visible(accessible) != want) return "cut, but its accessible name is \"" + accessible.toStdString() + "\"";
  return "";
}

// Whether a label has room for its text: one line as wide as the text, or
// every wrapped line (broken between words only, as a label breaks it)
// within its width and all of them within its height.
bool HasRoomFor(QLabel* label) {
  const QRect room = label->contentsRect();
  const QFontMetrics metrics(label->font());
  if (!label->wordWrap()) return metrics.horizontalAdvance(label->text()) <= room.width();
  QTextLayout layout(label->text(), label->font());
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  int lines = 0;
  bool wide = false;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(room.width());
    wide |= line.naturalTextWidth() > room.width();
    ++lines;
  }
  layout.endLayout();
  return !wide && lines * metrics.lineSpacing() <= room.height() + metrics.leading() + 1;
}

std::string LabelShows(QLabel* label, const QString& whole) {
  if (label->textFormat() != Qt::PlainText) return label->objectName().toStdString() + ": not plain text";
  if (!HasRoomFor(label)) return label->objectName().toStdString() + ": text runs out of the label";
  const std::string fault = ShowsWhole(label->text(), whole, label->toolTip(), AccessibleName(label));
  return fault.empty() ? "" : label->objectName().toStdString() + ": " + fault;
}

// The text `own`, found last in `shown` (or at `from`), is laid out left to
// right after everything that precedes it: no override or right-to-left run
// of the outside text before it runs over it.
std::string ReadsInOrder(const QString& shown, const QString& own, const QFont& font, qsizetype from = -1) {
  const qsizetype start = from >= 0 ? from : shown.lastIndexOf(own);
  if (start < 0 || shown.mid(start, own.size()) != own) return "\"" + own.toStdString() + "\" not found";
  QTextLayout layout(shown, font);
  QTextOption option;
  option.setTextDirection(Qt::LeftToRight);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLineWidth(100000);
  layout.endLayout();
  qreal before = 0;
  for (qsizetype p = 0; p < start; ++p) before = std::max(before, line.cursorToX(static_cast<int>(p)));
  qreal last = -1;
  for (qsizetype p = start; p <= start + own.size(); ++p) {
    const qreal x = line.cursorToX(static_cast<int>(p));
    if (x + 0.5 < before || x <= last) return "\"" + own.toStdString() + "\" is reordered by the text before it";
    last = x;
  }
  return "";
}

// Every label with a text is plain text; the window fits the screen.
std::vector<std::string> WindowFaults(QWidget* window) {
  std::vector<std::string> faults;
  const QRect screen = window->screen()->availableGeometry();
  const QRect frame = window->frameGeometry();
  if (frame.width() > screen.width())
    faults.push_back("wider than the screen: " + std::to_string(frame.width()) + " > " + std::to_string(screen.width()));
  if (frame.height() > screen.height())
    faults.push_back("taller than the screen: " + std::to_string(frame.height()) + " > " +
                     std::to_string(screen.height()));
  for (QLabel* label : window->findChildren<QLabel*>())
    if (!label->text().isEmpty() && label->textFormat() != Qt::PlainText)
      faults.push_back(label->objectName().toStdString() + ": not plain text");
  return faults;
}

// Shows every tool tip of the window (its widgets' and its list entries') as
// Qt shows a tool tip, and paints it and the window.
void ShowEveryToolTip(QWidget* window) {
  QStringList tips;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->toolTip().isEmpty()) tips << w->toolTip();
    if (auto* list = qobject_cast<QListWidget*>(w))
      for (int k = 0; k < list->count(); ++k) tips << list->item(k)->toolTip();
  }
  (void)window->grab();
  for (const QString& tip : tips) {
    if (tip.isEmpty()) continue;
    QToolTip::showText(window->mapToGlobal(QPoint(10, 10)), tip, window);
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->inherits("QTipLabel") && top->isVisible()) (void)top->grab();
    QToolTip::hideText();
  }
}

// Counts the times a file is opened while it is watched.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& path) {
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd >= 0) m_watch = ::inotify_add_watch(m_fd, path.c_str(), IN_OPEN);
  }
  ~OpenWatch() {
    if (m_fd >= 0) ::close(m_fd);
  }
  bool Watching() const { return m_fd >= 0 && m_watch >= 0; }
  int Opens() {
    alignas(inotify_event) char buf[4096];
    for (;;) {
      const ssize_t n = ::read(m_fd, buf, sizeof buf);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buf + at);
        if (event->mask & IN_OPEN) ++m_opens;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return m_opens;
  }

 private:
  int m_fd = -1;
  int m_watch = -1;
  int m_opens = 0;
};

// A queue name as CUPS takes it: no blanks, controls, "/", "\", "?", quotes,
// "#" or "@", at most 127 bytes.
std::string QueueName(const std::string& text) {
  std::string name;
  for (unsigned char c : text) name += (c <= 0x20 || c == 0x7F || std::string("/\\?'\"#@").find(char(c)) != std::string::npos) ? '_' : char(c);
  if (name.size() > 127) {
    name.resize(127);
    while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80) name.pop_back();
    if (!name.empty() && (static_cast<unsigned char>(name.back()) & 0x80)) name.pop_back();
  }
  return name;
}

class OutsideTexts : public UiPrinterTest, public ::testing::WithParamInterface<Sample> {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    picture = dir.File("picture.png");
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(picture)));
    text = GetParam().text;
    for (std::string::size_type at; (at = text.find("PICTURE")) != std::string::npos;) text.replace(at, 7, picture);
    T = QString::fromStdString(text);

    // The menu, in the printer and in the program: the text as item titles,
    // notes, value titles and the mode button's page title.
    menu = dir.File("menu.Dat");
    WriteMenuFile(menu, Menu());
    StopPrinter();
    StartPrinter({}, menu);
    queue = QueueName(text);
    cups->AddQueue(queue, qv::MakeUsbDeviceUri("MFG:Quorvant;MDL:QA-210;CMD:ESC/P;SN:VQ0001;", "VQ0001"));
    qv::PrinterSession& printer = NewSession(queue);
    printer.SetFiles(dir.File("queue"), menu);
    printer.Model().LoadAllFromFile(menu);
    watch = std::make_unique<OpenWatch>(picture);
    ASSERT_TRUE(watch->Watching());
  }
  void TearDown() override {
    if (watch) {
      EXPECT_EQ(watch->Opens(), 0) << "the picture named in the text was loaded";
    }
    if (!queue.empty()) cups->RemoveQueue(queue);
    UiPrinterTest::TearDown();
  }

  std::string Menu() const {
    std::ostringstream m;
    m << "[GlobalSettings]\nMenuVersion=0\nPrinterName=QA-210\nSectionCount=6\n"
         "EnterInstruction=1B 1D 1E 05 01 1B 1D 1F\nSaveInstruction=1B 1D 1E 05 02 1B 1D 1F\n"
         "InstructionTail=1B 1D 1F\nGetInstructionClass=1B 1D 1E 05 03\nReturnPrefix=1B 1D 1E 05 03\n"
         "AffirmReadDisable=0\nReadOnLastFail=1\nTimeOutItem=3000\nTimeOutPage=3500\nSleepBeforeRead=30\n"
         "MinusEnable=1\n\n"
         "[BaseItemME]\nIcon=100_SETTINGS\nTitle.EN=Basic\nNote.EN=Basic page\n\n"
         "[BaseItem00]\nIcon=00_ADVANCE\nTitle.EN=Advanced\nNote.EN=Advanced page\n\n"
         "[BaseItem99]\nIcon=99_MAINTENANCE\nTitle.EN="
      << text << "\nNote.EN=" << text << "\n\n";
    const auto item = [&](const std::string& section, int k, const std::string& code, const std::string& rule,
                          int subGroup, const std::string& note) {
      m << "[" << section << "Item0" << k << "]\nTaskIndex=" << k << "\nName=" << section << k
        << "\nIcon=01_LINE_SPACING\nTitle.EN=" << text << "\nNote.EN=" << note << "\nGetInstruction=" << code
        << "\nSetInstruction=1B 1D 1E 00 " << code << "\nParameterCount=1\nRuleType=ENUM\nRule.EN=" << rule
        << "\nDefault=0\n";
      if (subGroup) m << "SubGroup=" << subGroup << "\n";
      m << "\n";
    };
    m << "[BaseSection]\nItemCount=4\n\n";
    item("Base", 1, "21", "0=" + text + "\\r1=Two\\r2=Three", 0, text);
    item("Base", 2, "22", "0=" + text + "\\r1=B\\r2=C\\r3=D\\r4=E", 0, text);
    item("Base", 3, "23", "0=Off\\r1=" + text, 1, text);
    item("Base", 4, "24", "0=A\\r1=B\\r2=C\\r3=" + text + "\\r4=" + text, 64, text);
    m << "[SubGroup01]\nItemCount=2\n\n";
    item("SubGroup01", 1, "31", "0=" + text + "\\r1=Two", 0, "Group %s is on");
    item("SubGroup01", 2, "32", "0=A\\r1=B", 0, "");
    return m.str();
  }

  std::string picture;
  std::string text;
  QString T;
  std::string menu;
  std::string queue;
  std::unique_ptr<OpenWatch> watch;
};

TEST_P(OutsideTexts, MainWindow) {
  state.page = qv::kPageBase;
  state.startPage = qv::kPageBase;
  qv::ui::MainWindow w(*session, frontEnd, state);
  w.show();
  uitest::WaitForJobs();
  ASSERT_TRUE(w.itemButtons[0]->isVisible());
  EXPECT_EQ(WindowFaults(&w), std::vector<std::string>{});
  const QString caption = " " + QString::fromStdString(qv::g_GlobalString.MainCaption);
  EXPECT_EQ(Visible(w.windowTitle()).toStdString(), (Visible(QString::fromStdString(queue)) + caption).toStdString());
  EXPECT_EQ(ReadsInOrder(w.windowTitle(), caption, w.font()), "");
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(LabelShows(w.nameLabels[k], T), "");
    EXPECT_EQ(ToolTipText(w.itemButtons[k]->toolTip()).toStdString(), text);
    EXPECT_EQ(w.itemButtons[k]->accessibleName().toStdString(), text);
    EXPECT_EQ(w.itemButtons[k]->accessibleDescription().toStdString(), text);
  }
  // The value the printer holds (0) is titled with the text.
  const QString value =
      QString::fromStdString(qv::g_GlobalString.CurrentValue + qv::ShortValueTitle(text));
  EXPECT_EQ(LabelShows(w.valueLabels[0], value), "");
  EXPECT_EQ(LabelShows(w.modeLabel, T), "");
  EXPECT_EQ(ToolTipText(w.modeButton->toolTip()).toStdString(), text);
  ShowEveryToolTip(&w);
  EXPECT_TRUE(frontEnd.Messages.empty());
}

TEST_P(OutsideTexts, ItemDialogWithChoicesAndWithAList) {
  for (int item : {0, 1}) {
    SCOPED_TRACE(item);
    state.page = qv::kPageBaseItemDialog;
    state.currentItem = item;
    qv::ui::ItemDialog d(*session, frontEnd, state);
    d.show();
    uitest::WaitForJobs();
    EXPECT_EQ(WindowFaults(&d), std::vector<std::string>{});
    EXPECT_EQ(Visible(d.windowTitle()).toStdString(), Visible(T).toStdString());
    EXPECT_EQ(LabelShows(d.noteLabel, T), "");
    if (item == 0) {
      QAbstractButton* first = d.choiceButtons->button(0);
      EXPECT_TRUE(first->isChecked());  // read from the printer
      // "&&" is how a button shows "&"; no letter is a shortcut.
      QString shown = first->text();
      EXPECT_TRUE(QKeySequence::mnemonic(shown).isEmpty()) << shown.toStdString();
      shown.replace("&&", "&");
      EXPECT_EQ(ShowsWhole(shown, T, first->toolTip(), AccessibleName(first)), "");
      EXPECT_LE(first->sizeHint().width(), first->width());
    } else {
      QListWidgetItem* first = d.valueList->item(0);
      EXPECT_EQ(Visible(first->text()).toStdString(), Visible(T).toStdString());
      EXPECT_EQ(ToolTipText(first->toolTip()).toStdString(), text);
      EXPECT_EQ(first->data(Qt::AccessibleTextRole).toString().toStdString(), text);
      EXPECT_TRUE(first->isSelected());
    }
    ShowEveryToolTip(&d);
  }
  EXPECT_TRUE(frontEnd.Messages.empty());
}

TEST_P(OutsideTexts, GroupAndCardDialogsCaptionedWithTheChosenEntry) {
  state.page = qv::kPageBaseItemDialog;
  // Item 3 leads to sub group 1 on its entry 1, item 4 to the card dialog on
  // its entries 3 and 4; the entry's title captions the dialog.
  for (int item : {2, 3}) {
    SCOPED_TRACE(item);
    state.currentItem = item;
    qv::ui::ItemDialog d(*session, frontEnd, state);
    d.show();
    uitest::WaitForJobs();
    const int entry = item == 2 ? 1 : 3;
    if (d.m_showMode == 0) d.choiceButtons->button(entry)->click();
    else d.valueList->setCurrentRow(entry);
    std::vector<std::string> faults;
    QString title, note, order;
    const std::string opened = HandleModal([&] {
      d.onSetClicked();
      uitest::WaitForJobs();
    }, [&](QWidget* modal) {
      faults = WindowFaults(modal);
      title = modal->windowTitle();
      ShowEveryToolTip(modal);
      if (auto* group = qobject_cast<qv::ui::GroupDialog*>(modal)) {
        QString whole = "Group " + T + " is on";
        faults.push_back(LabelShows(group->noteLabel, whole));
        faults.push_back(LabelShows(group->nameLabels[0], T));
        QListWidgetItem* first = group->valueLists[0]->item(0);
        if (Visible(first->text()) != Visible(T) || ToolTipText(first->toolTip()) != T ||
            first->data(Qt::AccessibleTextRole).toString() != T)
          faults.push_back("valueLists1: entry 0 is not the text");
        if (!group->noteLabel->text().endsWith(kEllipsis))
          faults.push_back(ReadsInOrder(group->noteLabel->text(), " is on", group->noteLabel->font()));
      }
      qobject_cast<QDialog*>(modal)->done(0);
    });
    faults.erase(std::remove(faults.begin(), faults.end(), std::string()), faults.end());
    EXPECT_EQ(opened, item == 2 ? "FormSetGroupItem" : "frmInvoiceType_SetGruop");
    EXPECT_EQ(faults, std::vector<std::string>{});
    EXPECT_EQ(Visible(title).toStdString(), Visible(T).toStdString());
  }
}

TEST_P(OutsideTexts, PrinterChooser) {
  const QString name = QString::fromStdString(queue);
  qv::ui::PrinterChooser chooser({{queue, text}, {"QA-210", "Quorvant QA-210"}}, frontEnd);
  chooser.show();
  EXPECT_EQ(WindowFaults(&chooser), std::vector<std::string>{});
  QListWidgetItem* entry = chooser.printerList->item(0);
  const QString middle = "    (";
  EXPECT_EQ(Visible(entry->text()).toStdString(), Visible(name + middle + T + ")").toStdString());
  EXPECT_EQ(entry->data(Qt::AccessibleTextRole).toString().toStdString(), (name + middle + T + ")").toStdString());
  EXPECT_EQ(ToolTipText(entry->toolTip()).toStdString(), text);
  // Neither the name nor the driver reorders the text after it.
  EXPECT_EQ(ReadsInOrder(entry->text(), middle, chooser.font(), entry->text().indexOf(middle)), "");
  EXPECT_EQ(ReadsInOrder(entry->text(), ")", chooser.font()), "");
  ShowEveryToolTip(&chooser);
}

TEST_P(OutsideTexts, MessageBoxes) {
  // The windows' own front end: a message that quotes outside text.
  qv::ui::QtFrontEnd messages;
  std::vector<std::string> faults;
  QString shown;
  Qt::TextFormat format = Qt::AutoText;
  HandleModal([&] { messages.ShowMessage(qv::MessageKind::Error, text, "Printer: " + text); },
              [&](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                if (!box) return;
                // Qt lets a message box be as wide as a small screen (up to
                // 1024 pixels) with its frame; its own size stays within it.
                box->move(0, 0);
                faults = WindowFaults(box);
                const int screen = box->screen()->availableGeometry().width();
                if (box->width() <= screen)
                  faults.erase(std::remove_if(faults.begin(), faults.end(),
                                              [](const std::string& f) { return f.rfind("wider", 0) == 0; }),
                               faults.end());
                shown = box->text();
                format = box->textFormat();
                (void)box->grab();
                box->done(0);
              });
  EXPECT_EQ(format, Qt::PlainText);
  EXPECT_EQ(shown.toStdString(), "Printer: " + text);
  EXPECT_EQ(faults, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Texts, OutsideTexts, ::testing::ValuesIn(kSamples),
                         [](const auto& info) { return std::string(info.param.name); });

// The notice windows show only the program's own texts: plain, and within
// the screen.
TEST_F(UiTest, NoticeWindowsArePlainTextWithinTheScreen) {
  qv::ui::SpecialNote note(frontEnd);
  note.show();
  EXPECT_EQ(WindowFaults(&note), std::vector<std::string>{});
  qv::ui::WaitingWindow waiting(frontEnd);
  waiting.show();
  EXPECT_EQ(WindowFaults(&waiting), std::vector<std::string>{});
}

// The checks above see what they look for: markup shown as rich text opens
// the picture, and an override that is not isolated reorders the text after
// it.
TEST_F(UiTest, TheChecksCatchMarkupAndOverrides) {
  const std::string picture = dir.File("picture.png");
  QImage image(16, 16, QImage::Format_RGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(QString::fromStdString(picture)));
  OpenWatch watch(picture);
  ASSERT_TRUE(watch.Watching());
  QLabel rich;
  rich.setTextFormat(Qt::RichText);
  rich.setText(QString::fromStdString("<img src=\"" + picture + "\">"));
  rich.show();
  (void)rich.grab();
  EXPECT_GT(watch.Opens(), 0);
  EXPECT_NE(LabelShows(&rich, rich.text()), "");

  const QString caption = " Settings";
  EXPECT_NE(ReadsInOrder(QString::fromUtf8("\u202E" "evil") + caption, caption, rich.font()), "");
  EXPECT_EQ(ReadsInOrder(QString::fromUtf8("\u2068\u202E" "evil\u2069") + caption, caption, rich.font()), "");
}

}  // namespace
