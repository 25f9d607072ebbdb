// Profile files on their own, in all three encodings: each input is parsed as
// it is (its byte-order mark, if any, decides), then again as UTF-8 with mark,
// as UTF-16LE with mark and as ANSI text of the multi-byte code pages, so that
// every mutation reaches every decoder.
// Lookups of what the parse found must succeed; a key set through the writer
// reads back and keeps every section of the file.
#include "base/FileUtil.h"
#include "FuzzFiles.h"
#include "Locale.h"
#include "ProfileFile.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Every section listed exists, and every key read through the readers of all
// kinds stays within the bounds they promise.
void CheckLookups(const qv::ProfileFile& ini, std::string_view firstKey) {
  for (const std::string& section : ini.SectionNames()) {
    QV_FUZZ_CHECK(ini.SectionExists(section));
    QV_FUZZ_CHECK(ini.ReadString(section, "\x01no such key", "def") == "def");
    if (firstKey.empty()) continue;
    const std::string value = ini.ReadString(section, firstKey, "", 16);
    QV_FUZZ_CHECK(qv::Utf8Length(value) <= 16);
    (void)ini.ReadInteger(section, firstKey, 7);
    (void)ini.ReadBool(section, firstKey, true);
  }
}

// The name before the first "=" of the input, as a key to look up.
std::string_view FirstKey(std::string_view bytes) {
  std::size_t eq = bytes.find('=');
  if (eq == std::string_view::npos) return {};
  std::size_t start = bytes.find_last_of("\r\n]", eq);
  start = start == std::string_view::npos ? 0 : start + 1;
  return qv::TrimBlanks(bytes.substr(start, eq - start));
}

// The input as a file, a key set twice through the writer. The first write
// may convert the text (characters the ANSI code page lacks become "?"); the
// second must then change nothing but the key's value.
void CheckWriter(const std::uint8_t* data, std::size_t size) {
  const std::string path = qvfuzz::WriteScratchFile("profile.ini", data, size);
  QV_FUZZ_CHECK(qv::WriteProfileString(path, "QvFuzz", "Key", "first"));
  auto once = qv::ProfileFile::Load(path);
  QV_FUZZ_CHECK(once && once->Find("QvFuzz", "Key") == std::string_view("first"));
  const std::vector<std::string> sections = once->SectionNames();

  QV_FUZZ_CHECK(qv::WriteProfileStrings(path, "QvFuzz", {{"Key", "second"}, {"Other", "x y"}}));
  auto twice = qv::ProfileFile::Load(path);
  QV_FUZZ_CHECK(twice && twice->Find("QvFuzz", "Key") == std::string_view("second"));
  QV_FUZZ_CHECK(twice->Find("QvFuzz", "Other") == std::string_view("x y"));
  QV_FUZZ_CHECK(twice->SectionNames() == sections);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvfuzz::SetSessionLocale();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string_view key = FirstKey(bytes);
  CheckLookups(qv::ProfileFile::FromBytes(bytes), key);
  CheckLookups(qv::ProfileFile::FromBytes("\xEF\xBB\xBF" + std::string(bytes)), key);
  CheckLookups(qv::ProfileFile::FromBytes("\xFF\xFE" + std::string(bytes)), {});
  // The ANSI reading in the other code pages a session may have (the run's
  // own is 1252 unless QV_FUZZ_LANG says otherwise): valid UTF-8 comes out.
  for (unsigned codePage : {936u, 950u, 932u, 949u, 1251u}) {
    const std::string text = qv::AnsiToUtf8(bytes, codePage);
    QV_FUZZ_CHECK(qv::SanitizeUtf8(text) == text);
    CheckLookups(qv::ProfileFile::FromBytes("\xEF\xBB\xBF" + text), {});
  }
  // Files are written for moderate inputs only, to keep the run fast.
  if (size <= 4096) CheckWriter(data, size);
  return 0;
}
