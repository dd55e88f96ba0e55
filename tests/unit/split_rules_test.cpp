/*
 * Tests the geometry and script text used to size and place a framed body element. The frame is
 * derived from the body's size, the container from the frame, and the body's position from the
 * frame's corner. The tests also check that numbers and titles reach the generated jQuery calls
 * intact, with titles escaped.
 */
#include "host/split_rules.h"

#include <gtest/gtest.h>
#include <limits>

namespace host {
namespace {

std::string Narrow(std::u16string_view s) { return std::string(s.begin(), s.end()); }

// The extreme rows use these limits to show the arithmetic saturating at 32 bits instead of
// wrapping.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

TEST(SplitRules, FrameFitsAroundTheBodyElement) {
  const struct {
    Rect body;
    Rect frame;
    // The frame spans from the origin to body width + 2 and height + 31, so 600x400 gives 602x431.
    // The container is the frame minus 2 each way, giving 600x429. A body from kMin to kMax
    // saturates the frame at kMax and leaves the container at kMax - 2.
    Point container;
  } cases[] = {
      {{0, 0, 600, 400}, {0, 0, 602, 431}, {600, 429}},
      {{50, 70, 650, 470}, {0, 0, 602, 431}, {600, 429}},  // only the size counts
      {{0, 0, 400, 300}, {0, 0, 402, 331}, {400, 329}},    // the missing-element fallback
      {{0, 0, 0, 0}, {0, 0, 2, 31}, {0, 29}},
      {{kMin, kMin, kMax, kMax}, {0, 0, kMax, kMax}, {kMax - 2, kMax - 2}},
  };
  for (const auto& c : cases) {
    const Rect frame = FrameElementForBody(c.body);
    EXPECT_EQ(frame.left, c.frame.left);
    EXPECT_EQ(frame.top, c.frame.top);
    EXPECT_EQ(frame.right, c.frame.right) << c.body.right;
    EXPECT_EQ(frame.bottom, c.frame.bottom) << c.body.bottom;
    const Point container = ContainerSizeForFrame(frame);
    EXPECT_EQ(container.x, c.container.x) << c.body.right;
    EXPECT_EQ(container.y, c.container.y) << c.body.bottom;
  }
}

// The position is the frame corner plus (1, 30) minus the body's own left and top. For example,
// 100 + 1 - 50 = 51 and 200 + 30 - 70 = 160. The last two rows would overflow, and instead
// saturate at kMax and kMin.
TEST(SplitRules, BodyElementStartsOneRightAndThirtyBelowTheFrameCorner) {
  const struct {
    std::int32_t frame_left, frame_top;
    Rect body;
    Point at;
  } cases[] = {
      {100, 200, {0, 0, 600, 400}, {101, 230}},
      {100, 200, {50, 70, 650, 470}, {51, 160}},  // the element's own origin is taken off
      {-10, -5, {0, 0, 10, 10}, {-9, 25}},
      {kMax, kMax, {kMin, kMin, 0, 0}, {kMax, kMax}},
      {kMin, kMin, {kMax, kMax, kMax, kMax}, {kMin, kMin}},
  };
  for (const auto& c : cases) {
    const Point at = BodyPositionInFrame(c.frame_left, c.frame_top, c.body);
    EXPECT_EQ(at.x, c.at.x) << c.frame_left << " " << c.body.left;
    EXPECT_EQ(at.y, c.at.y) << c.frame_top << " " << c.body.top;
  }
}

// Numbers are written as signed decimals followed by px, without clamping, so -1 and kMin appear
// in full.
TEST(SplitRules, ContainerScriptCarriesSignedNumbers) {
  EXPECT_EQ(ContainerScript(600, 429),
            u"$('.container').css('width', '600px');$('.container').css('height', '429px');");
  EXPECT_EQ(ContainerScript(-1, kMin),
            u"$('.container').css('width', '-1px');"
            u"$('.container').css('height', '-2147483648px');");
}

TEST(SplitRules, TitleBecomesAStringLiteralThatCannotEndEarly) {
  const struct {
    std::u16string title, script;
  } cases[] = {
      {u"Settings", u"$('.title').text('Settings');"},
      {u"", u"$('.title').text('');"},
      {u"It's", u"$('.title').text('It\\'s');"},
      {u"say \"hi\"", u"$('.title').text('say \\\"hi\\\"');"},
      {u"C:\\dir\\", u"$('.title').text('C:\\\\dir\\\\');"},
      {u"a\r\nb\tc", u"$('.title').text('a\\r\\nb\\tc');"},
      {u"x\u2028y\u2029z", u"$('.title').text('x\\u2028y\\u2029z');"},
      {u"</script><script>", u"$('.title').text('\\u003C/script\\u003E\\u003Cscript\\u003E');"},
      {std::u16string(u"\0\x1F\x7F", 3), u"$('.title').text('\\u0000\\u001F\\u007F');"},
      {u"设置 ©", u"$('.title').text('设置 ©');"},
      {u"');external.CloseWindow(1);('", u"$('.title').text('\\');external.CloseWindow(1);(\\'');"},
  };
  for (const auto& c : cases) {
    // The narrowed script is only a failure hint and garbles the non-ASCII rows.
    EXPECT_EQ(TitleScript(c.title), c.script) << Narrow(c.script);
  }
}

}  // namespace
}  // namespace host
