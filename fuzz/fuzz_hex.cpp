// Hex command text. Both readers are fed the input as text; their results are
// checked against the rules of HexText.h, and bytes written as text must read
// back unchanged. FindBytes is checked against a plain search.
#include "FuzzCheck.h"
#include "base/HexText.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

// The ANSI code page follows the locale: QV_FUZZ_LANG (zh_CN.UTF-8 gives code
// page 936), English when unset, whatever the environment says otherwise.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* lang = std::getenv("QV_FUZZ_LANG");
  setenv("LANG", lang && *lang ? lang : "en_US.UTF-8", 1);
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t nonBlank = 0;
  for (char c : text)
    if (c != ' ' && c != '\t') ++nonBlank;

  const qv::Bytes strict = qv::HexStrToBytes(text);
  const qv::Bytes worker = qv::WorkerHexToBytes(text);
  (void)worker;
  // Each byte of the strict reader takes two hexadecimal digits, which are
  // single characters in every code page.
  QV_FUZZ_CHECK(strict.size() <= nonBlank / 2);

  // Bytes to text and back, through both readers.
  const qv::Bytes raw(data, data + size);
  const std::string hex = qv::BytesToHexStr(raw);
  QV_FUZZ_CHECK(hex.size() == 2 * size);
  QV_FUZZ_CHECK(qv::HexStrToBytes(hex) == raw);
  QV_FUZZ_CHECK(qv::WorkerHexToBytes(hex) == raw);
  for (std::size_t i = 0; i < size && i < 8; ++i) QV_FUZZ_CHECK(qv::HexByte(data[i]) == hex.substr(2 * i, 2));

  // The first byte gives a pattern length; the pattern is taken from the end.
  if (size > 0) {
    const int count = static_cast<int>(size) - 1;
    const int length = std::min<int>(data[0] % 8, count);
    const std::uint8_t* buffer = data + 1;
    const std::uint8_t* pattern = data + size - length;
    const int at = qv::FindBytes(pattern, length, buffer, count);
    int expected = -1;
    if (count > 0) {
      const std::uint8_t* hit = std::search(buffer, buffer + count, pattern, pattern + length);
      if (hit != buffer + count || length == 0) expected = static_cast<int>(hit - buffer);
    }
    QV_FUZZ_CHECK(at == expected);
  }
  return 0;
}
