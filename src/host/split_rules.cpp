#include "host/split_rules.h"

#include <algorithm>
#include <limits>

namespace host {
namespace {

std::int32_t Clamped(std::int64_t v) {
  using L = std::numeric_limits<std::int32_t>;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, L::min(), L::max()));
}

constexpr std::int32_t kFrameExtraWidth = 2;
constexpr std::int32_t kFrameExtraHeight = 31;
constexpr std::int32_t kContainerInset = 2;
constexpr std::int32_t kBodyOffsetX = 1;
constexpr std::int32_t kBodyOffsetY = 30;

void AppendUnicodeEscape(std::u16string& out, char16_t c) {
  static const char16_t kHex[] = u"0123456789ABCDEF";
  out += u"\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
}

}  // namespace

Rect FrameElementForBody(const Rect& body) {
  const std::int64_t w = std::int64_t{body.right} - body.left;
  const std::int64_t h = std::int64_t{body.bottom} - body.top;
  return {0, 0, Clamped(w + kFrameExtraWidth), Clamped(h + kFrameExtraHeight)};
}

Point ContainerSizeForFrame(const Rect& frame) {
  return {Clamped(std::int64_t{frame.right} - frame.left - kContainerInset),
          Clamped(std::int64_t{frame.bottom} - frame.top - kContainerInset)};
}

Point BodyPositionInFrame(std::int32_t frame_left, std::int32_t frame_top, const Rect& body) {
  return {Clamped(std::int64_t{frame_left} - body.left + kBodyOffsetX),
          Clamped(std::int64_t{frame_top} - body.top + kBodyOffsetY)};
}

std::u16string ContainerScript(std::int32_t width, std::int32_t height) {
  return u"$('.container').css('width', '" + Decimal(width) +
         u"px');$('.container').css('height', '" + Decimal(height) + u"px');";
}

std::u16string TitleScript(std::u16string_view title) {
  return u"$('.title').text('" + EscapeJavaScriptString(title) + u"');";
}

std::u16string EscapeJavaScriptString(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    switch (c) {
      case u'\\':
        out += u"\\\\";
        break;
      case u'\'':
        out += u"\\'";
        break;
      case u'"':
        out += u"\\\"";
        break;
      case u'\n':
        out += u"\\n";
        break;
      case u'\r':
        out += u"\\r";
        break;
      case u'\t':
        out += u"\\t";
        break;
      case u'<':
      case u'>':
      case u'\u2028':
      case u'\u2029':
      case u'\x7F':
        AppendUnicodeEscape(out, c);
        break;
      default:
        if (c < u' ') {
          AppendUnicodeEscape(out, c);
        } else {
          out += c;
        }
        break;
    }
  }
  return out;
}

}  // namespace host
