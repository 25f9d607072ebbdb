// A small strict JSON reader for checking qvctl's --json documents: one
// document, nothing after it. Numbers are integers (qvctl prints no others).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qvctltest {

struct JsonValue {
  // A member of an object (a pair of a type that is not complete here would
  // ask std::pair about JsonValue too early for Clang's standard library use).
  struct Member;
  enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
  bool b = false;
  std::int64_t n = 0;
  std::string s;
  std::vector<JsonValue> a;
  std::vector<Member> o;

  bool IsNull() const { return kind == Kind::Null; }
  bool Has(std::string_view key) const;
  // Member of an object; throws std::out_of_range when absent.
  const JsonValue& operator[](std::string_view key) const;
  const JsonValue& operator[](std::size_t i) const { return a.at(i); }
  std::vector<std::string> Keys() const;
};

struct JsonValue::Member {
  std::string first;
  JsonValue second;
};

// Throws std::runtime_error with the position for text that is not exactly
// one JSON document.
JsonValue ParseJson(std::string_view text);

}  // namespace qvctltest
