/*
 * Builds the byte commands for the card settings and decodes the replies, without talking to the
 * printer or keeping state. A read pairs CardReadRequest with ParseCardReply, given the same
 * withHeight; a measurement pairs CardMeasuredHeightRequest with ParseMeasuredHeight.
 * CardSetCommand goes the other way and wraps each value to be sent in a record through
 * AppendRecord.
 */
#include "CardSettings.h"

#include <cmath>
#include <initializer_list>

namespace qv {
namespace {

const Bytes kOpening = {0x1B, 0x1D, 0x1E, 0x05, 0x01, 0x1B, 0x1D, 0x1F};
const Bytes kClosing = {0x1B, 0x1D, 0x1E, 0x05, 0x02, 0x1B, 0x1D, 0x1F};

// One command record: 1B 1D 1E, the body, 1B 1D 1F.
void AppendRecord(Bytes& out, std::initializer_list<std::uint8_t> body) {
  out.insert(out.end(), {0x1B, 0x1D, 0x1E});
  out.insert(out.end(), body);
  out.insert(out.end(), {0x1B, 0x1D, 0x1F});
}

// num / den (den > 0) rounded to an integer, halves to even.
long long RoundHalfEven(long long num, long long den) {
  long long q = num / den;
  long long r = num % den;
  // Division cuts toward zero, so a negative remainder is moved into 0 to den - 1 and q down to
  // the floor: -7 / 2 gives q = -4, r = 1, a half that stays at the even -4.
  if (r < 0) {
    r += den;
    --q;
  }
  if (2 * r > den || (2 * r == den && (q & 1) != 0)) ++q;
  return q;
}

}  // namespace

Bytes CardReadRequest(bool withHeight) {
  // The byte before 4B counts the codes after it; their order fixes the offsets ParseCardReply
  // reads.
  if (withHeight) return {0x1B, 0x1D, 0x1E, 0x05, 0x03, 0x04, 0x4B, 0x0A, 0x0F, 0x4D, 0x1B, 0x1D, 0x1F};
  return {0x1B, 0x1D, 0x1E, 0x05, 0x03, 0x03, 0x4B, 0x0A, 0x0F, 0x1B, 0x1D, 0x1F};
}

CardSettings ParseCardReply(const Bytes& reply, bool withHeight) {
  CardSettings settings;
  if (reply.size() < 12) return settings;
  const auto has = [&reply](std::size_t index) { return index < reply.size(); };
  if (has(9)) {
    const int w = reply[8] + 256 * reply[9];
    // Bytes 13 80 give w = 32787, so -(32787 - 32768) = -19.
    settings.topOfForm = (reply[9] & 0x80) ? -(w - 32768) : w;
  }
  // Each test is on the item's last byte: a reply of 13 to 15 bytes still yields the left margin,
  // but no copy mode.
  if (has(12)) settings.leftMargin = reply[12];
  if (has(15)) settings.copyMode = reply[15];
  if (withHeight && has(19)) settings.passbookHeight = static_cast<std::int16_t>(reply[18] | (reply[19] << 8));
  return settings;
}

Bytes CardMeasureCommand() { return {0x1B, 0x1D, 0x1E, 0x00, 0x1B, 0x00, 0x00, 0x1B, 0x1D, 0x1F}; }

Bytes CardMeasuredHeightRequest() { return {0x1B, 0x1D, 0x1E, 0x05, 0x03, 0x01, 0x4E, 0x1B, 0x1D, 0x1F}; }

std::optional<int> ParseMeasuredHeight(const Bytes& reply) {
  if (reply.size() < 12) return std::nullopt;
  return reply[8] + 256 * reply[9];  // 4E at 6, width at 7, value low first
}

Bytes CardSetCommand(const CardChoices& choices) {
  Bytes out = kOpening;
  if (choices.topOfForm) {
    const int v = *choices.topOfForm;
    const auto w = static_cast<std::uint16_t>(v < 0 ? (-v) | 0x8000 : v);
    AppendRecord(out, {0x04, 0x13, static_cast<std::uint8_t>(w & 0xFF), static_cast<std::uint8_t>(w >> 8)});
  }
  if (choices.passbookHeightMm && std::fabs(*choices.passbookHeightMm) > 1) {
    const auto mm = static_cast<float>(*choices.passbookHeightMm);
    // 148 mm is 349.6 sixtieths, rounded to 350 and sent as 5E 01.
    const double q = std::fmod(std::nearbyint(static_cast<double>(mm) / 25.4 * 60), 65536.0);
    const auto w = static_cast<std::uint16_t>(static_cast<std::int64_t>(q) & 0xFFFF);
    AppendRecord(out, {0x00, 0x1A, static_cast<std::uint8_t>(w & 0xFF), static_cast<std::uint8_t>(w >> 8)});
  }
  if (choices.leftMargin) AppendRecord(out, {0x00, 0x0B, static_cast<std::uint8_t>(*choices.leftMargin)});
  if (choices.copyMode) AppendRecord(out, {0x00, 0x10, static_cast<std::uint8_t>(*choices.copyMode)});
  out.insert(out.end(), kClosing.begin(), kClosing.end());
  return out;
}

long long CardHeightMm(int sixtiethsOfInch) {
  // 25.4 / 60 equals 127 / 300, which keeps this in integers: 150 gives 63.5, so 64; 450 gives
  // 190.5, so 190.
  return RoundHalfEven(static_cast<long long>(sixtiethsOfInch) * 127, 300);  // h / 60 * 25.4
}

}  // namespace qv
