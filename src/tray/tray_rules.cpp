#include "tray/tray_rules.h"

#include <limits>

namespace tray {
namespace {

bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

}  // namespace

std::vector<MenuItem> ParseMenuDescription(std::u16string_view description) {
  std::vector<MenuItem> items;
  std::u16string_view rest = description;
  while (!rest.empty()) {
    const std::size_t name_end = rest.find(u',');
    if (name_end == std::u16string_view::npos) break;  // a final name without an id
    const std::u16string_view name = rest.substr(0, name_end);
    rest.remove_prefix(name_end + 1);
    const std::size_t id_end = rest.find(u',');
    const std::u16string_view id = rest.substr(0, id_end);
    rest = id_end == std::u16string_view::npos ? std::u16string_view() : rest.substr(id_end + 1);
    items.push_back({std::u16string(name), TextToInt(id)});
  }
  return items;
}

std::int32_t TextToInt(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  // Accumulated as a magnitude that stops growing just past the 32-bit range.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - u'0');
    if (magnitude > kLimit) magnitude = kLimit;
  }
  if (negative) return static_cast<std::int32_t>(-magnitude);
  return static_cast<std::int32_t>(magnitude >= kLimit ? kLimit - 1 : magnitude);
}

std::u16string_view FitField(std::u16string_view text, std::size_t capacity) {
  if (capacity == 0) return {};
  std::u16string_view fitted = text.substr(0, text.find(u'\0'));
  if (fitted.size() < capacity) return fitted;
  fitted = fitted.substr(0, capacity - 1);
  // A high surrogate whose partner did not fit would show as a broken character.
  if (!fitted.empty() && fitted.back() >= 0xD800 && fitted.back() <= 0xDBFF) {
    fitted.remove_suffix(1);
  }
  return fitted;
}

bool BalloonTick(std::int32_t& remaining_ms) {
  const std::int32_t before = remaining_ms;
  // Wraps no lower than the smallest value, so a countdown can never restart.
  remaining_ms = before < std::numeric_limits<std::int32_t>::min() + kBalloonTickMs
                     ? std::numeric_limits<std::int32_t>::min()
                     : before - kBalloonTickMs;
  return before <= kBalloonTickMs;
}

}  // namespace tray
