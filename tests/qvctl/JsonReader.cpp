/*
 * Parses JSON text by recursive descent into a tree of JsonValue, and looks up members of the
 * result. One cursor into the text is shared by all the parsing steps: each consumes what it
 * recognises and leaves the cursor just behind it, while nested arrays and objects recurse through
 * Value(). A syntax error throws with the cursor's offset, so no partial tree is returned.
 */
#include "JsonReader.h"

namespace qvctltest {

namespace {

class Reader {
 public:
  explicit Reader(std::string_view t) : m_t(t) {}
  JsonValue Document() {
    JsonValue v = Value();
    Blanks();
    if (m_i != m_t.size()) Fail("text after the document");
    return v;
  }

 private:
  [[noreturn]] void Fail(const std::string& why) {
    throw std::runtime_error("JSON at " + std::to_string(m_i) + ": " + why);
  }
  void Blanks() {
    while (m_i < m_t.size() && (m_t[m_i] == ' ' || m_t[m_i] == '\n' || m_t[m_i] == '\r' || m_t[m_i] == '\t')) ++m_i;
  }
  // Skips blanks even when it returns false; only the cursor's place before the next token
  // changes.
  bool Take(char c) {
    Blanks();
    if (m_i < m_t.size() && m_t[m_i] == c) {
      ++m_i;
      return true;
    }
    return false;
  }
  void Expect(char c) {
    if (!Take(c)) Fail(std::string("expected '") + c + "'");
  }
  bool Word(std::string_view w) {
    if (m_t.substr(m_i, w.size()) != w) return false;
    m_i += w.size();
    return true;
  }
  std::string String() {
    Expect('"');
    std::string out;
    while (m_i < m_t.size() && m_t[m_i] != '"') {
      char c = m_t[m_i++];
      // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and be
      // refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) Fail("control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (m_i >= m_t.size()) Fail("cut escape");
      c = m_t[m_i++];
      switch (c) {
        case '"': case '\\': case '/': out += c; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          if (m_i + 4 > m_t.size()) Fail("cut \\u");
          const unsigned cp = static_cast<unsigned>(std::stoul(std::string(m_t.substr(m_i, 4)), nullptr, 16));
          m_i += 4;
          if (cp < 0x80) out += static_cast<char>(cp);
          else if (cp < 0x800) out += {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
          else
            out += {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (cp & 0x3F))};
          break;
        }
        default: Fail("bad escape");
      }
    }
    if (m_i >= m_t.size()) Fail("unterminated string");
    ++m_i;
    return out;
  }
  JsonValue Value() {
    Blanks();
    JsonValue v;
    if (m_i >= m_t.size()) Fail("missing value");
    const char c = m_t[m_i];
    if (c == '{') {
      ++m_i;
      v.kind = JsonValue::Kind::Object;
      if (Take('}')) return v;
      do {
        Blanks();
        std::string key = String();
        Expect(':');
        // Members keep document order, and a repeated key is stored again rather than replaced.
        v.o.push_back(JsonValue::Member{std::move(key), Value()});
      } while (Take(','));
      Expect('}');
    } else if (c == '[') {
      ++m_i;
      v.kind = JsonValue::Kind::Array;
      if (Take(']')) return v;
      do v.a.push_back(Value());
      while (Take(','));
      Expect(']');
    } else if (c == '"') {
      v.kind = JsonValue::Kind::String;
      v.s = String();
    } else if (Word("true") || Word("false")) {
      v.kind = JsonValue::Kind::Bool;
      // Word() has already moved past the literal, so its last two letters decide: "ue" is true,
      // "se" is false.
      v.b = m_t[m_i - 1] == 'e' && m_t[m_i - 2] == 'u';
    } else if (Word("null")) {
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      // Takes integer digits only: for 1.5 it stops after 1, and the caller then fails on the
      // point.
      std::size_t end = m_i + 1;
      while (end < m_t.size() && m_t[end] >= '0' && m_t[end] <= '9') ++end;
      v.kind = JsonValue::Kind::Number;
      v.n = std::stoll(std::string(m_t.substr(m_i, end - m_i)));
      m_i = end;
    } else {
      Fail("unexpected character");
    }
    return v;
  }

  std::string_view m_t;
  std::size_t m_i = 0;
};

}  // namespace

bool JsonValue::Has(std::string_view key) const {
  for (const auto& [k, v] : o)
    if (k == key) return true;
  return false;
}

const JsonValue& JsonValue::operator[](std::string_view key) const {
  // With a repeated key the first one wins.
  for (const auto& [k, v] : o)
    if (k == key) return v;
  throw std::out_of_range("no key " + std::string(key));
}

std::vector<std::string> JsonValue::Keys() const {
  std::vector<std::string> keys;
  for (const auto& [k, v] : o) keys.push_back(k);
  return keys;
}

// The tree holds its own string copies, so it may outlive the text.
JsonValue ParseJson(std::string_view text) { return Reader(text).Document(); }

}  // namespace qvctltest
