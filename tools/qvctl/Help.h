// The --help texts of qvctl.
#pragma once

#include <string_view>

namespace qv::ctl {

// Printed for "help" or for --help without a command, and sent to standard error when no command
// is given and --json is absent. PrintText adds nothing to a text, so the closing newline has to
// be part of it. The commands stand in the order of the table in Commands(), and a new one needs a
// line here, a row there and a branch in RunCommand.
inline constexpr std::string_view kGeneralHelp =
    "Usage: qvctl [--json] COMMAND [ARGS]\n"
    "\n"
    "Reads and changes the settings of Quorvant printers from the command line.\n"
    "PRINTER is the name of a CUPS queue.\n"
    "\n"
    "Commands:\n"
    "  list                          the queues whose driver has a settings menu here\n"
    "  show PRINTER... [--page P]    every item of the pages with its current value\n"
    "  get PRINTER ITEM...           the current value of the items named\n"
    "  get PRINTER... -- ITEM...     the same on several printers\n"
    "  set PRINTER ITEM=VALUE...     writes values and confirms them by reading back\n"
    "  backup PRINTER -o FILE        saves every page's values as a settings profile\n"
    "  restore PRINTER... FILE       sets what differs from the profile on each printer\n"
    "  diff PRINTER... FILE          compares each printer with the profile\n"
    "\n"
    "Options for every command:\n"
    "  --json      one JSON document on standard output (keys listed in the README)\n"
    "  --help      help on the command\n"
    "  --version   the version of qvctl\n"
    "\n"
    "show, get, restore and diff work on several printers at once and print what\n"
    "concerns each in the order the printers were named. --jobs N works on at most\n"
    "N at once (default: every printer named, at most 64; --jobs 1: one after the\n"
    "other). Queues that lead to one printer are never worked on at once; a queue\n"
    "named twice is worked on once.\n"
    "\n"
    "Exit status: 0 success, 1 error, 2 bad usage (also an unknown item or value),\n"
    "3 differences found (diff) or a value not confirmed by reading it back (set,\n"
    "restore). Messages go to standard error, data to standard output.\n"
    "\n"
    "Run 'qvctl COMMAND --help' for the details of a command.\n";

// The parser reads only the option set in Commands(), not this text, so an option has to be
// entered in both places. For list the set holds just --all, because CommandTakes lets --json and
// --help through for every command; "list --jobs 2" ends as an unknown option.
inline constexpr std::string_view kListHelp =
    "Usage: qvctl list [--all] [--json]\n"
    "\n"
    "Lists the CUPS queues whose driver has a settings menu on this computer: the\n"
    "queue, the model, the port, whether the queue is online, and whether the\n"
    "printer is reachable over USB (only then can its values be read).\n"
    "\n"
    "  --all    also the queues without a menu here\n";

// The page numbers also stand in PageNamed's usage message and have to agree with KnownPages(),
// which decides what is accepted. A number outside that list is refused before any printer is
// read, but a known page that one printer's menu lacks is found only after that printer is opened,
// and among several it ends that printer alone. The 'PRINTER: error: ...' line comes from
// ReportReading, so it appears only when more than one printer is named.
inline constexpr std::string_view kShowHelp =
    "Usage: qvctl show PRINTER... [--page 100|0|99|128|129|191|all] [--jobs N] [--json]\n"
    "\n"
    "Reads the printer and prints every item of the pages (all pages when --page\n"
    "is not given): page, index, key, title and value title in your language, and\n"
    "the value code. Page 100 holds the basic settings, 0 the advanced ones, 99\n"
    "maintenance; 128, 129 and 191 are the setting groups. The printer must be on\n"
    "a USB port.\n"
    "\n"
    "Several printers are read at once and printed one after the other in the\n"
    "order named, each under its name (a printer that cannot be read as\n"
    "'PRINTER: error: ...'); with --json as one document of \"printers\" and a\n"
    "\"summary\".\n"
    "\n"
    "  --jobs N   read at most N printers at once (default: all, at most 64)\n";

// The two usage lines mirror NamedIn. Without "--" the first word alone is the printer: "get A B"
// reads item B of printer A. With "get A B -- X" the parser records 2, so A and B are printers and
// X is the item. Options go before "--" because ParseArgs takes everything behind it as a word,
// and there "--json" would be looked up as an item.
inline constexpr std::string_view kGetHelp =
    "Usage: qvctl get PRINTER ITEM... [--json]\n"
    "       qvctl get [--jobs N] [--json] PRINTER... -- ITEM...\n"
    "\n"
    "Reads the printer and prints the current value of each item named. Several\n"
    "printers are named before \"--\" and the items after it (options go before\n"
    "it); they are read at once and printed as by 'qvctl show'.\n"
    "\n"
    "ITEM is the item's key (as 'qvctl show' prints it, the same in every\n"
    "language), its name, or its title in your language, without regard to case.\n"
    "Where a name fits items of several pages, write PAGE:ITEM, e.g. 191:78.\n"
    "\n"
    "  --jobs N   read at most N printers at once (default: all, at most 64)\n";

// An ITEM=VALUE argument reaches the command whole, as a positional word, since SplitOption cuts
// only arguments that begin with "--". The table gives set no --jobs, in line with the single
// PRINTER of the usage line, and it is the one command that takes --port. Exit status 3 here is
// kExitDiffers, the same number diff uses for a difference, so its meaning depends on the command.
inline constexpr std::string_view kSetHelp =
    "Usage: qvctl set PRINTER ITEM=VALUE... [--dry-run] [--port NAME] [--update-queue] [--json]\n"
    "\n"
    "Writes the values. ITEM as for 'qvctl get'; VALUE is the value's title (whole\n"
    "or up to its bracket, without regard to case) or its value code (\"#N\" is\n"
    "always the code). An item of pins takes the titles of its entries joined by\n"
    "\"+\", or the sum of their codes. An unknown item or a value the item does not\n"
    "list is refused with the list of what is allowed, and nothing is sent.\n"
    "\n"
    "On a USB printer the current values are read first: a value the printer\n"
    "already holds is not written again (its memory wears with each write) and is\n"
    "reported as skipped. The items of one page go in one command; the values are\n"
    "then read back, and a value the printer does not report as written is 'not\n"
    "confirmed' (exit status 3). A printer on another port gets the command as a\n"
    "RAW job through CUPS, or written to the port named by --port: nothing can be\n"
    "read back there, so the values are sent without comparing and reported as\n"
    "not confirmed (exit status 3).\n"
    "\n"
    "  --dry-run    reads the printer and prints the bytes it would send; writes\n"
    "               nothing\n"
    "  --port NAME  write to this port instead (LPT1, COM1, a device or file path)\n";

// "-o" is matched as --output, so the two spellings share one value and cannot be combined. "-o -"
// works because StoreOption takes the next argument as the value whatever it looks like; a "-"
// that does not follow such an option would be a positional word. The inline form exists only for
// the long name: "--output=FILE".
inline constexpr std::string_view kBackupHelp =
    "Usage: qvctl backup PRINTER -o FILE [--json]\n"
    "\n"
    "Reads every page of the printer and saves the values as a settings profile:\n"
    "UTF-8 text with the model, a hash of the menu it was read with, when and from\n"
    "which printer, and per item its key and value code with the titles as\n"
    "comments. The file is written beside its final name and renamed, so it is\n"
    "either complete or not there. FILE \"-\" writes the profile to standard output.\n"
    "\n"
    "With --json, standard output holds one JSON document and nothing else: the\n"
    "file, the number of values saved and the items the printer did not report.\n"
    "With \"-o -\" the profile goes into that document, as the text of its member\n"
    "\"profile\", instead of being printed on its own.\n"
    "\n"
    "  -o, --output FILE   the profile to write\n";

// ParseArgs keeps the printers and FILE in one list in the order typed, so by this usage the
// profile is the last word. The switches may stand anywhere after the command name and before a
// "--", but take no value: "--force=yes" is refused. The statuses named are kExitOk, kExitError
// and kExitDiffers; a command line that cannot be run gives kExitUsage, as the general help says.
inline constexpr std::string_view kRestoreHelp =
    "Usage: qvctl restore PRINTER... FILE [--dry-run] [--force] [--jobs N] [--json]\n"
    "\n"
    "Reads each printer and sets only the items whose value differs from the\n"
    "profile, in one command per page, then reads them back and reports each item.\n"
    "A profile of another model is refused unless --force; items the printer's menu\n"
    "lacks and values its rules do not list are named and not sent. The printers\n"
    "are restored at once, and reported in the order named: their items, a line\n"
    "per printer and a summary. A printer that fails does not stop the others.\n"
    "\n"
    "Exit status: 0 when every printer holds the profile's values, 1 when a printer\n"
    "could not be restored, 3 when a value was not confirmed or an item could not\n"
    "be restored.\n"
    "\n"
    "  --dry-run   reads the printers and prints the bytes it would send\n"
    "  --force     use a profile of another model\n"
    "  --jobs N    restore at most N printers at once (default: all, at most 64;\n"
    "              1: one after the other)\n";

// Takes --force and --jobs like restore, but "diff --dry-run" is refused as an unknown option,
// there being nothing to write. A script can tell a printer that differs (3) from one that could
// not be compared (1). With --json this holds only if the command printed its own document:
// otherwise RunQvctl turns 0 and 3 into 1.
inline constexpr std::string_view kDiffHelp =
    "Usage: qvctl diff PRINTER... FILE [--force] [--jobs N] [--json]\n"
    "\n"
    "Reads each printer and compares it with the profile: the items whose value\n"
    "differs, items the printer's menu lacks and values its rules do not list.\n"
    "Nothing is written. A profile of another model is refused unless --force.\n"
    "The printers are read at once and reported in the order named.\n"
    "\n"
    "Exit status: 0 when every printer matches, 3 when any differs, 1 when any\n"
    "printer could not be compared.\n"
    "\n"
    "  --force   compare with a profile of another model\n"
    "  --jobs N  read at most N printers at once (default: all, at most 64;\n"
    "            1: one after the other)\n";

}  // namespace qv::ctl
