// Tray services of the scripted page dialog: the notification-area icon with its menu and
// balloon tips, on the process-wide tray values. UI thread only.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>

class CBaseDHtmlPgDlg;

namespace services {

// Shows the tray icon (or changes the shown one) with a menu built from the description
// ("name,id,name,id...", passed through unchanged) and the tooltip.
void ShowTray(CBaseDHtmlPgDlg& window, BSTR menu, const std::wstring& tip);
// Shows a balloon tip at the tray icon for timeout_ms milliseconds.
void ShowTip(CBaseDHtmlPgDlg& window, BSTR title, BSTR text, int timeout_ms);
// Removes the tray icon.
void FreeTray(CBaseDHtmlPgDlg& window);

}  // namespace services
