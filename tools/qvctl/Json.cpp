/*
 * Builds a tree of JSON values and writes it as indented text. Set and Push store children in one
 * vector of key and node pairs, and Dump walks it through DumpTo, which calls itself one level
 * deeper for each child. Keys and texts are escaped only while writing, by JsonQuote.
 */
#include "Json.h"

#include "Locale.h"

#include <cstdio>

namespace qv::ctl {

// The returned reference points into m_items, so adding another child to this node may leave it
// dangling.
JsonNode& JsonNode::Set(std::string_view key, JsonNode value) {
  for (auto& [k, v] : m_items) {
    if (k == key) {
      v = std::move(value);
      return v;
    }
  }
  m_items.emplace_back(std::string(key), std::move(value));
  return m_items.back().second;
}

JsonNode& JsonNode::Push(JsonNode value) {
  m_items.emplace_back(std::string(), std::move(value));
  return m_items.back().second;
}

std::string JsonNode::Dump() const {
  std::string out;
  DumpTo(out, 0);
  return out + "\n";
}

void JsonNode::DumpTo(std::string& out, int depth) const {
  switch (m_kind) {
    case Kind::Null: out += "null"; return;
    case Kind::Bool: out += m_bool ? "true" : "false"; return;
    case Kind::Number: out += std::to_string(m_integer); return;
    case Kind::String: out += JsonQuote(m_text); return;
    case Kind::Array:
    case Kind::Object: break;
  }
  const bool object = m_kind == Kind::Object;
  if (m_items.empty()) {
    out += object ? "{}" : "[]";
    return;
  }
  out += object ? "{\n" : "[\n";
  // Children sit one level deeper than the brackets: at depth 1 they get 4 blanks and the closing
  // bracket 2.
  const std::string indent(static_cast<std::size_t>(depth + 1) * 2, ' ');
  for (std::size_t i = 0; i < m_items.size(); ++i) {
    out += indent;
    if (object) out += JsonQuote(m_items[i].first) + ": ";
    m_items[i].second.DumpTo(out, depth + 1);
    out += i + 1 < m_items.size() ? ",\n" : "\n";
  }
  out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + (object ? "}" : "]");
}

std::string JsonQuote(std::string_view text) {
  const std::string clean = SanitizeUtf8(text);
  std::string out = "\"";
  // Unsigned, because a signed char would make UTF-8 bytes from 0x80 up negative and send them
  // into the branch below 0x20.
  for (unsigned char c : clean) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace qv::ctl
