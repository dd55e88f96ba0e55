// Which keys a scripted page window keeps from its browser control: the control's own
// shortcuts (reload, new window, find, print, open, address, history navigation) do nothing,
// while typing, Tab, Enter, Escape, clipboard and editing keys reach the page. Message numbers
// and virtual-key codes are the platform's values.
#pragma once

#include <string_view>

namespace fx {

struct KeyStroke {
  unsigned message = 0;  // the keyboard message
  unsigned key = 0;      // its virtual-key code
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool in_text_field = false;  // the page's focus is on an element that takes typed text
};

// True when the key is one of the browser control's own shortcuts. Only key-down messages can
// be; Ctrl and Alt together are AltGr on many keyboards and type characters.
bool IsBrowserShortcut(const KeyStroke& stroke);

// True when an element with this tag name and type attribute (both in any letter case) takes
// typed text, or when it is editable content.
bool IsTextField(std::u16string_view tag, std::u16string_view type, bool content_editable);

}  // namespace fx
