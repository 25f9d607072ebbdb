// The about box names the version of the build, the one "qvsettings
// --version" prints.
#include "UiFixture.h"

#include "AboutBox.h"
#include "StartUp.h"

#include <QLabel>

#include <string>

using namespace uitest;

namespace {

class AboutBoxTest : public UiTest {};

TEST_F(AboutBoxTest, ShowsTheVersionOfTheBuild) {
  // "qvsettings 0.1\n..." -> "0.1"
  const std::string versionLine = qv::VersionText().substr(0, qv::VersionText().find('\n'));
  const std::string version = versionLine.substr(versionLine.rfind(' ') + 1);
  ASSERT_FALSE(version.empty());
  qv::ui::AboutBox box;
  const QLabel* label = box.findChild<QLabel*>("Version");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text().trimmed().toStdString(), "Version " + version);
}

}  // namespace
