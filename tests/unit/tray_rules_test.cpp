/*
 * Tests the tray helpers. They cover parsing a comma-separated menu description into name and id
 * items, the integer conversion used for ids, cutting texts to fixed-size fields, and counting
 * down a balloon timeout.
 */
#include "tray/tray_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tray {
namespace {

std::string Narrow(std::u16string_view s) { return std::string(s.begin(), s.end()); }

// Names and ids alternate. An item is made only when a comma follows its name, so a last name
// without a comma adds nothing, while an empty id after a comma still yields 0, as with Quit in
// ",9,Quit,". Names are kept verbatim, blanks included.
TEST(TrayRules, MenuDescriptions) {
  const struct {
    std::u16string description;
    std::vector<MenuItem> items;
  } cases[] = {
      {u"Open,1,Quit,2", {{u"Open", 1}, {u"Quit", 2}}},
      {u"name,5,extra", {{u"name", 5}}},  // a final name without an id
      {u"Open,x", {{u"Open", 0}}},        // a non-numeric id
      {u"Open, 7x", {{u"Open", 7}}},      // white space skipped, digits up to the first other
      {u" Open ,-3,Quit,+4", {{u" Open ", -3}, {u"Quit", 4}}},  // names verbatim, signs
      {u"Open,1,", {{u"Open", 1}}},       // a trailing comma adds nothing
      {u",9,Quit,", {{u"", 9}, {u"Quit", 0}}},
      {u"Open,99999999999", {{u"Open", 2147483647}}},
      {u"Open", {}},  // no comma
      {u"", {}},
  };
  for (const auto& c : cases) {
    const std::vector<MenuItem> items = ParseMenuDescription(c.description);
    ASSERT_EQ(items.size(), c.items.size()) << Narrow(c.description);
    for (std::size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].name, c.items[i].name) << Narrow(c.description);
      EXPECT_EQ(items[i].id, c.items[i].id) << Narrow(c.description);
    }
  }
}

// Leading white space and one sign directly before the digits are accepted. Digits are read up to
// the first other character, and results saturate at the 32-bit limits. Anything else yields 0,
// including "- 5".
TEST(TrayRules, IdsConvertLikeTheRuntimeConversion) {
  const struct {
    std::u16string text;
    std::int32_t value;
  } cases[] = {
      {u"42", 42},           {u" \t\r\n7x", 7},        {u"-12", -12},
      {u"+5", 5},            {u"- 5", 0},              {u"abc", 0},
      {u"", 0},              {u"2147483647", 2147483647},
      {u"2147483648", 2147483647},  {u"-2147483648", -2147483647 - 1},
      {u"-99999999999999999999", -2147483647 - 1},     {u"0012", 12},
  };
  for (const auto& c : cases) EXPECT_EQ(TextToInt(c.text), c.value) << Narrow(c.text);
}

// The capacity includes the terminating NUL, so at most capacity - 1 units fit, and text after an
// embedded NUL is dropped. For example, 62 letters plus a pair is 64 units; unit 63 would be cut,
// so the whole pair goes and 62 remain.
TEST(TrayRules, TextsAreCutToFitTheirFieldWithItsNull) {
  const std::u16string long_text(300, u'a');
  const struct {
    std::u16string text;
    std::size_t capacity;
    std::size_t fitted;
  } cases[] = {
      {long_text, 128, 127},  // tooltip
      {long_text, 256, 255},  // balloon text
      {long_text, 64, 63},    // balloon title
      {std::u16string(127, u'a'), 128, 127},
      {std::u16string(5, u'a'), 128, 5},
      {u"", 64, 0},
      {std::u16string(u"ab\0cd", 5), 64, 2},  // up to the first NUL
      // A pair that would be split at the end is left out whole.
      {std::u16string(62, u'a') + u"\U0001F600", 64, 62},
      {std::u16string(61, u'a') + u"\U0001F600", 64, 63},
  };
  for (const auto& c : cases) {
    const std::u16string_view fitted = FitField(c.text, c.capacity);
    EXPECT_EQ(fitted.size(), c.fitted) << c.text.size() << " in " << c.capacity;
    // The result must also be a prefix of the input, not merely the right length.
    EXPECT_EQ(fitted, std::u16string_view(c.text).substr(0, c.fitted));
  }
}

// The rows amount to one tick per started 100 ms, with at least one: 2550 gives 26, 101 gives 2,
// and zero or negative timeouts end on the first tick.
TEST(TrayRules, BalloonCountdownTicks) {
  const struct {
    std::int32_t timeout_ms;
    int ticks;
  } cases[] = {
      {3000, 30}, {2550, 26}, {100, 1}, {101, 2}, {199, 2}, {0, 1}, {-1, 1},
      {-2147483647 - 1, 1},
  };
  for (const auto& c : cases) {
    std::int32_t remaining = c.timeout_ms;
    // The first call counts as tick 1. The 1000 cap keeps a countdown that never reports its end
    // from hanging the test.
    int ticks = 1;
    while (!BalloonTick(remaining) && ticks < 1000) ++ticks;
    EXPECT_EQ(ticks, c.ticks) << c.timeout_ms;
  }
}

}  // namespace
}  // namespace tray
