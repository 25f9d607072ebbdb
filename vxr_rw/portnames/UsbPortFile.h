// The per-user file that keeps the numbers of the USB port names:
//
//   [USB]
//   USB001=usb://Quorvant/QA-210?serial=VQ0001
//
// An INI text, one line per device URI. Writers take an exclusive flock on
// "<file>.lock", read the file again, add their line and replace the file in
// one piece; readers read without a lock, since the file is only ever
// replaced whole. So programs that start at once never give one number twice
// and never lose a line.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace vxr {

// Numbers have at most nine digits, so that every name written reads back.
constexpr int kHighestUsbPortNumber = 999999999;

// The numbers a file's text gives, by device URI.
class UsbPortNumbers {
 public:
  // Reads "USBnnn=URI" lines (nnn from 1, at most nine digits; other lines
  // are passed over). A device keeps the number of its first line; a number
  // that an earlier line gave to another device stays with that one.
  explicit UsbPortNumbers(std::string_view fileText);

  // The URI's number; 0 when the text gives it none.
  int numberOf(const std::string& uri) const;

  // The number for a new URI: one above the highest in the text (or in
  // `more`, numbers given besides it), or, once the highest number is taken,
  // the lowest free one.
  int next(const std::map<std::string, int>& more = {}) const;

 private:
  std::map<std::string, int> m_numbers;  // URI -> number
  int m_highest = 0;                     // of every line, taken or not
};

// "USB" and the number with at least three digits: 7 -> "USB007".
std::string UsbPortName(int number);

// Where the file is: $QV_USB_PORTS_FILE when set, else
// $XDG_CONFIG_HOME/qvsettings/usb-ports.ini, else
// $HOME/.config/qvsettings/usb-ports.ini.
std::string UsbPortFilePath();

// Gives uri a number in the file at path under the file lock, creating the
// file and the directories above it as needed. The number the file then
// gives the URI (one another program added meanwhile, or the one added
// here), or 0 when the file cannot be kept.
int AddToUsbPortFile(const std::string& path, const std::string& uri);

}  // namespace vxr
