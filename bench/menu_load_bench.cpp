// Menu-load benchmark: how long our whole menu model load takes (read, decode,
// index, look up every key, expand every rule) next to inih's bare parse of the
// same file. The aim is a model load as fast as the bare parse, and at most
// 1.3 times as long; CI fails above 1.6 times (bench/check_menu_load.sh).
//
// The menu is made here, once per run, into a temporary folder: 2,000 items
// over the six pages, every text in three languages, ENUM, SERIAL and flag
// rules of the lengths real menus have. The same menu is written twice: UTF-8
// with byte-order mark (as our sample menus are) and UTF-16LE with byte-order
// mark (as Windows tools write menus). inih cannot read UTF-16, so both model
// loads are set against inih's parse of the UTF-8 file; the content is the same.

#include "GlobalStrings.h"
#include "MenuModel.h"

#include <benchmark/benchmark.h>
#include <ini.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// The generated menu

struct Tri {
  // Members stand in the order of the language index 0, 1, 2 used by Lang and by the key suffixes
  // in MakeMenuText. The tables fill them by position, so a new order here would put texts under
  // the wrong language.
  const char* cn;
  const char* cht;
  const char* en;
};

// The numbers that SerialRule writes out as one SERIAL rule. The millimetre factor is kept as
// text, so its digits reach the file just as they are typed in the table.
struct Series {
  int min, max, step, displayAdd;
  Tri title;
  const char* mm;  // nullptr: no millimetre suffix
};

// A pattern from which MakeMenuText makes many items. Kind decides which of the last two members
// is used: options for kEnum and kFlags, series for kSerial; the table leaves the other one as {}.
struct Archetype {
  const char* name;
  const char* icon;
  Tri title;
  Tri note;
  enum Kind { kEnum, kSerial, kFlags } kind;
  std::vector<Tri> options;  // kEnum, kFlags: values 0, 1, ... (kFlags: 1, 2, ...)
  Series series;             // kSerial
};

const Tri kOff{"关", "關", "Off"};
const Tri kOn{"开", "開", "On"};

// Built on the first call and kept for the whole run. The list has 22 entries and MakeMenuText
// deals them out in turn, so adding, removing or moving one changes which items the generated menu
// holds, and times from before and after no longer compare.
const std::vector<Archetype>& Archetypes() {
  static const std::vector<Archetype> list = {
      {"LineSpacing", "01_LINE_SPACING", {"行距", "行距", "Line spacing"},
       {"文本行与行之间的距离。", "文字行與行之間的距離。", "Distance from one text line to the next."},
       Archetype::kEnum,
       {{"1/6 英寸 (4.23 mm)", "1/6 英寸 (4.23 mm)", "1/6 inch (4.23 mm)"},
        {"1/8 英寸 (3.18 mm)", "1/8 英寸 (3.18 mm)", "1/8 inch (3.18 mm)"},
        {"7/72 英寸 (2.47 mm)", "7/72 英寸 (2.47 mm)", "7/72 inch (2.47 mm)"}},
       {}},
      {"FormLength", "02_FORM_LENGTH", {"页长", "頁長", "Form length"},
       {"连续纸每页的长度。", "連續紙每頁的長度。", "Length of one page of continuous forms."},
       Archetype::kSerial, {},
       {30, 600, 5, 0, {"/10 英寸", "/10 英寸", "/10 inch"}, "2.54"}},
      {"Emulation", "16_EMULATION", {"仿真", "模擬", "Emulation"},
       {"打印机所使用的指令集。", "印表機所使用的指令集。", "Command set that the printer understands."},
       Archetype::kEnum,
       {{"ESC/P2", "ESC/P2", "ESC/P2"},
        {"IBM Proprinter XL24E", "IBM Proprinter XL24E", "IBM Proprinter XL24E"},
        {"OKI 5530SC", "OKI 5530SC", "OKI 5530SC"},
        {"LQ-1600K 兼容", "LQ-1600K 相容", "LQ-1600K compatible"}},
       {}},
      {"CharacterMode", "17_CHAR_MODE", {"字符模式", "字元模式", "Character mode"},
       {"中文模式打印双字节汉字；英文模式只打印单字节字符。",
        "中文模式列印雙位元組漢字；英文模式只列印單位元組字元。",
        "Chinese mode prints two-byte Chinese characters; English mode prints single-byte "
        "characters only."},
       Archetype::kEnum, {{"中文", "中文", "Chinese"}, {"英文", "英文", "English"}}, {}},
      {"Font", "18_FONT", {"字体", "字型", "Font"},
       {"西文字符的字体。", "西文字元的字型。", "Font of the Latin characters."}, Archetype::kEnum,
       {{"罗马体", "羅馬體", "Roman"},
        {"无衬线体", "無襯線體", "Sans serif"},
        {"Courier", "Courier", "Courier"},
        {"OCR-B", "OCR-B", "OCR-B"},
        {"草稿体", "草稿體", "Draft"}},
       {}},
      {"EnglishPitch", "19_ENG_PITCH", {"英文字距", "英文字距", "English pitch"},
       {"西文字符每英寸的字数。", "西文字元每英寸的字數。", "Characters per inch of Latin text."},
       Archetype::kEnum,
       {{"10 CPI", "10 CPI", "10 CPI"},
        {"12 CPI", "12 CPI", "12 CPI"},
        {"15 CPI", "15 CPI", "15 CPI"},
        {"17.1 CPI", "17.1 CPI", "17.1 CPI"},
        {"20 CPI", "20 CPI", "20 CPI"},
        {"比例间距", "比例間距", "Proportional"}},
       {}},
      {"TopOfForm", "03_TOP_OF_FORM", {"页顶距", "頁頂距", "Top of form"},
       {"从纸张上沿到第一行打印位置的距离。", "從紙張上緣到第一列印位置的距離。",
        "Distance from the top edge of the paper to the first print line."},
       Archetype::kSerial, {},
       {0, 120, 1, 1, {" /180 英寸", " /180 英寸", " /180 inch"}, "0.14"}},
      {"PrintSpeed", "09_PRT_SPEED", {"打印速度", "列印速度", "Print speed"},
       {"低速打印更安静，多联纸打印更均匀。", "低速列印更安靜，多聯紙列印更均勻。",
        "Lower speeds print more quietly and more evenly on multi-part forms."},
       Archetype::kEnum,
       {{"高速", "高速", "High"}, {"标准", "標準", "Normal"}, {"低速", "低速", "Low"}}, {}},
      {"CopyMode", "14_COPY_MODE", {"复写能力", "複寫力度", "Copy mode"},
       {"按纸张联数调整打印力度；自动时打印机自行测量纸厚。",
        "依紙張聯數調整列印力度；自動時印表機自行測量紙厚。",
        "Impact strength for the number of parts of a form; Auto measures the paper thickness."},
       Archetype::kEnum,
       {{"自动", "自動", "Auto"},
        {"1联", "1聯", "1 part"},
        {"2联", "2聯", "2 parts"},
        {"3联", "3聯", "3 parts"},
        {"4联", "4聯", "4 parts"},
        {"5联", "5聯", "5 parts"},
        {"6联", "6聯", "6 parts"},
        {"7联", "7聯", "7 parts"}},
       {}},
      {"LeftMargin", "04_LEFT_MARGIN", {"左边距", "左邊距", "Left margin"},
       {"每行左侧留空的列数。", "每行左側留空的欄數。", "Columns left blank at the start of each line."},
       Archetype::kSerial, {}, {0, 80, 1, 0, {" 列", " 欄", " columns"}, nullptr}},
      {"AutoLF", "13_AUTO_LF", {"自动换行", "自動換行", "Auto LF"},
       {"回车时是否同时换行。", "歸位時是否同時換行。", "Whether a carriage return also feeds one line."},
       Archetype::kEnum,
       {{"关 (仅回车)", "關 (僅歸位)", "Off (CR only)"}, {"开 (回车并换行)", "開 (歸位並換行)", "On (CR + LF)"}},
       {}},
      {"PrintDirection", "10_PRT_DIRECTION", {"打印方向", "列印方向", "Print direction"},
       {"单向打印竖线对齐更好，但速度较慢。", "單向列印直線對齊更好，但速度較慢。",
        "Unidirectional printing aligns vertical lines better but is slower."},
       Archetype::kEnum, {{"双向", "雙向", "Bidirectional"}, {"单向", "單向", "Unidirectional"}}, {}},
      {"Darkness", "21_DARKNESS", {"打印浓度", "列印濃度", "Print density"},
       {"打印头击打力度的微调。", "列印頭擊打力度的微調。", "Fine adjustment of the print head's impact."},
       Archetype::kSerial, {}, {-10, 10, 1, 0, {" 级", " 級", " steps"}, nullptr}},
      {"CodePages", "22_CODE_PAGE", {"可用代码页", "可用代碼頁", "Code pages in use"},
       {"打印机可切换的西文代码页，可多选。", "印表機可切換的西文代碼頁，可多選。",
        "Latin code pages the printer may switch to; any number can be chosen."},
       Archetype::kFlags,
       {{"PC437 (美国)", "PC437 (美國)", "PC437 (USA)"},
        {"PC850 (多语言)", "PC850 (多語言)", "PC850 (Multilingual)"},
        {"PC852 (东欧)", "PC852 (東歐)", "PC852 (Eastern Europe)"},
        {"PC860 (葡萄牙)", "PC860 (葡萄牙)", "PC860 (Portugal)"},
        {"PC863 (加拿大法语)", "PC863 (加拿大法語)", "PC863 (Canadian French)"},
        {"PC865 (北欧)", "PC865 (北歐)", "PC865 (Nordic)"},
        {"PC866 (西里尔)", "PC866 (西里爾)", "PC866 (Cyrillic)"},
        {"PC858 (欧元)", "PC858 (歐元)", "PC858 (Euro)"},
        {"ISO 8859-1", "ISO 8859-1", "ISO 8859-1"},
        {"ISO 8859-15", "ISO 8859-15", "ISO 8859-15"},
        {"Windows-1250", "Windows-1250", "Windows-1250"},
        {"Windows-1252", "Windows-1252", "Windows-1252"}},
       {}},
      {"Interface", "24_INTERFACE", {"接口", "介面", "Interface"},
       {"主机连接所用的接口；自动时打印机接收先到的数据。",
        "主機連線所用的介面；自動時印表機接收先到的資料。",
        "Interface that the host is connected to; Auto takes whichever sends data first."},
       Archetype::kEnum,
       {{"自动", "自動", "Auto"},
        {"并口", "並列埠", "Parallel"},
        {"串口", "序列埠", "Serial"},
        {"USB", "USB", "USB"},
        {"以太网", "乙太網路", "Ethernet"}},
       {}},
      {"BaudRate", "25_BAUD_RATE", {"波特率", "鮑率", "Baud rate"},
       {"串口通讯速度，须与主机一致。", "序列埠通訊速度，須與主機一致。",
        "Speed of the serial interface; must match the host's."},
       Archetype::kEnum,
       {{"1200 bps", "1200 bps", "1200 bps"},
        {"2400 bps", "2400 bps", "2400 bps"},
        {"4800 bps", "4800 bps", "4800 bps"},
        {"9600 bps", "9600 bps", "9600 bps"},
        {"19200 bps", "19200 bps", "19200 bps"},
        {"38400 bps", "38400 bps", "38400 bps"},
        {"57600 bps", "57600 bps", "57600 bps"},
        {"115200 bps", "115200 bps", "115200 bps"}},
       {}},
      {"IdleTimeout", "26_TIMEOUT", {"自动待机时间", "自動待機時間", "Idle time-out"},
       {"无数据多久后进入待机；0 表示不待机。", "無資料多久後進入待機；0 表示不待機。",
        "Time without data before the printer goes idle; 0 never goes idle."},
       Archetype::kSerial, {}, {0, 255, 5, 0, {" 秒", " 秒", " s"}, nullptr}},
      {"PaperSensor", "31_PAPER_SENSOR", {"缺纸检测", "缺紙偵測", "Paper-out sensor"},
       {"缺纸时停止打印并报警。", "缺紙時停止列印並警示。", "Stops printing and raises an alarm when paper runs out."},
       Archetype::kEnum,
       {{"关", "關", "Off"}, {"开 (停止打印)", "開 (停止列印)", "On (stop printing)"},
        {"开 (仅报警)", "開 (僅警示)", "On (alarm only)"}},
       {}},
      {"LineFeedPitch", "05_LF_PITCH", {"进纸行数", "進紙行數", "Feed lines"},
       {"按进纸键一次进纸的行数。", "按進紙鍵一次進紙的行數。", "Lines fed by one press of the feed key."},
       Archetype::kSerial, {}, {0, 3, 1, 1, {" 行", " 行", " line"}, "4.23"}},
      {"ZeroStyle", "27_ZERO", {"零的字形", "零的字形", "Zero style"},
       {"数字零是否带斜线。", "數字零是否帶斜線。", "Whether the digit zero is printed slashed."},
       Archetype::kEnum, {kOff, kOn}, {}},
      {"HeadGap", "32_HEAD_GAP", {"打印头间隙", "列印頭間隙", "Head gap"},
       {"按纸张厚度调整打印头与压板的间隙。", "依紙張厚度調整列印頭與壓板的間隙。",
        "Gap between the print head and the platen for the thickness of the paper."},
       Archetype::kSerial, {}, {1, 40, 1, 0, {" 级", " 級", " steps"}, "0.02"}},
      {"Buzzer", "33_BUZZER", {"蜂鸣器", "蜂鳴器", "Buzzer"},
       {"出错或缺纸时是否鸣响。", "出錯或缺紙時是否鳴響。", "Whether the buzzer sounds on errors and paper-out."},
       Archetype::kEnum, {kOff, {"开 (一次)", "開 (一次)", "On (once)"}, {"开 (持续)", "開 (持續)", "On (until cleared)"}},
       {}},
  };
  return list;
}

// Second sentences of notes, in turn (most notes have none).
const Tri kNoteTails[] = {
    {"关机后重新开机生效。", "關機後重新開機生效。", "Takes effect after the printer is switched off and on."},
    {"", "", ""},
    {"", "", ""},
    {"仅在联机状态下可更改。", "僅在連線狀態下可更改。", "Can be changed only while the printer is online."},
    {"", "", ""},
    {"", "", ""},
    {"", "", ""},
};

// One page of the menu: its heading, the prefix of its item headings, the number of items to make,
// and the code under which CheckModelLoad asks the loaded model for the page.
struct Page {
  const char* section;
  const char* prefix;
  int items;
  std::uint8_t code;
};

// 2,000 items in all.
const Page kPages[] = {
    {"BaseSection", "BaseItem", 700, qv::kPageBase},
    {"AdvanceSection", "AdvanceItem", 500, qv::kPageAdvance},
    {"MaintenanceSection", "MaintenanceItem", 300, qv::kPageMaintenance},
    {"SubGroup01", "SubGroup01Item", 200, qv::kPageCustom1},
    {"SubGroup02", "SubGroup02Item", 200, qv::kPageCustom2},
    {"SubGroup64", "SubGroup64Item", 100, qv::kPageCard},
};

// Index 0 is cn, 1 is cht, and any other value gives en. Loops over languages here run from 0 to
// 2.
const char* Lang(const Tri& t, int lang) { return lang == 0 ? t.cn : lang == 1 ? t.cht : t.en; }

// Joins "value=text" pairs with a backslash and the letter r, two plain characters and not a
// carriage return, so that the whole rule stays on one line of the file. With kOff and kOn,
// firstValue 0 and lang 2 the result is 0=Off\r1=On. The count must not exceed options.size(), as
// the index is not checked.
std::string EnumRule(const std::vector<Tri>& options, std::size_t count, int firstValue, int lang) {
  std::string r;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) r += "\\r";
    r += std::to_string(firstValue + static_cast<int>(i));
    r += '=';
    r += Lang(options[i], lang);
  }
  return r;
}

// Uses the same two-character separator as EnumRule. The English rule of LineFeedPitch becomes
// Min=0\rMax=3\rStep=1\rDisplayAdd=1\rTitle= line\rmmMultiply=4.23; the blank before "line" comes
// from the table. The last part is left out when mm is null, as for LeftMargin.
std::string SerialRule(const Series& s, int lang) {
  std::string r;
  r.append("Min=").append(std::to_string(s.min));
  r.append("\\rMax=").append(std::to_string(s.max));
  r.append("\\rStep=").append(std::to_string(s.step));
  r.append("\\rDisplayAdd=").append(std::to_string(s.displayAdd));
  r.append("\\rTitle=").append(Lang(s.title, lang));
  if (s.mm) r.append("\\rmmMultiply=").append(s.mm);
  return r;
}

// The mask keeps the low four bits, so callers may pass a number that has higher bits set.
char HexDigit(int v) { return "0123456789ABCDEF"[v & 15]; }
// Gives the low eight bits as two digits: HexByte(0x12C) is "2C". The item codes below rely on
// this when they pass the whole serial number for the low byte.
std::string HexByte(int v) { return {HexDigit(v >> 4), HexDigit(v)}; }

// The menu as UTF-8 text with CR LF line ends, without byte-order mark.
std::string MakeMenuText() {
  std::string t;
  // A starting capacity of 1,572,864 bytes, to spare the string repeated regrowth; it is no limit
  // on the text.
  t.reserve(3 << 19);
  // This helper and the three after it append straight to t and end what they write with CR LF.
  // The count of key lines in MakeMenuFiles steps from one CR LF to the next and depends on that.
  auto line = [&t](std::string_view s) { t += s; t += "\r\n"; };
  auto kv = [&t](std::string_view key, std::string_view value) {
    t += key;
    t += '=';
    t += value;
    t += "\r\n";
  };
  static const char* const kTails[] = {".CN", ".CHT", ".EN"};
  // Writes one key for one language, such as Title.EN=Font 2, where extra is the " 2". Passing
  // extra apart from the value saves building a joined string for each title.
  auto kv3 = [&t](std::string_view key, int lang, std::string_view value, std::string_view extra = {}) {
    t += key;
    t += kTails[lang];
    t += '=';
    t += value;
    t += extra;
    t += "\r\n";
  };
  auto tri = [&](const char* key, const Tri& v, std::string_view extra) {
    for (int lang = 0; lang < 3; ++lang) kv3(key, lang, Lang(v, lang), extra);
  };

  line("; Settings menu of a made-up printer with 2,000 items, for the menu-load benchmark.");
  line("");
  line("[GlobalSettings]");
  // CheckModelLoad compares PrinterName and TimeOutPage with the values written here, so a change
  // to either must be made in both places. SectionCount equals the number of entries in kPages.
  for (const char* l : {"MenuVersion=0", "PrinterName=QB-2000", "SectionCount=6",
                        "EnterInstruction=1B 1D 1E 05 01 1B 1D 1F", "SaveInstruction=1B 1D 1E 05 02 1B 1D 1F",
                        "InstructionTail=1B 1D 1F", "GetInstructionClass=1B 1D 1E 05 03",
                        "ReturnPrefix=1B 1D 1E 05 03", "AffirmReadDisable=0", "ReadOnLastFail=1",
                        "TimeOutItem=3000", "TimeOutPage=3500", "WriteReadDelay=0", "ReadMenuDelay=1000",
                        "SleepBeforeRead=30", "ClearBeforeReadMenu=1", "MultiReadRetry=0", "MinusEnable=1",
                        "IconScheme=2"})
    line(l);
  line("");
  line("[BaseItemME]");
  line("Name=BasePage");
  line("Icon=100_SETTINGS");
  tri("Title", {"基本设置", "基本設置", "Basic settings"}, "");
  tri("Note", {"纸张、字体与打印的常用设置。", "紙張、字型與列印的常用設置。", "Everyday settings of paper, fonts and printing."}, "");
  line("");
  // Number 00 is free for this heading because the items below are numbered from 1.
  line("[BaseItem00]");
  line("Name=AdvancePage");
  line("Icon=00_ADVANCE");
  tri("Title", {"高级设置", "進階設置", "Advanced settings"}, "");
  tri("Note", {"接口与字符集设置。", "介面與字元集設置。", "Interface and character set settings."}, "");
  // The base page has more than 98 items, so [BaseItem99] is both its 99th
  // item and the header of the maintenance page.

  const auto& types = Archetypes();
  // Counts items across all pages, from 0 to 1999, and does not start again on a new page.
  // Archetype, round, task index, note tail and instruction code all derive from it, while n
  // numbers the items within one page.
  int serial = 0;
  for (const Page& page : kPages) {
    line("");
    t += '[';
    t += page.section;
    line("]");
    kv("ItemCount", std::to_string(page.items));
    for (int n = 1; n <= page.items; ++n, ++serial) {
      const Archetype& a = types[static_cast<std::size_t>(serial) % types.size()];
      // How many times the 22 archetypes have already been used up. Serial 45 gives 45 % 22 = 1,
      // the FormLength entry, and 45 / 22 = round 2, so the item is named FormLength3 and titled
      // "Form length 3". The first round leaves the title without a number, though its name still
      // ends in 1.
      int round = serial / static_cast<int>(types.size());
      std::string number;
      if (round) number.append(" ").append(std::to_string(round + 1));
      char section[64];
      // The precision .2 pads to at least two digits and cuts nothing off: item 1 of the base page
      // is [BaseItem01], item 700 is [BaseItem700]. The longest heading, [MaintenanceItem300], has
      // 20 characters and fits the buffer well.
      std::snprintf(section, sizeof section, "[%s%.2d]", page.prefix, n);
      line("");
      line(section);
      kv("TaskIndex", std::to_string(serial + 1));
      kv("Name", std::string(a.name).append(std::to_string(round + 1)));
      kv("Icon", a.icon);
      tri("Title", a.title, number);
      // Seven tails against 22 archetypes have no common factor, so the same pairing of note and
      // tail comes back only after 154 items.
      const Tri& tail = kNoteTails[static_cast<std::size_t>(serial) % std::size(kNoteTails)];
      for (int lang = 0; lang < 3; ++lang) {
        std::string note = Lang(a.note, lang);
        // An empty tail adds nothing. English needs a blank between the two sentences; the Chinese
        // texts end in a full-width stop and are joined directly.
        if (*Lang(tail, lang)) note.append(lang == 2 ? " " : "").append(Lang(tail, lang));
        kv3("Note", lang, note);
      }
      // The serial number as two bytes, high byte first, which gives each item a code of its own:
      // serial 300 is 0x12C and becomes "01 2C", the last item, 1999, becomes "07 CF". A menu of
      // more than 65,536 items would repeat codes.
      std::string code = HexByte(serial >> 8);
      code.append(" ").append(HexByte(serial));
      kv("GetInstruction", code);
      kv("SetInstruction", std::string("1B 1D 1E 00 ").append(code));
      // Flags take 3. A series takes 2 when its range does not fit an unsigned byte: FormLength
      // goes up to 600 and Darkness down to -10. IdleTimeout, ending at exactly 255, still takes
      // 1, as do the enumerations.
      int parameterCount = a.kind == Archetype::kFlags ? 3
                           : (a.kind == Archetype::kSerial && (a.series.max > 255 || a.series.min < 0)) ? 2
                                                                                                          : 1;
      kv("ParameterCount", std::to_string(parameterCount));
      // Flag items are written as ENUM too. What sets them apart in the file is the parameter
      // count of 3 and values that start at 1 instead of 0.
      kv("RuleType", a.kind == Archetype::kSerial ? "SERIAL" : "ENUM");
      // Enumerations vary in length from round to round.
      std::size_t options = a.options.size();
      // Odd rounds drop the last option: CopyMode has 8 options in round 0 and 7 in round 1. Lists
      // of two are left whole, so no enumeration falls below the two values that CheckModelLoad
      // asks for. The count is fixed before the language loop, so the three rules of an item have
      // the same length.
      if (a.kind != Archetype::kSerial && options > 2) options -= static_cast<std::size_t>(round) % 2;
      for (int lang = 0; lang < 3; ++lang) {
        std::string rule = a.kind == Archetype::kSerial ? SerialRule(a.series, lang)
                           : EnumRule(a.options, options, a.kind == Archetype::kFlags ? 1 : 0, lang);
        kv3("Rule", lang, rule);
      }
      // A series starts at its lowest value, which is -10 for Darkness; enumerations and flags get
      // 0.
      kv("Default", std::to_string(a.kind == Archetype::kSerial ? a.series.min : 0));
      // Every 50th base item names a subgroup, 14 items in all. Multiples of 150 give 64; the
      // others alternate by n / 50: item 50 gives 1 % 2 + 1 = 2, item 100 gives 2 % 2 + 1 = 1,
      // item 200 gives 1 again. The numbers 1, 2 and 64 are those of the SubGroup sections in
      // kPages.
      if (page.code == qv::kPageBase && n % 50 == 0)
        kv("SubGroup", std::to_string(n % 150 == 0 ? 64 : (n / 50) % 2 + 1));
    }
  }
  return t;
}

// UTF-8 (well-formed, as made above) to UTF-16LE.
std::string ToUtf16Le(const std::string& utf8) {
  std::string out;
  // Twice the input is the upper bound: an ASCII byte becomes two bytes, a three-byte character
  // shrinks to two, and a four-byte one stays at four.
  out.reserve(utf8.size() * 2);
  // Appends one 16-bit unit, low byte first. The value must be below 0x10000; larger code points
  // are split into two units before they come here.
  auto put = [&out](std::uint32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  };
  for (std::size_t i = 0; i < utf8.size();) {
    auto c = static_cast<unsigned char>(utf8[i]);
    // The lead byte tells how many continuation bytes follow. The mask then strips its length
    // bits: 0x3F >> 1 is 0x1F, >> 2 is 0x0F, >> 3 is 0x07. For the bytes E9 A1 B5, extra is 2, the
    // lead byte leaves 9, and the loop makes 0x261 and then 0x9875, written as 75 98. The
    // continuation bytes are read without a check, which is why the input has to be well-formed.
    int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    std::uint32_t cp = extra ? c & (0x3F >> extra) : c;
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += static_cast<std::size_t>(extra) + 1;
    // Code points beyond 16 bits become a surrogate pair, the upper ten bits of the offset first.
    // U+1F600 has the offset 0xF600, which gives D83D and DE00.
    if (cp >= 0x10000) {
      put(0xD800 + ((cp - 0x10000) >> 10));
      put(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      put(cp);
    }
  }
  return out;
}

// Holds the two paths and sizes that the registered benchmarks point into, so the one object in
// Files() must stay where it is until the last run has ended. The byte counts include the
// byte-order marks.
struct MenuFiles {
  std::filesystem::path dir;
  bool keep = false;  // a folder named by --menu_dir stays
  std::string utf8;   // UTF-8 with byte-order mark
  std::string utf16;  // UTF-16LE with byte-order mark
  std::int64_t utf8Bytes = 0;
  std::int64_t utf16Bytes = 0;
  std::int64_t keyLines = 0;

  // Runs as a static's destructor, both on return from main and on std::exit, so a run that stops
  // at a failed check also clears its temporary folder. The error_code form keeps a failed removal
  // from throwing here. An empty dir means that no folder was made.
  ~MenuFiles() {
    std::error_code ec;
    if (!dir.empty() && !keep) std::filesystem::remove_all(dir, ec);
  }
};

void WriteFile(const std::string& path, const std::string& bytes) {
  // Binary mode keeps the bytes as given, which the UTF-16 file depends on.
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file that could not be opened is caught here as well, because the stream is then already in
  // its failed state and the write does nothing.
  if (!f) {
    std::fprintf(stderr, "menu_load_bench: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

MenuFiles& Files() {
  static MenuFiles files;
  return files;
}

// Into a new temporary folder, or into keepDir when one is given.
void MakeMenuFiles(const std::string& keepDir) {
  MenuFiles& m = Files();
  if (keepDir.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv_menu_bench.XXXXXX").string();
    // mkdtemp replaces the six X in place, so the string itself holds the folder's real name
    // afterwards. On failure m.dir is still empty and the destructor removes nothing.
    if (!mkdtemp(pattern.data())) {
      std::perror("menu_load_bench: mkdtemp");
      std::exit(1);
    }
    m.dir = pattern;
  } else {
    // The error code is not looked at: if the folder cannot be made, WriteFile fails on the first
    // file and ends the program with its path. An existing folder is no error, and files of the
    // same names in it are overwritten.
    std::error_code ec;
    std::filesystem::create_directories(keepDir, ec);
    m.dir = keepDir;
    m.keep = true;
  }
  // Both files come from this one text, so they differ in encoding and byte-order mark alone and
  // the two loads do the same work on the same content.
  std::string text = MakeMenuText();
  std::string utf8 = std::string("\xEF\xBB\xBF").append(text);
  std::string utf16 = std::string("\xFF\xFE").append(ToUtf16Le(text));
  m.utf8 = (m.dir / "menu_utf8.Dat").string();
  m.utf16 = (m.dir / "menu_utf16.Dat").string();
  WriteFile(m.utf8, utf8);
  WriteFile(m.utf16, utf16);
  m.utf8Bytes = static_cast<std::int64_t>(utf8.size());
  m.utf16Bytes = static_cast<std::int64_t>(utf16.size());
  // Counts the lines that carry a key, leaving out blanks, the comment and the headings. The text
  // ends in CR LF, so find always succeeds inside the loop and p lands exactly on the end after
  // the last line.
  for (std::size_t p = 0; p < text.size();) {
    std::size_t e = text.find("\r\n", p);
    std::string_view l(text.data() + p, e - p);
    if (!l.empty() && l[0] != ';' && l[0] != '[' && l.find('=') != std::string_view::npos) ++m.keyLines;
    p = e + 2;
  }
}

// ---------------------------------------------------------------------------
// The benchmarks

class SilentReporter : public qv::IRuleFaultReporter {
 public:
  // Drops the texts and keeps the count. CheckModelLoad demands that it stays at 0.
  void ReportRuleFault(const std::string&, const std::string&) override { ++faults; }
  int faults = 0;
};

// Checks once that the model really loads the generated menu, so that a
// broken load cannot pass for a fast one.
void CheckModelLoad(const std::string& path) {
  SilentReporter silent;
  qv::MenuModel model;
  model.SetFaultReporter(&silent);
  model.LoadAllFromFile(path);
  // Once ok is false it stays false, and the && chain stops there, so item.Rule is not followed
  // for an item that has already failed an earlier test. The page sizes are checked against
  // kPages.
  bool ok = silent.faults == 0 && model.GlobalInfos().PrinterName == "QB-2000" &&
            model.GlobalInfos().TimeOutPage == 3500;
  for (const Page& page : kPages) {
    const qv::MenuItems* items = model.PageItems(page.code);
    ok = ok && items && static_cast<int>(items->size()) == page.items;
    // A missing page has already made ok false above; going on avoids following the null pointer
    // and still lets the other pages be looked at.
    if (!items) continue;
    for (const qv::MenuItem& item : *items)
      ok = ok && !item.Title.empty() && !item.Note.empty() && item.nRuleValueCount >= 2 &&
           item.Rule->RuleTitle.size() == item.nRuleValueCount;
  }
  if (!ok) {
    std::fprintf(stderr, "menu_load_bench: the model did not load %s as made (%d rule faults)\n",
                 path.c_str(), silent.faults);
    std::exit(1);
  }
}

// Each iteration loads into a fresh model, so nothing kept from an earlier load can shorten the
// next one. Path and size come as pointers into Files().
void BM_ModelLoad(benchmark::State& state, const std::string* path, const std::int64_t* bytes) {
  SilentReporter silent;
  std::size_t items = 0;
  for (auto _ : state) {
    auto model = std::make_unique<qv::MenuModel>();
    model->SetFaultReporter(&silent);
    model->LoadAllFromFile(*path);
    // The page pointer is used without a test, because CheckModelLoad ends the program before any
    // benchmark runs if the page is missing.
    items = model->PageItems(qv::kPageBase)->size();
    benchmark::DoNotOptimize(model.get());
    // Tearing the model down is not part of the load.
    state.PauseTiming();
    // The model is destroyed here, while the clock is stopped, and not at the end of the scope,
    // which would fall into the measured time.
    model.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * *bytes);
  state.counters["base_items"] = static_cast<double>(items);
}

// The handler inih calls for a name and value. It does as little as possible, so that the time
// measured is the parser's own; returning 1 tells inih that the pair was accepted, while 0 would
// be counted as an error.
int CountKey(void* user, const char*, const char*, const char*) {
  ++*static_cast<std::int64_t*>(user);
  return 1;
}

void BM_InihParse(benchmark::State& state, const std::string* path, const std::int64_t* bytes) {
  std::int64_t keys = 0;
  int result = 0;
  for (auto _ : state) {
    // Set back for each parse, so that handler_calls shows the count of one parse and not the sum
    // over all iterations.
    keys = 0;
    result = ini_parse(path->c_str(), CountKey, &keys);
    benchmark::DoNotOptimize(keys);
  }
  // A negative result means that the file could not be parsed at all. A positive one is the number
  // of the first line with an error and does not stop the benchmark.
  if (result < 0) state.SkipWithError("inih could not open the file");
  state.SetBytesProcessed(state.iterations() * *bytes);
  // Lines over inih's line limit (200 bytes in Debian's build) are read in
  // pieces, so its count of keys differs a little from the file's.
  state.counters["handler_calls"] = static_cast<double>(keys);
}

// The console table, and the real times kept for the ratios printed after it.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  using benchmark::ConsoleReporter::ConsoleReporter;

  // Collects one pair of times per benchmark name, then passes the runs on so that the usual table
  // is still printed. Without a "min" aggregate the last plain run reported for a name is the one
  // kept.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      std::string name = r.run_name.function_name;
      if (!r.run_name.args.empty()) name.append("/").append(r.run_name.args);
      // With repetitions the fastest run stands for the benchmark: on a
      // shared machine the slower ones measure the other work as well.
      if (r.run_type == Run::RT_Aggregate) {
        if (r.aggregate_name != "min") continue;
        // Remembering the name makes the order of reports irrelevant: the minimum overwrites plain
        // runs seen before it, and plain runs that come after it are passed over.
        m_minimums.insert(name);
      } else if (m_minimums.count(name)) {
        continue;
      }
      // The adjusted times are per iteration and in the benchmark's own unit. They are
      // microseconds because main registers all three benchmarks with kMicrosecond.
      m_times[name] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
    }
    ConsoleReporter::ReportRuns(runs);
  }

  struct RunTimes {
    double real;  // microseconds
    double cpu;
  };
  const std::map<std::string, RunTimes>& Times() const { return m_times; }

 private:
  std::map<std::string, RunTimes> m_times;
  std::set<std::string> m_minimums;
};

}  // namespace

int main(int argc, char** argv) {
  // Our flags: --menu_dir=DIR writes the menus into DIR and keeps them (to
  // look at them, or to profile a load of the same file); --fail_above=R
  // ends with status 1 when a model load takes more than R times inih's
  // parse in CPU time, or was not measured (the regression guard).
  std::string menuDir;
  // Zero means that no limit was given; the test at the end of main then leaves the exit status at
  // 0.
  double failAbove = 0;
  // Arguments that are not ours are moved down over those that are, starting after the program
  // name. The library must not see our flags, since main ends with status 1 on any argument it
  // does not recognise.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.substr(0, 11) == "--menu_dir=") {
      menuDir = arg.substr(11);
    } else if (arg.substr(0, 13) == "--fail_above=") {
      const std::string_view ratio = arg.substr(13);
      // from_chars stops at the first character that is not part of a number, so the comparison
      // with the end refuses input such as "1.6x". Writing the last test as !(failAbove > 0)
      // refuses a NaN along with zero and negative ratios.
      const auto [end, ec] = std::from_chars(ratio.data(), ratio.data() + ratio.size(), failAbove);
      if (ec != std::errc() || end != ratio.data() + ratio.size() || !(failAbove > 0)) {
        std::fprintf(stderr, "menu_load_bench: --fail_above takes a ratio above 0\n");
        return 1;
      }
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  qv::LoadGlobalStrings("RESSTRING");
  MakeMenuFiles(menuDir);
  const MenuFiles& m = Files();
  // Both files are checked before anything is timed, and a failed check ends the program.
  CheckModelLoad(m.utf8);
  CheckModelLoad(m.utf16);
  std::printf("Menu of 2,000 items: %s (%lld bytes, UTF-8 with BOM), %s (%lld bytes, UTF-16LE with BOM), "
              "%lld key lines\n",
              m.utf8.c_str(), static_cast<long long>(m.utf8Bytes), m.utf16.c_str(),
              static_cast<long long>(m.utf16Bytes), static_cast<long long>(m.keyLines));

  // Supplies the "min" aggregate that RatioReporter looks for by that name. The name in
  // ComputeStatistics and the one in ReportRuns have to agree, or repeated runs fall back to the
  // last one.
  auto minimum = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
  // Registered at run time because the paths exist only after MakeMenuFiles. The three names are
  // looked up again after the run, so they must match the strings used there.
  benchmark::RegisterBenchmark("BM_ModelLoad/utf8", BM_ModelLoad, &m.utf8, &m.utf8Bytes)
      ->Unit(benchmark::kMicrosecond)
      ->ComputeStatistics("min", minimum);
  benchmark::RegisterBenchmark("BM_ModelLoad/utf16le", BM_ModelLoad, &m.utf16, &m.utf16Bytes)
      ->Unit(benchmark::kMicrosecond)
      ->ComputeStatistics("min", minimum);
  benchmark::RegisterBenchmark("BM_InihParse/utf8", BM_InihParse, &m.utf8, &m.utf8Bytes)
      ->Unit(benchmark::kMicrosecond)
      ->ComputeStatistics("min", minimum);

  // Colour codes are added only when the output goes to a terminal, so that a redirected table
  // stays plain text.
  auto options = benchmark::ConsoleReporter::OO_Tabular;
  if (isatty(STDOUT_FILENO))
    options = static_cast<benchmark::ConsoleReporter::OutputOptions>(options |
                                                                    benchmark::ConsoleReporter::OO_Color);
  RatioReporter reporter(options);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto& t = reporter.Times();
  auto inih = t.find("BM_InihParse/utf8");
  std::printf("\n");
  bool withinLimit = true;
  for (const char* model : {"BM_ModelLoad/utf8", "BM_ModelLoad/utf16le"}) {
    auto it = t.find(model);
    // A benchmark is missing from the times when a filter left it out or when it ended in an
    // error. That counts as outside the limit, so a guard run cannot pass without having measured
    // anything.
    if (it == t.end() || inih == t.end()) {
      std::printf("%s / BM_InihParse/utf8: not run\n", model);
      withinLimit = false;
      continue;
    }
    // With a limit of 1.6 and 1,000 us for inih, a load of 1,700 us fails because it exceeds
    // 1,600. Without a limit failAbove is 0 and the flag turns false here, which has no effect
    // because the final test asks for a limit first.
    if (it->second.cpu > failAbove * inih->second.cpu) withinLimit = false;
    // CPU time is the figure to judge by: on a machine shared with other
    // work the real time also counts the waits for a core.
    std::printf("%-20s / BM_InihParse/utf8: CPU %.0f us / %.0f us = %.2fx, real %.0f us / %.0f us = %.2fx"
                " (aim: 1.0x, at most 1.3x)\n",
                model, it->second.cpu, inih->second.cpu, it->second.cpu / inih->second.cpu, it->second.real,
                inih->second.real, it->second.real / inih->second.real);
  }
  if (failAbove > 0 && !withinLimit) {
    std::printf("A model load took more than %.2fx inih's parse (CPU), or was not measured.\n", failAbove);
    return 1;
  }
  return 0;
}
