#include "tray/tray_services.h"

#include <shellapi.h>

#include "framework/text.h"
#include "framework/html_dialog.h"
#include "tray/tray_icon.h"
#include "tray/tray_rules.h"

namespace services {
namespace {

std::u16string_view TextOf(BSTR text) {
  if (!text) return {};
  return fx::AsU16(std::wstring_view(text, ::SysStringLen(text)));
}

// Copies text into one of the record's fixed fields, cut to fit with its terminating null.
template <std::size_t N>
void CopyToField(wchar_t (&field)[N], std::u16string_view text) {
  const std::wstring_view fitted = fx::AsWide(tray::FitField(text, N));
  fitted.copy(field, fitted.size());
  field[fitted.size()] = L'\0';
}

fx::UniqueMenu BuildMenu(const std::wstring& description) {
  // A menu that cannot be created leaves the tray without one: a right click shows nothing.
  fx::UniqueMenu menu(::CreatePopupMenu());
  if (!menu) return menu;
  for (const tray::MenuItem& item : tray::ParseMenuDescription(fx::AsU16(description))) {
    const std::wstring name = fx::ToWide(item.name);
    ::AppendMenuW(menu.get(), MF_STRING, static_cast<UINT_PTR>(static_cast<INT_PTR>(item.id)),
                  name.c_str());
  }
  return menu;
}

}  // namespace

void ShowTray(fx::CallingWindow&, BSTR tip, const std::wstring& menu) {
  tray::TrayState& tray = tray::Tray();
  tray.menu = BuildMenu(menu);
  tray.record.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  CopyToField(tray.record.szTip, TextOf(tip));
  tray.AddOrModify();
}

void ShowTip(fx::CallingWindow& window, BSTR title, BSTR text, int timeout_ms) {
  tray::TrayState& tray = tray::Tray();
  tray.record.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO;
  tray.record.uTimeout = static_cast<UINT>(timeout_ms);
  tray.record.dwInfoFlags = NIIF_INFO;
  CopyToField(tray.record.szInfoTitle, TextOf(title));
  CopyToField(tray.record.szInfo, TextOf(text));
  tray.AddOrModify();
  // One countdown at a time, on the calling window: setting it again restarts a running one,
  // and one that another window runs stops, or both would count the same balloon down.
  if (tray.balloon_window && tray.balloon_window != window.hwnd()) {
    ::KillTimer(tray.balloon_window, kBalloonTimer);
  }
  tray.balloon_window = nullptr;
  if (::SetTimer(window.hwnd(), kBalloonTimer, tray::kBalloonTickMs,
                 &tray::OnBalloonTimer)) {
    tray.balloon_window = window.hwnd();
  }
}

void FreeTray(fx::CallingWindow&) { tray::Tray().Remove(); }

}  // namespace services
