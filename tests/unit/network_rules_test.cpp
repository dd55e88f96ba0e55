/*
 * Table tests for small network helpers. They cover detecting the tray start switch in the
 * argument list, naming the automatic-proxy flag bits, formatting a failed query, and
 * reinterpreting unsigned counters as signed 32-bit values for script.
 */
#include "network/network_rules.h"

#include <gtest/gtest.h>

namespace network {
namespace {

// Only the second argument is looked at, and it must equal tray exactly and case-sensitively.
// Padding, a slash, a different case or a later position does not count, and fewer than two
// arguments never count.
TEST(NetworkRules, OnlyAnExactSecondArgumentTrayStartsHidden) {
  const struct {
    std::vector<std::u16string> args;
    bool tray;
  } cases[] = {
      {{u"miravolt.exe", u"tray"}, true},
      {{u"miravolt.exe", u"tray", u"more"}, true},
      {{u"miravolt.exe", u"Tray"}, false},
      {{u"miravolt.exe", u"TRAY"}, false},
      {{u"miravolt.exe", u"x", u"tray"}, false},
      {{u"miravolt.exe", u"tray "}, false},
      {{u"miravolt.exe", u"/tray"}, false},
      {{u"miravolt.exe", u""}, false},
      {{u"tray"}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HasTraySwitch(c.args), c.tray) << testing::PrintToString(c.args);
  }
}

// From the rows, bit 4 gives the proxy-URL line and bit 8 the auto-detect line, always in that
// order. Bits 1 and 2 add nothing, so 12 yields both lines and 0xFFFFFFFF no more than those two.
TEST(NetworkRules, FlagLinesNameTheAutomaticBitsUrlFirst) {
  const struct {
    std::uint32_t flags;
    const char* lines;
  } cases[] = {
      {0, ""},
      {1, ""},
      {2, ""},
      {5, "PROXY_TYPE_AUTO_PROXY_URL\n"},
      {9, "PROXY_TYPE_AUTO_DETECT\n"},
      {12, "PROXY_TYPE_AUTO_PROXY_URL\nPROXY_TYPE_AUTO_DETECT\n"},
      {0xFFFFFFFFu, "PROXY_TYPE_AUTO_PROXY_URL\nPROXY_TYPE_AUTO_DETECT\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(ProxyFlagLines(c.flags), c.lines) << c.flags;
}

TEST(NetworkRules, FailureTextShowsTheErrorAsSignedDecimal) {
  EXPECT_EQ(ProxyFailureText(12178), "InternetQueryOption failed! (12178)\n");
  EXPECT_EQ(ProxyFailureText(0), "InternetQueryOption failed! (0)\n");
  // The code is printed as its signed 32-bit value, so 0x80070005 appears as -2147024891.
  EXPECT_EQ(ProxyFailureText(0x80070005u), "InternetQueryOption failed! (-2147024891)\n");
}

// Values above 2147483647 wrap by subtracting 2^32. For example, 3000000000 - 4294967296 =
// -1294967296, and 4294967295 becomes -1.
TEST(NetworkRules, CountersKeepTheirBitsAsSignedNumbers) {
  const struct {
    std::uint32_t counter;
    std::int32_t script;
  } cases[] = {
      {0, 0},
      {1, 1},
      {2147483647u, 2147483647},
      {2147483648u, -2147483647 - 1},
      {3000000000u, -1294967296},
      {4294967295u, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(CounterAsI4(c.counter), c.script) << c.counter;
}

}  // namespace
}  // namespace network
