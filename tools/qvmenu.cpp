// qvmenu: loads a menu file the way the program does at start-up and prints
// the model as JSON, looks up value titles, and packs and unpacks the menu
// image that printers keep.
//
//   qvmenu FILE                              the model as JSON
//   qvmenu FILE --title PAGE POSITION VALUE  the title of a value
//   qvmenu pack MENU -o IMAGE                menu file -> image
//   qvmenu unpack IMAGE -o MENU              image -> menu file
//   qvmenu --help | --version
#include "base/FileUtil.h"
#include "GlobalStrings.h"
#include "Json.h"
#include "MenuImage.h"
#include "MenuModel.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using namespace qv;

namespace {

// Collects the fault texts in the order they are reported, for the "faults" list of the JSON; the
// first argument is dropped.
class CollectFaults : public IRuleFaultReporter {
 public:
  void ReportRuleFault(const std::string&, const std::string& text) override { faults.push_back(text); }
  std::vector<std::string> faults;
};

std::string JsonString(std::string_view s) { return ctl::JsonQuote(s); }

const char* JsonBool(bool b) { return b ? "true" : "false"; }

// The indent is that of the closing brace; the opening brace goes wherever the caller has got to
// on its line.
std::string ItemJson(const MenuItem& it, const std::string& indent) {
  std::ostringstream o;
  // Precondition: the item has a Rule, and its RuleTitle is at least as long as its RuleValue,
  // since one index runs through both lists.
  const auto& rv = *it.Rule;
  // Built once as text because both lists appear twice in the object: inside "Rule" and as keys of
  // their own.
  std::string values = "[", titles = "[";
  for (std::size_t i = 0; i < rv.RuleValue.size(); ++i) {
    if (i) {
      values += ", ";
      titles += ", ";
    }
    values += std::to_string(rv.RuleValue[i]);
    titles += JsonString(rv.RuleTitle[i]);
  }
  values += "]";
  titles += "]";
  std::string in = indent + "  ";
  o << "{\n"
    << in << "\"TaskIndex\": " << it.TaskIndex << ",\n"
    << in << "\"Name\": " << JsonString(it.Name) << ",\n"
    << in << "\"GetInstruction\": " << JsonString(it.GetInstruction) << ",\n"
    << in << "\"SetInstruction\": " << JsonString(it.SetInstruction) << ",\n"
    << in << "\"Icon\": " << JsonString(it.Icon) << ",\n"
    << in << "\"nParameterByte\": " << it.nParameterByte << ",\n"
    << in << "\"RuleType\": " << JsonString(it.RuleType) << ",\n"
    << in << "\"RuleString\": " << JsonString(it.RuleString) << ",\n"
    << in << "\"Title\": " << JsonString(it.Title) << ",\n"
    << in << "\"Note\": " << JsonString(it.Note) << ",\n"
    << in << "\"ValueDefault\": " << it.ValueDefault << ",\n"
    << in << "\"MinusType\": " << it.MinusType << ",\n"
    << in << "\"ValueCurrent\": " << it.ValueCurrent << ",\n"
    << in << "\"nRuleValueCount\": " << it.nRuleValueCount << ",\n"
    << in << "\"Rule\": {\"RuleValue\": " << values << ", \"RuleTitle\": " << titles << "},\n"
    << in << "\"RuleValue\": " << values << ",\n"
    << in << "\"RuleTitle\": " << titles << ",\n"
    << in << "\"iSubGroup\": " << it.iSubGroup << "\n"
    << indent << "}";
  return o.str();
}

std::string ModelJson(const MenuModel& model, const std::vector<std::string>& faults) {
  const MenuHeader& g = model.GlobalInfos();
  std::ostringstream o;
  // Indexed by the global Language, so the order must match its numbering and the value must lie
  // from 0 to 2.
  const char* lang[] = {"CN", "CHT", "EN"};
  o << "{\n  \"language\": " << JsonString(lang[g_GlobalString.Language]) << ",\n";
  // "Section" is written as an empty list whatever nSectionCount holds, and the bytes of
  // ReturnPrefix go out as hex text.
  o << "  \"globals\": {\n"
    << "    \"MenuVersion\": " << g.MenuVersion << ",\n"
    << "    \"PrinterName\": " << JsonString(g.PrinterName) << ",\n"
    << "    \"nSectionCount\": " << g.nSectionCount << ",\n"
    << "    \"Section\": [],\n"
    << "    \"InstructionTail\": " << JsonString(g.InstructionTail) << ",\n"
    << "    \"EnterInstruction\": " << JsonString(g.EnterInstruction) << ",\n"
    << "    \"SaveInstruction\": " << JsonString(g.SaveInstruction) << ",\n"
    << "    \"InstructionGetValueClass\": " << JsonString(g.InstructionGetValueClass) << ",\n"
    << "    \"AffirmReadDisable\": " << JsonBool(g.AffirmReadDisable) << ",\n"
    << "    \"ReadOnLastFail\": " << g.ReadOnLastFail << ",\n"
    << "    \"TimeOutItem\": " << g.TimeOutItem << ",\n"
    << "    \"TimeOutPage\": " << g.TimeOutPage << ",\n"
    << "    \"ReturnPrefix\": " << JsonString(BytesToHexStr(g.ReturnPrefix)) << ",\n"
    << "    \"WriteReadDelay\": " << g.WriteReadDelay << ",\n"
    << "    \"ReadMenuDelay\": " << g.ReadMenuDelay << ",\n"
    << "    \"SleepBeforeRead\": " << g.SleepBeforeRead << ",\n"
    << "    \"ClearBeforeReadMenu\": " << JsonBool(g.ClearBeforeReadMenu) << ",\n"
    << "    \"MultiReadRetry\": " << JsonBool(g.MultiReadRetry) << ",\n"
    << "    \"MinusEnable\": " << JsonBool(g.MinusEnable) << "\n"
    << "  },\n";
  o << "  \"index\": {\n";
  const int indexItems[] = {0, 99, 100};
  // The 3 here and the 2 in the comma test follow the length of indexItems; change them together
  // or the JSON loses an entry or gets a misplaced comma.
  for (int k = 0; k < 3; ++k) {
    MenuItem it;
    model.GetIndexItem(static_cast<std::uint8_t>(indexItems[k]), it);
    o << "    \"" << indexItems[k] << "\": " << ItemJson(it, "    ") << (k < 2 ? ",\n" : "\n");
  }
  o << "  },\n  \"pages\": {\n";
  const int pages[] = {0, 100, 99, 128, 129, 191};
  // The same tie holds for 6 and 5 with the pages list, whose order is the order of the output.
  for (int k = 0; k < 6; ++k) {
    auto page = static_cast<std::uint8_t>(pages[k]);
    o << "    \"" << pages[k] << "\": [";
    std::int32_t n = model.GetItemLength(page);
    for (std::int32_t i = 0; i < n; ++i) {
      MenuItem it;
      model.GetItem(page, i, it);
      o << (i ? ",\n      " : "\n      ") << ItemJson(it, "      ");
    }
    // A page without items closes on the same line, as "[]".
    o << (n ? "\n    ]" : "]") << (k < 5 ? ",\n" : "\n");
  }
  o << "  },\n  \"faults\": [";
  // Written last and read through a reference, so faults reported while the items above were
  // fetched are included.
  for (std::size_t i = 0; i < faults.size(); ++i) o << (i ? ", " : "") << JsonString(faults[i]);
  o << "]\n}\n";
  return o.str();
}

// Integer argument as the program's command line reads numbers; nullopt
// when it is none.
std::optional<std::int32_t> IntArg(const char* s) {
  char* end = nullptr;
  long long v = std::strtoll(s, &end, 10);
  // An empty string leaves *end at the terminator just as a good number does, hence the test of
  // *s; *end catches trailing text such as "12x". A number too large even for long long is clamped
  // by strtoll to its limit, which the range test refuses.
  if (!*s || *end || v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

constexpr char kUsage[] =
    "Usage: qvmenu FILE\n"
    "       qvmenu FILE --title PAGE POSITION VALUE\n"
    "       qvmenu pack MENU -o IMAGE\n"
    "       qvmenu unpack IMAGE -o MENU\n"
    "       qvmenu --help | --version\n";

// Printed straight after kUsage, hence the empty first line.
constexpr char kHelp[] =
    "\n"
    "Loads a Quorvant printer menu file as qvsettings loads it and prints the\n"
    "model as JSON (language, globals, index, pages, faults); a missing file is\n"
    "an empty model.\n"
    "  --title PAGE POSITION VALUE   the title qvsettings shows for a value\n"
    "  pack MENU -o IMAGE            write the compressed menu image a printer keeps\n"
    "  unpack IMAGE -o MENU          the menu file of such an image\n"
    "  --help, -h                    this text\n"
    "  --version                     the version\n"
    "Exit status: 0 on success, 1 when a file cannot be loaded, read or written,\n"
    "2 for a wrong command line. More in: man qvmenu\n";

// Returns the exit status for a wrong command line, so that main can return the call itself.
int Usage() {
  std::cerr << kUsage;
  return 2;
}

// The output is written once the conversion has succeeded, so an unreadable input or a bad image
// leaves an existing output file as it was.
int PackOrUnpack(bool pack, const std::string& in, const std::string& out) {
  auto data = ReadWholeFile(in);
  if (!data) {
    std::cerr << "qvmenu: cannot read " << in << "\n";
    return 1;
  }
  std::string result;
  if (pack) {
    Bytes image = PackMenuImage(*data);
    // The string serves as a byte buffer here; assigning by iterators keeps any zero bytes of the
    // image.
    result.assign(image.begin(), image.end());
  } else {
    std::string why;
    auto menu = UnpackMenuImage(reinterpret_cast<const std::uint8_t*>(data->data()), data->size(), &why);
    if (!menu) {
      std::cerr << "qvmenu: " << in << ": " << why << "\n";
      return 1;
    }
    result = std::move(*menu);
  }
  if (!WriteFileAtomically(out, result)) {
    std::cerr << "qvmenu: cannot write " << out << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // Runs before the arguments are looked at, so if it throws, even --help ends with status 1.
    LoadGlobalStrings("RESSTRING");
    std::vector<std::string> args(argv + 1, argv + argc);
    // Help and version count only as the sole argument; with anything after them they fall through
    // to the checks below.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
      std::cout << kUsage << kHelp;
      return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
      std::cout << "qvmenu " QV_VERSION "\nLicense: Apache-2.0\n";
      return 0;
    }
    // The form must match exactly: "pack" alone is taken as the name of a menu file, and "pack
    // MENU" without -o gets the usage text.
    if (args.size() == 4 && (args[0] == "pack" || args[0] == "unpack") && args[2] == "-o")
      return PackOrUnpack(args[0] == "pack", args[1], args[3]);
    bool title = args.size() == 5 && args[1] == "--title";
    if (args.size() != 1 && !title) return Usage();

    // Declared before the model so that it is destroyed after it, and registered before loading so
    // that faults found during the load are kept.
    CollectFaults faults;
    MenuModel model;
    model.SetFaultReporter(&faults);
    model.LoadAllFromFile(args[0]);

    if (title) {
      auto page = IntArg(args[2].c_str()), pos = IntArg(args[3].c_str()), value = IntArg(args[4].c_str());
      // The page is limited to 0 to 255 because the cast below would turn 256 into page 0;
      // position and value go to the model as given. This is checked after the load, so a failing
      // load is reported first.
      if (!page || !pos || !value || *page < 0 || *page > 255) return Usage();
      std::string t;
      model.GetTitleFromValue(static_cast<std::uint8_t>(*page), *pos, t, *value);
      std::cout << t << "\n";
      return 0;
    }
    std::cout << ModelJson(model, faults.faults);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}
