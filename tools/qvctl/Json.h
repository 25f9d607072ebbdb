// A JSON value built in memory and written as one document: objects keep
// their keys in the order they were set, so the output is stable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::ctl {

class TJson {
 public:
  enum class Kind { Null, Bool, Number, String, Array, Object };

  TJson() = default;  // null
  TJson(bool b) : m_Kind(Kind::Bool), m_bValue(b) {}
  TJson(int n) : m_Kind(Kind::Number), m_iValue(n) {}
  TJson(std::int64_t n) : m_Kind(Kind::Number), m_iValue(n) {}
  TJson(std::size_t n) : m_Kind(Kind::Number), m_iValue(static_cast<std::int64_t>(n)) {}
  TJson(const char* s) : m_Kind(Kind::String), m_strValue(s) {}
  TJson(std::string s) : m_Kind(Kind::String), m_strValue(std::move(s)) {}
  TJson(std::string_view s) : m_Kind(Kind::String), m_strValue(s) {}

  static TJson Array() { return TJson(Kind::Array); }
  static TJson Object() { return TJson(Kind::Object); }

  // Object: sets a key (replacing an earlier value of the same key).
  TJson& Set(std::string_view key, TJson value);
  // Array: appends; returns the element.
  TJson& Push(TJson value);
  bool Empty() const { return m_Items.empty(); }

  // Two-space indentation, one member or element per line, a final newline.
  std::string Dump() const;

 private:
  explicit TJson(Kind kind) : m_Kind(kind) {}
  void DumpTo(std::string& out, int depth) const;

  Kind m_Kind = Kind::Null;
  bool m_bValue = false;
  std::int64_t m_iValue = 0;
  std::string m_strValue;
  std::vector<std::pair<std::string, TJson>> m_Items;  // arrays leave the keys empty
};

// A JSON string literal (quotes included); invalid UTF-8 becomes U+FFFD.
std::string JsonQuote(std::string_view text);

}  // namespace qv::ctl
