/*
 * Table tests for two key-handling rules. IsBrowserShortcut decides which keystrokes the hosting
 * control keeps for itself instead of passing them to the page. IsTextField decides, from an
 * element's tag, its type attribute and an editable flag, whether the element takes typed text.
 * Each row carries its own expected answer and a label that SCOPED_TRACE attaches to any failure,
 * so a failing row is named without stopping the loop.
 */
#include "framework/key_rules.h"

#include <gtest/gtest.h>

namespace fx {
namespace {

// Message kinds used as the stroke's first field. Only kKeyDown and kSysKeyDown rows ever expect a
// shortcut; the key-up and character rows at the end expect none, even for keys that are claimed
// when pressed.
constexpr unsigned kKeyDown = 0x0100;
constexpr unsigned kKeyUp = 0x0101;
constexpr unsigned kChar = 0x0102;
constexpr unsigned kSysKeyDown = 0x0104;

// Ctrl with a letter is claimed only for the navigation letters listed (N, O, L, P, F, R, S). The
// editing letters A, C, V, X, Z and Y stay with the page. Ctrl+Alt+Q counts as AltGr typing, so
// the rule must look at Alt before treating Ctrl as a shortcut.
TEST(KeyRules, OnlyTheControlsOwnShortcutsAreKeptFromIt) {
  struct Case {
    const char* name;
    // Rows give strokes by position: message, key code, then Ctrl, Shift and Alt, and lastly a
    // flag for focus being inside a text field, as the row labels show. Trailing flags that a row
    // omits keep their defaults, which the rows treat as off.
    KeyStroke stroke;
    bool shortcut;
  };
  // Backspace shows why the in-field flag matters. The same key 0x08 is left to a text field but
  // claimed outside one, with or without Shift. Ctrl+Backspace is never claimed. Every function
  // key up to F24 (0x87) is claimed, including with Ctrl.
  const Case cases[] = {
      // Typing, navigation inside the page and the dialog keys reach the page.
      {"letter", {kKeyDown, 'A'}, false},
      {"shifted letter", {kKeyDown, 'A', false, true}, false},
      {"tab", {kKeyDown, 0x09}, false},
      {"shift tab", {kKeyDown, 0x09, false, true}, false},
      {"enter", {kKeyDown, 0x0D}, false},
      {"escape", {kKeyDown, 0x1B}, false},
      {"arrow", {kKeyDown, 0x25}, false},
      {"delete", {kKeyDown, 0x2E}, false},
      {"shift insert pastes", {kKeyDown, 0x2D, false, true}, false},
      {"backspace in a field", {kKeyDown, 0x08, false, false, false, true}, false},
      // Clipboard and editing with Ctrl.
      {"ctrl a", {kKeyDown, 'A', true}, false},
      {"ctrl c", {kKeyDown, 'C', true}, false},
      {"ctrl v", {kKeyDown, 'V', true}, false},
      {"ctrl x", {kKeyDown, 'X', true}, false},
      {"ctrl z", {kKeyDown, 'Z', true}, false},
      {"ctrl shift z", {kKeyDown, 'Z', true, true}, false},
      {"ctrl y", {kKeyDown, 'Y', true}, false},
      {"ctrl insert copies", {kKeyDown, 0x2D, true}, false},
      {"ctrl left moves by word", {kKeyDown, 0x25, true}, false},
      {"ctrl backspace deletes a word", {kKeyDown, 0x08, true}, false},
      {"ctrl alone", {kKeyDown, 0x11, true}, false},
      {"ctrl shift switches input method", {kKeyDown, 0x10, true, true}, false},
      // AltGr (Ctrl+Alt) types characters; Alt+F4 closes through the system.
      {"altgr q types @", {kKeyDown, 'Q', true, false, true}, false},
      {"alt f4", {kSysKeyDown, 0x73, false, false, true}, false},
      {"alt numpad code", {kSysKeyDown, 0x61, false, false, true}, false},
      // The control's shortcuts.
      {"f5 reload", {kKeyDown, 0x74}, true},
      {"f1 help", {kKeyDown, 0x70}, true},
      {"f3 find", {kKeyDown, 0x72}, true},
      {"f11 full screen", {kKeyDown, 0x7A}, true},
      {"f10 menu", {kSysKeyDown, 0x79}, true},
      {"f24", {kKeyDown, 0x87}, true},
      {"ctrl f5", {kKeyDown, 0x74, true}, true},
      {"ctrl n new window", {kKeyDown, 'N', true}, true},
      {"ctrl o open", {kKeyDown, 'O', true}, true},
      {"ctrl l address", {kKeyDown, 'L', true}, true},
      {"ctrl p print", {kKeyDown, 'P', true}, true},
      {"ctrl f find", {kKeyDown, 'F', true}, true},
      {"ctrl r reload", {kKeyDown, 'R', true}, true},
      {"ctrl s save", {kKeyDown, 'S', true}, true},
      {"ctrl shift p", {kKeyDown, 'P', true, true}, true},
      {"ctrl tab", {kKeyDown, 0x09, true}, true},
      {"ctrl plus zoom", {kKeyDown, 0xBB, true}, true},
      {"alt left back", {kSysKeyDown, 0x25, false, false, true}, true},
      {"alt right forward", {kSysKeyDown, 0x27, false, false, true}, true},
      {"alt home", {kSysKeyDown, 0x24, false, false, true}, true},
      {"backspace outside a field", {kKeyDown, 0x08}, true},
      {"shift backspace outside a field", {kKeyDown, 0x08, false, true}, true},
      {"browser back key", {kKeyDown, 0xA6}, true},
      {"browser home key", {kKeyDown, 0xAC}, true},
      // Only key-down messages act.
      {"f5 released", {kKeyUp, 0x74}, false},
      {"ctrl n character", {kChar, 0x0E, true}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsBrowserShortcut(c.stroke), c.shortcut);
  }
}

// Tag and type are both matched without regard to case (input, Password, SUBMIT). An INPUT with an
// empty type counts as text. The tag must match whole, so INPUTS is rejected.
TEST(KeyRules, TextFieldsAreInputsThatTakeTextAreasAndEditableContent) {
  struct Case {
    std::u16string_view tag;
    std::u16string_view type;
    bool editable;
    bool text;
  };
  // The editable flag makes a DIV a text field. Without it, only TEXTAREA and INPUT with a
  // text-taking type qualify; checkbox, submit, button and hidden do not.
  const Case cases[] = {
      {u"INPUT", u"", false, true},          {u"input", u"text", false, true},
      {u"INPUT", u"Password", false, true},  {u"INPUT", u"search", false, true},
      {u"INPUT", u"number", false, true},    {u"TEXTAREA", u"", false, true},
      {u"DIV", u"", true, true},             {u"INPUT", u"checkbox", false, false},
      {u"INPUT", u"SUBMIT", false, false},   {u"INPUT", u"button", false, false},
      {u"INPUT", u"hidden", false, false},   {u"BUTTON", u"", false, false},
      {u"SELECT", u"", false, false},        {u"BODY", u"", false, false},
      {u"", u"", false, false},              {u"INPUTS", u"", false, false},
  };
  for (const Case& c : cases) {
    // The label narrows each UTF-16 unit to a char, which reads correctly only for the ASCII tags
    // and types used here.
    SCOPED_TRACE(std::string(c.tag.begin(), c.tag.end()) + " " +
                 std::string(c.type.begin(), c.type.end()));
    EXPECT_EQ(IsTextField(c.tag, c.type, c.editable), c.text);
  }
}

}  // namespace
}  // namespace fx
