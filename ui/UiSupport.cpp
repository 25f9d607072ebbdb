#include "UiSupport.h"

#include "PrinterExchange.h"
#include "SessionJob.h"
#include "MenuModel.h"
#include "WaitingWindow.h"
#include "PictureDrawing.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QResource>
#include <QRegularExpression>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QStyle>
#include <QPushButton>
#include <QHash>
#include <QIconEngine>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPainter>
#include <QSvgRenderer>
#include <QThread>
#include <QTranslator>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace qv::ui {

// --- messages ---------------------------------------------------------------

namespace {

bool OnUserInterfaceThread() { return QThread::currentThread() == qApp->thread(); }

}  // namespace

void QtFrontEnd::ShowMessage(MessageKind kind, const std::string& caption, const std::string& text) {
  if (OnUserInterfaceThread()) return ShowMessageNow(kind, caption, text);
  // From a job's worker: shown by the user-interface thread, the worker
  // waits for the user.
  QMetaObject::invokeMethod(qApp, [&] { ShowMessageNow(kind, caption, text); }, Qt::BlockingQueuedConnection);
}

bool QtFrontEnd::AskOkCancel(const std::string& caption, const std::string& text) { return Ask(caption, text, {}); }

bool QtFrontEnd::Ask(const std::string& caption, const std::string& text, const std::string& action) {
  if (OnUserInterfaceThread()) return AskNow(caption, text, action);
  bool ok = false;
  QMetaObject::invokeMethod(qApp, [&] { ok = AskNow(caption, text, action); }, Qt::BlockingQueuedConnection);
  return ok;
}

bool QtFrontEnd::ExchangeInProgress() const { return SessionJob::Running() > 0; }

void QtFrontEnd::ShowMessageNow(MessageKind kind, const std::string& caption, const std::string& text) {
  QMessageBox::Icon icon = QMessageBox::Information;
  if (kind == MessageKind::Warning) icon = QMessageBox::Warning;
  if (kind == MessageKind::Error) icon = QMessageBox::Critical;
  QMessageBox box(icon, Q(caption), Q(text), QMessageBox::Ok, QApplication::activeWindow());
  box.setObjectName("qvMessageBox");
  // A message may quote a printer, a port or a menu: always plain text.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

bool QtFrontEnd::AskNow(const std::string& caption, const std::string& text, const std::string& action) {
  if (action.empty()) {
    QMessageBox box(QMessageBox::Information, Q(caption), Q(text), QMessageBox::Ok | QMessageBox::Cancel,
                    QApplication::activeWindow());
    box.setObjectName("qvMessageBox");
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Ok;
  }
  QMessageBox box(QMessageBox::Question, Q(caption), Q(text), QMessageBox::NoButton, QApplication::activeWindow());
  box.setObjectName("qvQuestionBox");
  box.setTextFormat(Qt::PlainText);
  QPushButton* yes = box.addButton(Q(action), QMessageBox::AcceptRole);
  QPushButton* cancel = box.addButton(Q(g_GlobalString.ParametersBtnCancel), QMessageBox::RejectRole);
  box.setDefaultButton(yes);
  box.setEscapeButton(cancel);
  box.exec();
  return box.clickedButton() == yes;
}

void ShowHandlerError(IFrontEnd& frontEnd, const char* what) {
  frontEnd.ShowMessage(MessageKind::Error, g_GlobalString.ErrorTitle, what);
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv), m_frontEnd(&m_ownFrontEnd) {
  // The desktop entry the windows belong to (its name and icon on Wayland).
  setDesktopFileName("org.qvsettings.qvsettings");
}

bool Application::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  Guarded(*m_frontEnd, [&] { handled = QApplication::notify(receiver, event); });
  return handled;
}

// --- controls the windows share -------------------------------------------------

bool PressOnEscape(QKeyEvent* event, QAbstractButton* button) {
  if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier) return false;
  button->click();
  return true;
}

int SelectedRow(const QListWidget* list) {
  const QList<QListWidgetItem*> selected = list->selectedItems();
  return selected.isEmpty() ? -1 : list->row(selected.front());
}

void SelectRow(QListWidget* list, int row) {
  list->clearSelection();
  if (row >= 0 && row < list->count()) {
    list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    // In the middle of the list, with the values around it in sight.
    list->scrollToItem(list->item(row), QAbstractItemView::PositionAtCenter);
  } else {
    list->setCurrentItem(nullptr, QItemSelectionModel::Clear);
  }
}

int NeededListWidth(QListWidget* list, int height) {
  if (list->count() == 0) return 0;
  list->ensurePolished();
  const int frame = 2 * list->frameWidth();
  const bool scrolls = list->count() * list->sizeHintForRow(0) > height - frame;
  const int bar = scrolls ? list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list) : 0;
  return list->sizeHintForColumn(0) + frame + bar;
}

QPushButton* NewDialogButton(QWidget* parent, const char* name) {
  auto* button = new QPushButton(parent);
  button->setObjectName(name);
  button->setAutoDefault(false);
  return button;
}

void NewNoteFrame(QWidget* parent, QGroupBox*& noteGroup, QLabel*& noteLabel) {
  noteGroup = new QGroupBox(parent);
  noteGroup->setObjectName("noteGroup");
  QFont bold = noteGroup->font();
  bold.setBold(true);
  noteGroup->setFont(bold);
  noteLabel = new QLabel(noteGroup);
  noteLabel->setObjectName("noteLabel");
  // The frame's title is bold, the explanation is not.
  QFont normal = bold;
  normal.setBold(false);
  noteLabel->setFont(normal);
  noteLabel->setTextFormat(Qt::PlainText);
  noteLabel->setWordWrap(true);
  noteLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

// --- waiting while the printer works ------------------------------------------

void QtFrontEnd::WaitForExchange(PrinterExchange& worker) {
  // The session's work runs on a job's worker thread, which simply waits;
  // the user-interface thread is never blocked by a job.
  worker.WaitUntilFinished();
}

// --- services -------------------------------------------------------------------

namespace {

// Runs `f` on the user-interface thread and waits for it.
template <class F>
void OnUserInterface(F f) {
  if (OnUserInterfaceThread()) f();
  else QMetaObject::invokeMethod(qApp, f, Qt::BlockingQueuedConnection);
}

// The waiting window of a menu download, made and shown on the
// user-interface thread whichever thread the download runs on.
class WaitingForMenu final : public IWaitingWindow {
 public:
  explicit WaitingForMenu(QtFrontEnd& frontEnd) : m_frontEnd(frontEnd) {}
  void Show() override {
    OnUserInterface([this] {
      m_window = std::make_unique<WaitingWindow>(m_frontEnd);
      m_window->show();
    });
  }
  void Succeeded() override {}
  void Close() override {
    OnUserInterface([this] {
      if (m_window) m_window->hide();
      m_window.reset();
    });
  }

 private:
  QtFrontEnd& m_frontEnd;
  std::unique_ptr<WaitingWindow> m_window;
};

}  // namespace

std::unique_ptr<IWaitingWindow> QtFrontEnd::NewWaitingWindow() { return std::make_unique<WaitingForMenu>(*this); }

void InstallQtTranslations(QApplication& app) {
  QString locale;
  if (g_GlobalString.Language == kSimplifiedChinese) locale = "zh_CN";
  if (g_GlobalString.Language == kTraditionalChinese) locale = "zh_TW";
  if (locale.isEmpty()) return;
  auto* translator = new QTranslator(&app);
  if (translator->load("qtbase_" + locale, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(translator);
  else
    delete translator;
}

// --- pictures -------------------------------------------------------------------

bool IsDarkPalette(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

namespace {

// Draws an SVG at the size and device scale it is asked for, so the picture
// is sharp on any screen. A picture that follows the palette is drawn in its
// dark variant while the application's window colour is dark; nothing is
// cached outside the parsed pictures, so a change of palette shows at the
// next paint. A button picture at the size the windows show it, at scale 1,
// comes drawn ahead (the same pixels, drawn by the build with the same code:
// ui/pictures), so a window's first paint parses no SVG.
class SvgIconEngine final : public QIconEngine {
 public:
  SvgIconEngine(QString file, bool followsPalette) : m_file(std::move(file)), m_followsPalette(followsPalette) {}
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    DrawPicture(painter, Renderer(Dark()), QRectF(rect), mode == QIcon::Disabled);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }
  // `size` arrives in device pixels, already multiplied by `scale`.
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
    const bool dark = Dark();
    QPixmap pm;
    if (mode != QIcon::Disabled && scale == 1.0) pm = DrawnAhead(size, dark);
    if (pm.isNull()) pm = QPixmap::fromImage(PictureImage(Renderer(dark), size, mode == QIcon::Disabled));
    pm.setDevicePixelRatio(scale);
    return pm;
  }
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
  QIconEngine* clone() const override { return new SvgIconEngine(m_file, m_followsPalette); }
  QString key() const override { return "qvsvg"; }

 private:
  bool Dark() const { return m_followsPalette && IsDarkPalette(QGuiApplication::palette()); }

  // Each picture is parsed once in each variant (user-interface thread only).
  QSvgRenderer& Renderer(bool dark) const {
    static QHash<QString, std::shared_ptr<QSvgRenderer>> parsed[2];
    std::shared_ptr<QSvgRenderer>& renderer = parsed[dark][m_file];
    if (!renderer) {
      QFile source(m_file);
      QByteArray svg = source.open(QIODevice::ReadOnly) ? source.readAll() : QByteArray();
      renderer = std::make_shared<QSvgRenderer>(dark ? DarkPictureSource(svg) : svg);
    }
    return *renderer;
  }

  // The picture drawn ahead for this size, or a null pixmap when there is
  // none (another size, the program's icon).
  QPixmap DrawnAhead(const QSize& size, bool dark) const {
    if (size != QSize(kDrawnAheadWidth, kDrawnAheadHeight) || !m_followsPalette) return {};
    const QResource raster(DrawnAheadResource(m_file, dark));
    if (!raster.isValid()) return {};
    const QByteArray pixels = raster.uncompressedData();
    if (pixels.size() != qsizetype(kDrawnAheadWidth) * kDrawnAheadHeight * 4) return {};
    // Its own copy of the pixels: a pixmap may keep the image's buffer.
    QImage image(kDrawnAheadWidth, kDrawnAheadHeight, QImage::Format_ARGB32_Premultiplied);
    if (image.sizeInBytes() != pixels.size()) return {};
    std::memcpy(image.bits(), pixels.constData(), static_cast<std::size_t>(pixels.size()));
    return QPixmap::fromImage(std::move(image));
  }

  QString m_file;
  bool m_followsPalette;
};

// Upper-case picture name -> resource path.
const QHash<QString, QString>& PictureFiles() {
  static const QHash<QString, QString> files = [] {
    QHash<QString, QString> map;
    const QDir dir(":/pictures");
    for (const QString& entry : dir.entryList({"*.svg"}, QDir::Files)) {
      QString name = entry.left(entry.size() - 4).toUpper();
      map.insert(name, dir.filePath(entry));
    }
    return map;
  }();
  return files;
}

QIcon IconOfFile(const QString& path, bool followsPalette) { return QIcon(new SvgIconEngine(path, followsPalette)); }

}  // namespace

QIcon ButtonPicture(std::string_view name) {
  const auto& files = PictureFiles();
  auto at = files.find(Q(name).trimmed().toUpper());
  if (at == files.end()) return QIcon();
  return IconOfFile(at.value(), true);
}

QIcon ButtonPictureOrDefault(std::string_view name, bool* found) {
  QIcon icon = ButtonPicture(name);
  if (found) *found = !icon.isNull();
  return icon.isNull() ? ButtonPicture("100_Settings") : icon;
}

// The program icon is the program's mark wherever the desktop shows it; the
// about box's picture sits on the window like the button pictures.
QIcon ProgramIcon() { return IconOfFile(":/pictures/app/qvsettings.svg", false); }
QIcon AboutPicture() { return IconOfFile(":/pictures/app/about.svg", true); }

}  // namespace qv::ui
