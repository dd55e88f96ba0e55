// Tray services of the scripted page dialog: the notification-area icon with its menu and
// balloon tips, on the process-wide tray values. UI thread only. Failures of the
// notification-area calls are not reported; nothing here throws.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>

#include "framework/calling_window.h"

namespace services {

// Shows the tray icon (or changes the shown one) with the tooltip (passed through unchanged; a
// null string counts as empty) and a new tray menu built from the description
// ("name,id,name,id..."). A menu from an earlier call is destroyed.
void ShowTray(fx::CallingWindow& window, BSTR tip, const std::wstring& menu);
// Shows a balloon tip at the tray icon, adding the icon if needed, and starts the calling
// window's timer that takes the balloon away after timeout_ms milliseconds.
void ShowTip(fx::CallingWindow& window, BSTR title, BSTR text, int timeout_ms);
// Removes the tray icon if it is shown; the menu and the record stay for a later ShowTray.
void FreeTray(fx::CallingWindow& window);

}  // namespace services
