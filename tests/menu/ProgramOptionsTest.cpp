// Where the program's options file is found: beside the program, in the
// user's configuration folder, in the system's configuration folders; the
// first place where anything exists is the options file, and what is there
// is read by the profile rules.
#include "ProgramOptions.h"
#include "RootOnly.h"
#include "ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qv::ProgramOptions;
using qv::test::ScopedEnv;
using qv::test::TempDir;

// "{d}" in a text stands for the test's folder.
std::string Expand(std::string text, const std::string& dir) {
  for (std::string::size_type at; (at = text.find("{d}")) != std::string::npos;) text.replace(at, 3, dir);
  return text;
}

// The three variables the places depend on, nullopt meaning unset.
struct Environment {
  std::optional<std::string> home, configHome, configDirs;
};

class Places {
 public:
  Places(const Environment& e, const std::string& dir)
      : m_home("HOME", Value(e.home, dir)),
        m_configHome("XDG_CONFIG_HOME", Value(e.configHome, dir)),
        m_configDirs("XDG_CONFIG_DIRS", Value(e.configDirs, dir)) {}

 private:
  static std::optional<std::string> Value(const std::optional<std::string>& v, const std::string& dir) {
    return v ? std::optional<std::string>(Expand(*v, dir)) : std::nullopt;
  }
  ScopedEnv m_home, m_configHome, m_configDirs;
};

TEST(OptionsFilePlaces, InOrderWithTheDefaultsOfTheXdgRules) {
  struct Case {
    const char* what;
    Environment env;
    std::vector<std::string> places;  // after the one beside the program
  };
  const std::string f = "/qvsettings/qvsettings.ini";
  const Case cases[] = {
      {"nothing set: ~/.config and /etc/xdg", {"/home/u", std::nullopt, std::nullopt},
       {"/home/u/.config" + f, "/etc/xdg" + f}},
      {"both folders set", {"/home/u", "/cfg", "/a:/b/"}, {"/cfg" + f, "/a" + f, "/b" + f}},
      {"empty variables count as unset", {"/home/u", "", ""}, {"/home/u/.config" + f, "/etc/xdg" + f}},
      {"no HOME and no XDG_CONFIG_HOME: no user folder", {std::nullopt, std::nullopt, std::nullopt},
       {"/etc/xdg" + f}},
      {"no HOME, but XDG_CONFIG_HOME", {std::nullopt, "/cfg", std::nullopt}, {"/cfg" + f, "/etc/xdg" + f}},
      {"a relative XDG_CONFIG_HOME is ignored", {"/home/u", "cfg", std::nullopt},
       {"/home/u/.config" + f, "/etc/xdg" + f}},
      {"a relative HOME gives no user folder", {"home/u", std::nullopt, std::nullopt}, {"/etc/xdg" + f}},
      {"relative and empty entries of XDG_CONFIG_DIRS are left out", {"/home/u", std::nullopt, "etc:/a::./b:/c"},
       {"/home/u/.config" + f, "/a" + f, "/c" + f}},
      {"a list with no absolute folder counts as unset", {"/home/u", std::nullopt, "xdg:etc/xdg"},
       {"/home/u/.config" + f, "/etc/xdg" + f}},
      {"the root folder", {"/", "/", "/"}, {f, f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Places env(c.env, "");
    std::vector<std::string> expected = {"/opt/qv/qvsettings.ini"};
    expected.insert(expected.end(), c.places.begin(), c.places.end());
    EXPECT_EQ(ProgramOptions::OptionsFilePlaces("/opt/qv"), expected);
  }
}

TEST(OptionsFilePlaces, TheFirstIsBesideTheRunningProgram) {
  const std::string exe = fs::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(ProgramOptions::ProgramDirectory(), fs::path(exe).parent_path().string());
  EXPECT_EQ(ProgramOptions::OptionsFilePlaces(ProgramOptions::ProgramDirectory()).front(),
            fs::path(exe).parent_path().string() + "/qvsettings.ini");
  EXPECT_EQ(ProgramOptions::OptionsFilePlaces("/").front(), "/qvsettings.ini");
}

// What lies at a place in the tests below.
enum class Kind { File, Utf16File, Directory, Fifo, DanglingLink, LinkToOtherUsersFile };

struct Placed {
  const char* path;  // below the test's folder
  Kind kind;
  const char* ports;  // the LocalPorts line of a file (nullptr: a file without it)
};

std::string Utf16Le(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

void Make(const TempDir& dir, const Placed& p) {
  const std::string path = dir.File(p.path);
  fs::create_directories(fs::path(path).parent_path());
  const std::string text = p.ports ? "[Settings]\r\nLocalPorts=" + std::string(p.ports) + "\r\n" : "[Other]\r\nX=1\r\n";
  switch (p.kind) {
    case Kind::File: dir.Write(p.path, text); break;
    case Kind::Utf16File: dir.Write(p.path, Utf16Le(text)); break;
    case Kind::Directory: fs::create_directories(path); break;
    case Kind::Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
    case Kind::DanglingLink: fs::create_symlink(dir.File("nowhere.ini"), path); break;
    case Kind::LinkToOtherUsersFile: {
      // Another user's file, readable by everyone (given away when the test
      // may; a file of ours otherwise, which shows the link the same).
      const std::string target = dir.Write("other-user/qvsettings.ini", text);
      ::chmod(target.c_str(), 0644);
      if (::geteuid() == 0) {
        ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
      }
      fs::create_symlink(target, path);
      break;
    }
  }
}

TEST(OptionsFile, TheFirstPlaceThatExistsIsReadAndNoOther) {
  struct Case {
    const char* what;
    std::vector<Placed> placed;
    Environment env;
    const char* chosen;  // below the test's folder; "" for no options file
    const char* ports;   // SettingsLocalPorts after loading it
  };
  // prog/ is the program's folder, cfg/ XDG_CONFIG_HOME, home/ HOME, sys1/
  // and sys2/ the folders of XDG_CONFIG_DIRS.
  const Environment usual{"{d}/home", "{d}/cfg", "{d}/sys1:{d}/sys2"};
  const Environment noConfigHome{"{d}/home", std::nullopt, "{d}/sys1:{d}/sys2"};
  const Case cases[] = {
      {"no file anywhere: no options", {}, usual, "", ""},
      {"beside the program first",
       {{"prog/qvsettings.ini", Kind::File, "LPT2"}, {"cfg/qvsettings/qvsettings.ini", Kind::File, "COM3"},
        {"sys1/qvsettings/qvsettings.ini", Kind::File, "COM4"}},
       usual, "prog/qvsettings.ini", "LPT2"},
      {"then XDG_CONFIG_HOME",
       {{"cfg/qvsettings/qvsettings.ini", Kind::File, "COM3"}, {"sys1/qvsettings/qvsettings.ini", Kind::File, "COM4"}},
       usual, "cfg/qvsettings/qvsettings.ini", "COM3"},
      {"~/.config without XDG_CONFIG_HOME",
       {{"home/.config/qvsettings/qvsettings.ini", Kind::File, "COM5"},
        {"sys1/qvsettings/qvsettings.ini", Kind::File, "COM4"}},
       noConfigHome, "home/.config/qvsettings/qvsettings.ini", "COM5"},
      {"~/.config is not looked at when XDG_CONFIG_HOME is set",
       {{"home/.config/qvsettings/qvsettings.ini", Kind::File, "COM5"},
        {"sys2/qvsettings/qvsettings.ini", Kind::File, "COM6"}},
       usual, "sys2/qvsettings/qvsettings.ini", "COM6"},
      {"then the system folders in their order",
       {{"sys1/qvsettings/qvsettings.ini", Kind::File, "COM4"}, {"sys2/qvsettings/qvsettings.ini", Kind::File, "COM6"}},
       usual, "sys1/qvsettings/qvsettings.ini", "COM4"},
      {"files are not merged: a file without the key gives its default, not the next file's value",
       {{"cfg/qvsettings/qvsettings.ini", Kind::File, nullptr}, {"sys1/qvsettings/qvsettings.ini", Kind::File, "COM4"}},
       usual, "cfg/qvsettings/qvsettings.ini", "LPT1  COM1  _USB"},
      {"a directory in front is the options file: no options, the next place is not tried",
       {{"cfg/qvsettings/qvsettings.ini", Kind::Directory, nullptr},
        {"sys1/qvsettings/qvsettings.ini", Kind::File, "COM4"}},
       usual, "cfg/qvsettings/qvsettings.ini", ""},
      {"a file that cannot be read is the options file: every key its default",
       {{"prog/qvsettings.ini", Kind::Fifo, nullptr}, {"cfg/qvsettings/qvsettings.ini", Kind::File, "COM3"}},
       usual, "prog/qvsettings.ini", "LPT1  COM1  _USB"},
      {"a UTF-16LE file is read as such",
       {{"cfg/qvsettings/qvsettings.ini", Kind::Utf16File, "COM9  _USB"},
        {"sys1/qvsettings/qvsettings.ini", Kind::File, "COM4"}},
       usual, "cfg/qvsettings/qvsettings.ini", "COM9  _USB"},
      {"a link that leads nowhere is nothing there",
       {{"cfg/qvsettings/qvsettings.ini", Kind::DanglingLink, nullptr},
        {"sys2/qvsettings/qvsettings.ini", Kind::File, "COM6"}},
       usual, "sys2/qvsettings/qvsettings.ini", "COM6"},
      {"a link to another user's file is read as any file",
       {{"home/.config/qvsettings/qvsettings.ini", Kind::LinkToOtherUsersFile, "COM8"}},
       noConfigHome, "home/.config/qvsettings/qvsettings.ini", "COM8"},
      {"no HOME: the system folders",
       {{"home/.config/qvsettings/qvsettings.ini", Kind::File, "COM5"},
        {"sys1/qvsettings/qvsettings.ini", Kind::File, "COM4"}},
       {std::nullopt, std::nullopt, "{d}/sys1"}, "sys1/qvsettings/qvsettings.ini", "COM4"},
      {"relative entries of XDG_CONFIG_DIRS are not read (not even from the working folder)",
       {{"sys1/qvsettings/qvsettings.ini", Kind::File, "COM4"}, {"sys2/qvsettings/qvsettings.ini", Kind::File, "COM6"}},
       {"{d}/home", "{d}/cfg", "sys1:{d}/sys2"}, "sys2/qvsettings/qvsettings.ini", "COM6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir("qv-options");
    for (const Placed& p : c.placed) Make(dir, p);
    // A relative folder would be found from the working folder: make it the
    // test's folder, where sys1/ lies.
    const fs::path before = fs::current_path();
    fs::current_path(dir.Path());
    Places env(c.env, dir.Path());
    const std::string chosen = ProgramOptions::OptionsFileName(dir.File("prog"));
    fs::current_path(before);
    EXPECT_EQ(chosen, *c.chosen ? dir.File(c.chosen) : std::string());
    ProgramOptions options;
    options.LoadFromFile(chosen);
    EXPECT_EQ(options.SettingsLocalPorts, c.ports);
  }
}

// A file that its reader has no right to read, as a user meets it: the
// system's file made private by mistake. It is the options file all the same
// (each key its default); the user's readable file further on is not read.
TEST(OptionsFile, AFileWithoutReadPermissionGivesTheDefaults) {
  QV_SKIP_UNLESS_ROOT("to read as another user");
  TempDir dir("qv-options");
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  const std::string secret = dir.Write("sys1/qvsettings/qvsettings.ini", "[Settings]\nLocalPorts=COM4\n");
  ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
  dir.Write("sys2/qvsettings/qvsettings.ini", "[Settings]\nLocalPorts=COM6\n");
  for (const char* sub : {"sys1", "sys1/qvsettings", "sys2", "sys2/qvsettings"})
    ASSERT_EQ(::chmod(dir.File(sub).c_str(), 0755), 0);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // As "nobody": the file is there but cannot be opened.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    ::setenv("XDG_CONFIG_DIRS", (dir.File("sys1") + ":" + dir.File("sys2")).c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("HOME");
    const std::string chosen = ProgramOptions::OptionsFileName(dir.File("prog"));
    ProgramOptions options;
    options.LoadFromFile(chosen);
    const bool ok = chosen == secret && options.SettingsLocalPorts == "LPT1  COM1  _USB";
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the unreadable file was not taken, or not with the defaults";
}

}  // namespace
