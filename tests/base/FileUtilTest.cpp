// Whole files, files replaced in one piece, the folders above a file and lock
// files, as the program and the port library keep their files.
#include "base/FileUtil.h"

#include <gtest/gtest.h>

#include "TempDir.h"

#include <sys/stat.h>

#include <string>

namespace {

using qv::test::TempDir;

TEST(FileUtil, ParentDirectoriesAreMadeAndAFileInTheWayIsAFailure) {
  TempDir dir;
  const std::string file = dir.File("a/b/c/usb-ports.ini");
  ASSERT_TRUE(qv::MakeParentDirectories(file));
  struct stat st {};
  ASSERT_EQ(::stat(dir.File("a/b/c").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(qv::MakeParentDirectories(file));  // all there already

  ASSERT_TRUE(qv::WriteFileAtomically(file, "[USB]\n"));
  EXPECT_EQ(qv::ReadWholeFile(file), "[USB]\n");
  EXPECT_FALSE(qv::MakeParentDirectories(file + "/below"));
}

TEST(FileUtil, ALockFileIsMadeAndADirectoryInItsPlaceIsRefused) {
  TempDir dir;
  {
    const qv::FileLock lock(dir.File("ports.lock"));
    EXPECT_TRUE(lock.Locked());
  }
  EXPECT_TRUE(qv::FileLock(dir.File("ports.lock")).Locked());  // taken again once released
  ASSERT_TRUE(qv::MakeParentDirectories(dir.File("taken/x")));
  EXPECT_FALSE(qv::FileLock(dir.File("taken")).Locked());
}

}  // namespace
