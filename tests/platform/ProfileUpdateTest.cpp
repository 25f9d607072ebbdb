// Updates of one profile file from several processes and threads at once:
// each read-change-write holds the file's lock, so no update is lost.
#include "base/FileUtil.h"
#include "ProfileFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

class ProfileUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("qv_update_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
    path = (dir / "QA-210").string();
  }
  void TearDown() override { fs::remove_all(dir); }

  // What a printer exchange does to the per-printer file: one read more.
  bool CountOneRead(bool last) const {
    return qv::UpdateProfileFile(path, [last](const qv::ProfileFile* current, qv::ProfileChanges& out) {
      const std::int32_t count = current ? current->ReadInteger("ReadPrinter", "Count", 0) : 0;
      out.Set("ReadPrinter", "Count", std::to_string(count + 1));
      out.Set("ReadPrinter", "Last", last ? "-1" : "0");
    });
  }
  std::int32_t Count() const {
    auto ini = qv::ProfileFile::Load(path);
    return ini ? ini->ReadInteger("ReadPrinter", "Count", -1) : -1;
  }
  std::string Get() const { return qv::ReadWholeFile(path).value_or("<missing>"); }

  fs::path dir;
  std::string path;
};

constexpr int kReadsEach = 150;

TEST_F(ProfileUpdate, TwoProcessesLoseNoRead) {
  // Other keys and lines of the file stay as they are.
  std::ofstream(path, std::ios::binary) << "; per-printer file\r\n[PrinterInfo]\r\nPrinterName=QA-210\r\n";
  // Both start together: the child waits for the parent's byte.
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(go[1]);
    char c;
    if (::read(go[0], &c, 1) != 1) ::_exit(3);
    bool ok = true;
    for (int i = 0; i < kReadsEach; ++i) ok = CountOneRead(i % 2 == 0) && ok;
    ::_exit(ok ? 0 : 1);
  }
  ::close(go[0]);
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  ::close(go[1]);
  int failed = 0;
  for (int i = 0; i < kReadsEach; ++i) failed += CountOneRead(i % 2 != 0) ? 0 : 1;
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "child status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(Count(), 2 * kReadsEach);
  auto ini = qv::ProfileFile::Load(path);
  ASSERT_TRUE(ini);
  EXPECT_EQ(ini->ReadString("PrinterInfo", "PrinterName", ""), "QA-210");
  EXPECT_EQ(Get().substr(0, 18), "; per-printer file");
  // The file and its lock file, nothing left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

TEST_F(ProfileUpdate, ThreadsOfOneProcessLoseNoRead) {
  constexpr int kThreads = 4;
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kReadsEach / 2; ++i)
        if (!CountOneRead((i + t) % 2 == 0)) ++failed;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(Count(), kThreads * (kReadsEach / 2));
}

TEST_F(ProfileUpdate, MissingFileIsCreatedAndNothingSetWritesNothing) {
  bool sawFile = true;
  ASSERT_TRUE(qv::UpdateProfileFile(path, [&](const qv::ProfileFile* current, qv::ProfileChanges& out) {
    sawFile = current != nullptr;
    out.Set("ReadPrinter", "Count", "1");
  }));
  EXPECT_FALSE(sawFile);
  EXPECT_EQ(Get(), "[ReadPrinter]\r\nCount=1\r\n");
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(path + ".lock").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  struct stat before {}, after {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  std::int32_t seen = 0;
  ASSERT_TRUE(qv::UpdateProfileFile(path, [&](const qv::ProfileFile* current, qv::ProfileChanges&) {
    seen = current ? current->ReadInteger("ReadPrinter", "Count", 0) : -1;
  }));
  EXPECT_EQ(seen, 1);
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);  // not replaced
}

TEST_F(ProfileUpdate, NoLockNoChange) {
  std::ofstream(path, std::ios::binary) << "[ReadPrinter]\nCount=7\n";
  for (bool link : {false, true}) {
    SCOPED_TRACE(link ? "a symbolic link in place of the lock file" : "a directory in place of the lock file");
    fs::remove_all(path + ".lock");
    if (link) fs::create_symlink(dir / "elsewhere", path + ".lock");
    else fs::create_directory(path + ".lock");
    bool called = false;
    EXPECT_FALSE(qv::UpdateProfileFile(path, [&](const qv::ProfileFile*, qv::ProfileChanges& out) {
      called = true;
      out.Set("ReadPrinter", "Count", "8");
    }));
    EXPECT_FALSE(called);
    EXPECT_EQ(Get(), "[ReadPrinter]\nCount=7\n");
    // A plain write of a file with such a lock file is refused as well.
    EXPECT_FALSE(qv::WriteProfileString(path, "ReadPrinter", "Count", "9"));
    EXPECT_EQ(Get(), "[ReadPrinter]\nCount=7\n");
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
  }
}

// A plain write of a file that is updated under its lock waits for the lock,
// so it cannot put back a count that an update has just raised.
TEST_F(ProfileUpdate, PlainWriteWaitsForTheLock) {
  ASSERT_TRUE(CountOneRead(true));
  std::atomic<bool> written{false};
  std::thread writer;
  {
    qv::FileLock held(path + ".lock");
    ASSERT_TRUE(held.Locked());
    writer = std::thread([&] {
      written = qv::WriteProfileString(path, "PrinterInfo", "PrinterName", "QA-210");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(written);
    EXPECT_EQ(Get(), "[ReadPrinter]\r\nCount=1\r\nLast=-1\r\n");
  }
  writer.join();
  EXPECT_TRUE(written);
  EXPECT_EQ(Get(), "[ReadPrinter]\r\nCount=1\r\nLast=-1\r\n[PrinterInfo]\r\nPrinterName=QA-210\r\n");
}

}  // namespace
