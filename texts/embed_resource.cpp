// Build-time tool: writes a C++ source file that holds named resources as byte
// arrays, plus the table that qv::FindEmbeddedResource searches.
//
//   embed_resource -o OUTPUT.cpp [--text] NAME=PATH [[--text] NAME=PATH ...]
//
// NAME=PATH embeds the file's bytes unchanged. "--text" before a pair reads
// that file as UTF-8 text (an initial UTF-8 byte-order mark is dropped) and
// embeds it the way Windows tools store INI texts: UTF-16LE with a byte-order
// mark and CR LF line ends (LF, CR LF and a lone CR all become CR LF). A text
// that is not valid UTF-8 is refused with the file name and byte offset, so a
// wrongly saved file fails the build instead of showing garbled texts.
//
// Exit status 0 on success, 1 on any error (message on stderr); the output is
// written beside its final name and renamed, so it is never left half written.
#include "EmbedText.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Resource {
  std::string name;
  std::string path;
  bool text = false;
  std::string bytes;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Names are looked up without regard to ASCII case, so two names that differ
// only in case would hide one another.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool ValidName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name)
    if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

std::string Generate(const std::vector<Resource>& resources, const std::string& command) {
  std::ostringstream o;
  o << "// Generated at build time by " << command << "; do not edit.\n"
    << "#include \"EmbeddedResources.h\"\n\n"
    << "namespace qv::embedded {\nnamespace {\n\n";
  static const char* const kHex = "0123456789ABCDEF";
  for (std::size_t r = 0; r < resources.size(); ++r) {
    const Resource& res = resources[r];
    o << "// " << res.name << " from " << res.path << (res.text ? " (UTF-16LE text)" : "") << "\n"
      << "const unsigned char kData" << r << "[] = {";
    if (res.bytes.empty()) o << "0";
    for (std::size_t i = 0; i < res.bytes.size(); ++i) {
      if (i % 16 == 0) o << "\n   ";
      unsigned char b = static_cast<unsigned char>(res.bytes[i]);
      o << " 0x" << kHex[b >> 4] << kHex[b & 15] << ",";
    }
    o << "\n};\n\n";
  }
  o << "}  // namespace\n\nconst EmbeddedResource kResources[] = {\n";
  for (std::size_t r = 0; r < resources.size(); ++r)
    o << "    {\"" << resources[r].name << "\", kData" << r << ", " << resources[r].bytes.size()
      << "u},\n";
  if (resources.empty()) o << "    {nullptr, nullptr, 0u},\n";
  o << "};\n\nconst std::size_t kResourceCount = " << resources.size() << "u;\n\n"
    << "}  // namespace qv::embedded\n";
  return o.str();
}

int Usage() {
  std::cerr << "usage: embed_resource -o OUTPUT.cpp [--text] NAME=PATH ...\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string output;
  std::vector<Resource> resources;
  bool nextIsText = false;
  try {
    for (int a = 1; a < argc; ++a) {
      std::string arg = argv[a];
      if (arg == "-o") {
        if (++a >= argc) return Usage();
        output = argv[a];
      } else if (arg == "--text") {
        nextIsText = true;
      } else {
        std::size_t eq = arg.find('=');
        if (eq == std::string::npos) return Usage();
        Resource res{arg.substr(0, eq), arg.substr(eq + 1), nextIsText, {}};
        nextIsText = false;
        if (!ValidName(res.name)) throw std::runtime_error("unusable resource name: " + arg);
        for (const Resource& other : resources)
          if (Upper(other.name) == Upper(res.name))
            throw std::runtime_error("resource named twice: " + res.name);
        std::string raw = ReadFile(res.path);
        if (res.text) {
          try {
            res.bytes = qv::Utf8TextToUtf16Crlf(raw);
          } catch (const std::invalid_argument& e) {
            throw std::runtime_error(res.path + ": " + e.what());
          }
        } else {
          res.bytes = std::move(raw);
        }
        resources.push_back(std::move(res));
      }
    }
    if (output.empty() || nextIsText) return Usage();

    const std::string temp = output + ".tmp";
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      out << Generate(resources, "embed_resource");
      if (!out.flush()) throw std::runtime_error("cannot write " + temp);
    }
    if (std::rename(temp.c_str(), output.c_str()) != 0)
      throw std::runtime_error("cannot rename " + temp + " to " + output);
  } catch (const std::exception& e) {
    std::cerr << "embed_resource: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
