// The tray icon's text rules: the menu description, the record's fixed text fields and the
// balloon countdown. No operating-system call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tray {

struct MenuItem {
  std::u16string name;
  std::int32_t id;
};

// "name,id,name,id...": names verbatim, ids by TextToInt. Text without a comma gives nothing;
// a final name without an id is ignored. An empty name still makes an item.
std::vector<MenuItem> ParseMenuDescription(std::u16string_view description);

// Leading white space, an optional sign, then decimal digits up to the first other character;
// no digits give 0. Values beyond the 32-bit range are clamped to it.
std::int32_t TextToInt(std::u16string_view text);

// The part of text that fits a fixed field of `capacity` characters with its terminating null:
// up to the first NUL, at most capacity - 1 characters, and never half a surrogate pair.
std::u16string_view FitField(std::u16string_view text, std::size_t capacity);

// One 100 ms tick of the balloon countdown: takes a tick off the remaining time and returns
// true when the time had run out (100 ms or less were left before the tick). The time-out is
// the script's signed value, so a zero or negative one ends on the first tick.
bool BalloonTick(std::int32_t& remaining_ms);
constexpr std::int32_t kBalloonTickMs = 100;

}  // namespace tray
