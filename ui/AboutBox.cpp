#include "AboutBox.h"

#include "UiSupport.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace qv::ui {

AboutBox::AboutBox(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
  setObjectName("AboutBox");
  setWindowTitle("About");
  setWindowIcon(qv::ui::ProgramIcon());
  m_panel = new QFrame(this);
  m_panel->setObjectName("Panel1");
  m_panel->setFrameShape(QFrame::Panel);
  m_panel->setFrameShadow(QFrame::Sunken);
  m_picture = new QLabel(m_panel);
  m_picture->setObjectName("ProgramIcon");
  m_picture->setScaledContents(true);
  m_productName = new QLabel(m_panel);
  m_productName->setObjectName("ProductName");
  QFont bold = m_productName->font();
  bold.setBold(true);
  m_productName->setFont(bold);
  // The name followed by 16 blanks, as the product has always shown it; the
  // label wraps, so the blanks never push the text out of the box.
  m_productName->setText(QStringLiteral("Quorvant打印机参数设置程序                "));
  m_productName->setWordWrap(true);
  m_version = new QLabel(m_panel);
  m_version->setObjectName("Version");
  // The version of this build (the project's version in CMakeLists.txt).
  m_version->setText(QStringLiteral("Version " QV_VERSION "   "));
  m_license = new QLabel(m_panel);
  m_license->setObjectName("License");
  m_license->setText(Q(g_GlobalString.AboutLicense));
  m_license->setWordWrap(true);
  m_okButton = new QPushButton(QStringLiteral("确定"), this);
  m_okButton->setObjectName("OKButton");
  m_okButton->setDefault(true);
  connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);

  // Design client area 239 x 178: the panel above, the button below; wider
  // where the desktop's font needs it to keep the name on one line.
  const int textLeft = 8 + 64 + 10;
  const int nameWidth = m_productName->fontMetrics().horizontalAdvance(m_productName->text().trimmed());
  const int width = std::max(239, std::min(420, 8 + textLeft + nameWidth + 16 + 8));
  const int nameHeight = m_productName->heightForWidth(width - 16 - textLeft - 8);
  const int textWidth = width - 16 - textLeft - 8;
  const int licenseHeight = m_license->heightForWidth(textWidth);
  const int panelHeight =
      std::max(120, 8 + nameHeight + 8 + m_version->sizeHint().height() + 4 + licenseHeight + 24);
  m_panel->setGeometry(8, 8, width - 16, panelHeight);
  m_picture->setGeometry(8, 8, 64, 64);
  m_picture->setPixmap(AboutPicture().pixmap(QSize(64, 64), devicePixelRatioF()));
  m_productName->setGeometry(textLeft, 8, m_panel->width() - textLeft - 8, nameHeight);
  m_version->setGeometry(textLeft, 8 + nameHeight + 8, m_panel->width() - textLeft - 8, m_version->sizeHint().height());
  m_license->setGeometry(textLeft, m_version->geometry().bottom() + 1 + 4, textWidth, licenseHeight);
  const int bw = std::max(75, m_okButton->sizeHint().width());
  const int bh = std::max(25, m_okButton->sizeHint().height());
  m_okButton->setGeometry((width - bw) / 2, 8 + panelHeight + 10, bw, bh);
  setFixedSize(width, std::max(178, 8 + panelHeight + 10 + bh + 10));
}

}  // namespace qv::ui
