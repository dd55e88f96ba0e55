/*
 * Decides key handling from plain values, without window calls, so the caller gathers the modifier
 * states and the focused element's attributes first. IsBrowserShortcut tests its cases in a fixed
 * order, and the first case that matches decides. IsTextField compares tag and type names with
 * ASCII case folding.
 */
#include "framework/key_rules.h"

#include <algorithm>
#include <initializer_list>

namespace fx {
namespace {

constexpr unsigned kKeyDown = 0x0100;
constexpr unsigned kSysKeyDown = 0x0104;

constexpr unsigned kBack = 0x08;
constexpr unsigned kEnter = 0x0D;
constexpr unsigned kShift = 0x10;
constexpr unsigned kControl = 0x11;
constexpr unsigned kAlt = 0x12;
constexpr unsigned kSpace = 0x20;
constexpr unsigned kEnd = 0x23;
constexpr unsigned kHome = 0x24;
constexpr unsigned kLeft = 0x25;
constexpr unsigned kRight = 0x27;
constexpr unsigned kDown = 0x28;
constexpr unsigned kInsert = 0x2D;
constexpr unsigned kDelete = 0x2E;
constexpr unsigned kF1 = 0x70;
constexpr unsigned kF4 = 0x73;
constexpr unsigned kF24 = 0x87;
constexpr unsigned kLeftShift = 0xA0;
constexpr unsigned kRightAlt = 0xA5;
constexpr unsigned kBrowserBack = 0xA6;
constexpr unsigned kBrowserHome = 0xAC;

// A linear search, which suits these short literal lists.
bool OneOf(unsigned key, std::initializer_list<unsigned> keys) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// With Ctrl: select all, clipboard, undo and redo, caret movement and word deletion, and the
// modifier keys themselves (Ctrl+Shift switches input methods).
bool IsEditingWithCtrl(unsigned key) {
  // The letters are their own virtual-key codes, so a plain character literal like 'C' works here.
  if (OneOf(key, {'A', 'C', 'V', 'X', 'Y', 'Z', kBack, kEnter, kSpace, kInsert, kDelete, kHome,
                  kEnd, kShift, kControl, kAlt})) {
    return true;
  }
  // Also covers the keys from kLeft through kDown, and the left- and right-hand modifier codes
  // between kLeftShift and kRightAlt.
  return (key >= kLeft && key <= kDown) || (key >= kLeftShift && key <= kRightAlt);
}

// Folds only A to Z, so non-ASCII letters must match exactly.
bool SameIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool IsBrowserShortcut(const KeyStroke& s) {
  // Key-ups and character messages never count. Alt combinations arrive as system key-downs.
  if (s.message != kKeyDown && s.message != kSysKeyDown) return false;
  // The browser keys count whatever modifiers are held.
  if (s.key >= kBrowserBack && s.key <= kBrowserHome) return true;
  // Alt+F4 is the system's close, not the browser's.
  if (s.key >= kF1 && s.key <= kF24) return !(s.alt && !s.ctrl && s.key == kF4);
  // Ctrl+R returns true and Ctrl+C returns false.
  if (s.ctrl && !s.alt) return !IsEditingWithCtrl(s.key);
  if (s.alt && !s.ctrl) return OneOf(s.key, {kLeft, kRight, kHome});
  // Backspace (with Shift: forward) navigates through history unless a field takes it.
  if (!s.ctrl && !s.alt) return s.key == kBack && !s.in_text_field;
  // Reached for Ctrl and Alt held together.
  return false;
}

// "TEXTAREA" returns true; input with type "Checkbox" returns false; input with type "email"
// returns true.
bool IsTextField(std::u16string_view tag, std::u16string_view type, bool content_editable) {
  if (content_editable) return true;
  if (SameIgnoringAsciiCase(tag, u"textarea")) return true;
  if (!SameIgnoringAsciiCase(tag, u"input")) return false;
  for (std::u16string_view not_text : {u"button", u"checkbox", u"radio", u"submit", u"reset",
                                        u"image", u"file", u"hidden", u"range", u"color"}) {
    if (SameIgnoringAsciiCase(type, not_text)) return false;
  }
  return true;
}

}  // namespace fx
