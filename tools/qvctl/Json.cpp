#include "Json.h"

#include "Locale.h"

#include <cstdio>

namespace qv::ctl {

TJson& TJson::Set(std::string_view key, TJson value) {
  for (auto& [k, v] : m_Items) {
    if (k == key) {
      v = std::move(value);
      return v;
    }
  }
  m_Items.emplace_back(std::string(key), std::move(value));
  return m_Items.back().second;
}

TJson& TJson::Push(TJson value) {
  m_Items.emplace_back(std::string(), std::move(value));
  return m_Items.back().second;
}

std::string TJson::Dump() const {
  std::string out;
  DumpTo(out, 0);
  return out + "\n";
}

void TJson::DumpTo(std::string& out, int depth) const {
  switch (m_Kind) {
    case Kind::Null: out += "null"; return;
    case Kind::Bool: out += m_bValue ? "true" : "false"; return;
    case Kind::Number: out += std::to_string(m_iValue); return;
    case Kind::String: out += JsonQuote(m_strValue); return;
    case Kind::Array:
    case Kind::Object: break;
  }
  const bool object = m_Kind == Kind::Object;
  if (m_Items.empty()) {
    out += object ? "{}" : "[]";
    return;
  }
  out += object ? "{\n" : "[\n";
  const std::string indent(static_cast<std::size_t>(depth + 1) * 2, ' ');
  for (std::size_t i = 0; i < m_Items.size(); ++i) {
    out += indent;
    if (object) out += JsonQuote(m_Items[i].first) + ": ";
    m_Items[i].second.DumpTo(out, depth + 1);
    out += i + 1 < m_Items.size() ? ",\n" : "\n";
  }
  out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + (object ? "}" : "]");
}

std::string JsonQuote(std::string_view text) {
  const std::string clean = SanitizeUtf8(text);
  std::string out = "\"";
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
