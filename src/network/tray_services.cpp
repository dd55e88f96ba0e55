/*
 * Each tray service throws fx::PlatformError with E_NOTIMPL, which reaches the calling script as
 * an error; the window and the arguments are never read.
 */
#include "network/tray_services.h"

#include "framework/platform_error.h"

namespace services {

void ShowTray(CBaseDHtmlPgDlg&, BSTR, const std::wstring&) {
  throw fx::PlatformError(E_NOTIMPL, L"ShowTray is not available yet.");
}

void ShowTip(CBaseDHtmlPgDlg&, BSTR, BSTR, int) {
  throw fx::PlatformError(E_NOTIMPL, L"ShowTip is not available yet.");
}

void FreeTray(CBaseDHtmlPgDlg&) {
  throw fx::PlatformError(E_NOTIMPL, L"FreeTray is not available yet.");
}

}  // namespace services
