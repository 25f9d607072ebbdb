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
  Panel1 = new QFrame(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFrameShape(QFrame::Panel);
  Panel1->setFrameShadow(QFrame::Sunken);
  ProgramIcon = new QLabel(Panel1);
  ProgramIcon->setObjectName("ProgramIcon");
  ProgramIcon->setScaledContents(true);
  ProductName = new QLabel(Panel1);
  ProductName->setObjectName("ProductName");
  QFont bold = ProductName->font();
  bold.setBold(true);
  ProductName->setFont(bold);
  // The name followed by 16 blanks, as the product has always shown it; the
  // label wraps, so the blanks never push the text out of the box.
  ProductName->setText(QStringLiteral("Quorvant打印机参数设置程序                "));
  ProductName->setWordWrap(true);
  Version = new QLabel(Panel1);
  Version->setObjectName("Version");
  // The version of this build (the project's version in CMakeLists.txt).
  Version->setText(QStringLiteral("Version " QV_VERSION "   "));
  License = new QLabel(Panel1);
  License->setObjectName("License");
  License->setText(Q(g_GlobalString.AboutLicense));
  License->setWordWrap(true);
  OKButton = new QPushButton(QStringLiteral("确定"), this);
  OKButton->setObjectName("OKButton");
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

  // Design client area 239 x 178: the panel above, the button below; wider
  // where the desktop's font needs it to keep the name on one line.
  const int textLeft = 8 + 64 + 10;
  const int nameWidth = ProductName->fontMetrics().horizontalAdvance(ProductName->text().trimmed());
  const int width = std::max(239, std::min(420, 8 + textLeft + nameWidth + 16 + 8));
  const int nameHeight = ProductName->heightForWidth(width - 16 - textLeft - 8);
  const int textWidth = width - 16 - textLeft - 8;
  const int licenseHeight = License->heightForWidth(textWidth);
  const int panelHeight =
      std::max(120, 8 + nameHeight + 8 + Version->sizeHint().height() + 4 + licenseHeight + 24);
  Panel1->setGeometry(8, 8, width - 16, panelHeight);
  ProgramIcon->setGeometry(8, 8, 64, 64);
  ProgramIcon->setPixmap(AboutPicture().pixmap(QSize(64, 64), devicePixelRatioF()));
  ProductName->setGeometry(textLeft, 8, Panel1->width() - textLeft - 8, nameHeight);
  Version->setGeometry(textLeft, 8 + nameHeight + 8, Panel1->width() - textLeft - 8, Version->sizeHint().height());
  License->setGeometry(textLeft, Version->geometry().bottom() + 1 + 4, textWidth, licenseHeight);
  const int bw = std::max(75, OKButton->sizeHint().width());
  const int bh = std::max(25, OKButton->sizeHint().height());
  OKButton->setGeometry((width - bw) / 2, 8 + panelHeight + 10, bw, bh);
  setFixedSize(width, std::max(178, 8 + panelHeight + 10 + bh + 10));
}

}  // namespace qv::ui
