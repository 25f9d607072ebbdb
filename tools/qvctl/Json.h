// A JSON value built in memory and written as one document: objects keep
// their keys in the order they were set, so the output is stable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::ctl {

class JsonNode {
 public:
  enum class Kind { Null, Bool, Number, String, Array, Object };

  JsonNode() = default;  // null
  JsonNode(bool b) : m_kind(Kind::Bool), m_bool(b) {}
  JsonNode(int n) : m_kind(Kind::Number), m_integer(n) {}
  JsonNode(std::int64_t n) : m_kind(Kind::Number), m_integer(n) {}
  JsonNode(std::size_t n) : m_kind(Kind::Number), m_integer(static_cast<std::int64_t>(n)) {}
  JsonNode(const char* s) : m_kind(Kind::String), m_text(s) {}
  JsonNode(std::string s) : m_kind(Kind::String), m_text(std::move(s)) {}
  JsonNode(std::string_view s) : m_kind(Kind::String), m_text(s) {}

  static JsonNode Array() { return JsonNode(Kind::Array); }
  static JsonNode Object() { return JsonNode(Kind::Object); }

  // Object: sets a key (replacing an earlier value of the same key).
  JsonNode& Set(std::string_view key, JsonNode value);
  // Array: appends; returns the element.
  JsonNode& Push(JsonNode value);
  bool Empty() const { return m_items.empty(); }
  bool IsNull() const { return m_kind == Kind::Null; }

  // Two-space indentation, one member or element per line, a final newline.
  std::string Dump() const;

 private:
  explicit JsonNode(Kind kind) : m_kind(kind) {}
  void DumpTo(std::string& out, int depth) const;

  Kind m_kind = Kind::Null;
  bool m_bool = false;
  std::int64_t m_integer = 0;
  std::string m_text;
  std::vector<std::pair<std::string, JsonNode>> m_items;  // arrays leave the keys empty
};

// A JSON string literal (quotes included); invalid UTF-8 becomes U+FFFD.
std::string JsonQuote(std::string_view text);

}  // namespace qv::ctl
