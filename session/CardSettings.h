// The card and passbook settings of a printer: top of form for cut sheets,
// the height of an opened passbook page (typed, or measured by the printer),
// the left margin and the copy mode of the card form type. They are read and
// set in fixed records of their own, not through the menu's items.
#pragma once

#include "HexText.h"

#include <cstdint>
#include <optional>

namespace qv {

// Top of form: -19 to 70 (1/60 inch); left margin: 0 to 5 (1/10 inch);
// copy mode: 7 automatic, 0 to 6 one to seven layers.
constexpr int kCardTopOfFormMin = -19;
constexpr int kCardTopOfFormMax = 70;
constexpr int kCardCopyModeAuto = 7;

// What the printer reported; a field is set only when the printer sent all
// of its bytes.
struct CardSettings {
  std::optional<int> topOfForm;
  std::optional<int> leftMargin;
  std::optional<int> copyMode;
  std::optional<int> passbookHeight;  // 1/60 inch, signed 16 bits
};

// What is to be set; a field without a value is left as the printer has it.
struct CardChoices {
  std::optional<int> topOfForm;
  // Millimetres; 1 mm or less sends no height.
  std::optional<double> passbookHeightMm;
  std::optional<int> leftMargin;
  std::optional<int> copyMode;
};

// The value query of the three card settings, and the passbook height with
// them when `withHeight`.
Bytes CardReadRequest(bool withHeight);
// The reply to it, from its first byte: prefix (0-4), record count
// (5), then per item its code, width and value: 4B at 6 (value 8-9, low
// first, sign and magnitude), 0A at 10 (value 12), 0F at 13 (value 15), 4D
// at 16 (value 18-19, low first). Nothing for a reply shorter than 12 bytes.
CardSettings ParseCardReply(const Bytes& reply, bool withHeight);

// The command that makes the printer measure the passbook in it, and the
// query of what it measured; the measured height (1/60 inch, the value of
// 4E, low first) from the reply, nullopt for a reply shorter than 12 bytes.
Bytes CardMeasureCommand();
Bytes CardMeasuredHeightRequest();
std::optional<int> ParseMeasuredHeight(const Bytes& reply);

// The set command: an opening record, one record per chosen setting, a
// closing record.
Bytes CardSetCommand(const CardChoices& choices);

// 1/60 inch in whole millimetres, halves rounded to even (exact, so a length
// on a half rounds the same way on every machine).
long long CardHeightMm(int sixtiethsOfInch);

}  // namespace qv
