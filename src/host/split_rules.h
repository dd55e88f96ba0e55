// The split window's layout arithmetic and the script texts it runs in the frame page: rules
// with no operating-system call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/page_rules.h"

namespace host {

// The frame's shaping rectangle for a body element: 2 wider and 31 higher, at the origin.
// Sizes beyond the 32-bit range are clamped to it.
Rect FrameElementForBody(const Rect& body_element);

// The frame page's container for a frame of that shaping rectangle: 2 narrower and 2 lower.
Point ContainerSizeForFrame(const Rect& frame_element);

// Where the body window goes so its element starts 1 right of and 30 below the frame's
// top-left corner, whatever the element's own origin in the body page. Clamped as above.
Point BodyPositionInFrame(std::int32_t frame_left, std::int32_t frame_top,
                          const Rect& body_element);

// "$('.container').css('width', '%dpx');$('.container').css('height', '%dpx');"
std::u16string ContainerScript(std::int32_t width, std::int32_t height);

// "$('.title').text('...');" with the title as a JavaScript string literal that evaluates to
// exactly the given text.
std::u16string TitleScript(std::u16string_view title);

// The text escaped for use between single or double quotes in JavaScript: quotes, backslashes,
// control characters and the two Unicode line separators become escapes, and "<" and ">" too,
// so the literal can neither end early nor close a script block of a page it is written into.
std::u16string EscapeJavaScriptString(std::u16string_view text);

}  // namespace host
