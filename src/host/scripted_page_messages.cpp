// The scripted page dialog's window side: creation, the native-to-page channel and the tray
// icon's mouse notifications.
#include "framework/key_rules.h"
#include "framework/text.h"
#include "host/page_rules.h"
#include "host/scripted_page_dialog.h"
#include "tray/tray_icon.h"

UINT TaskbarCreatedMessage() {
  static const UINT message = ::RegisterWindowMessageW(L"TaskbarCreated");
  return message;
}

// Built at start-up rather than at compile time: the shell's message number is registered.
const fx::MessageEntry CBaseDHtmlPgDlg::kMessageEntries[] = {
    fx::On<&CBaseDHtmlPgDlg::OnCreate>(WM_CREATE),
    fx::On<&CBaseDHtmlPgDlg::OnTrayNotify>(WM_TRAY_NOTIFY),
    fx::On<&CBaseDHtmlPgDlg::OnPageMessage>(WM_PAGE_MESSAGE),
    fx::On<&CBaseDHtmlPgDlg::OnEndSession>(WM_ENDSESSION),
    fx::On<&CBaseDHtmlPgDlg::OnTaskbarCreated>(TaskbarCreatedMessage()),
};
const fx::MessageTable CBaseDHtmlPgDlg::kMessages =
    fx::MakeMessageTable(&CBaseDHtmlDlg::kMessages, kMessageEntries);

const fx::MessageTable* CBaseDHtmlPgDlg::GetMessageTable() const { return &kMessages; }

LRESULT CBaseDHtmlPgDlg::OnCreate(WPARAM wparam, LPARAM lparam) {
  if (CBaseDHtmlDlg::OnCreate(wparam, lparam) == -1) return -1;
  tray::TrayState& tray = tray::Tray();
  tray.window_icon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_PAGE_WINDOW));
  ::SendMessageW(hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(tray.window_icon));
  ::SendMessageW(hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(tray.window_icon));
  // While no tray icon is shown, the newest scripted window owns the tray record.
  if (!tray.shown) {
    tray.record = NOTIFYICONDATAW{};
    static_assert(sizeof(void*) != 4 || NOTIFYICONDATAW_V3_SIZE == 952,
                  "the i686 tray record is 952 bytes");
    tray.record.cbSize = NOTIFYICONDATAW_V3_SIZE;
    tray.record.hWnd = hwnd();
    tray.record.uCallbackMessage = WM_TRAY_NOTIFY;
    tray.record.hIcon = tray.window_icon;
  }
  return 0;
}

LRESULT CBaseDHtmlPgDlg::OnTrayNotify(WPARAM, LPARAM lparam) {
  tray::TrayState& tray = tray::Tray();
  switch (static_cast<UINT>(lparam)) {
    case WM_LBUTTONDOWN:
      ::ShowWindow(hwnd(), SW_SHOWNORMAL);
      ::SetForegroundWindow(hwnd());
      break;
    case WM_RBUTTONDOWN:
      if (tray.menu) {
        POINT at{};
        ::GetCursorPos(&at);
        // Page script keeps running inside the menu loop and may replace the tray menu: the
        // open menu is held here until it closes, then destroyed if it was replaced.
        fx::UniqueMenu open = std::move(tray.menu);
        // A notification-icon menu closes on a click elsewhere only when its owner is the
        // foreground window, and it shows again at the next click only after the owner has
        // handled another message once the menu is gone.
        ::SetForegroundWindow(hwnd());
        ::TrackPopupMenu(open.get(), 0 /*uFlags*/, at.x, at.y, 0 /*nReserved*/, hwnd(),
                         nullptr);
        ::PostMessageW(hwnd(), WM_NULL, 0, 0);
        if (!tray.menu) tray.menu = std::move(open);
        ::SetForegroundWindow(hwnd());
      }
      break;
    default:
      break;
  }
  return 0;
}

LRESULT CBaseDHtmlPgDlg::OnTaskbarCreated(WPARAM, LPARAM) {
  tray::TrayState& tray = tray::Tray();
  // The new notification area starts empty. Every top-level window hears the broadcast; the
  // icon's owner alone adds it back, so it is added once.
  if (tray.shown && tray.record.hWnd == hwnd()) tray.Notify(NIM_ADD);
  return 0;
}

LRESULT CBaseDHtmlPgDlg::OnPageMessage(WPARAM wparam, LPARAM lparam) {
  const auto w = static_cast<std::int32_t>(wparam);
  const auto l = static_cast<std::int32_t>(lparam);
  return RunScript(fx::ToWide(host::UserMessageScript(w, l)));
}

LRESULT CBaseDHtmlPgDlg::OnEndSession(WPARAM, LPARAM) {
  // Sent, not posted: the page hears of the logoff or shutdown before this returns, whether or
  // not the session really ends.
  ::SendMessageW(hwnd(), WM_PAGE_MESSAGE, 1000, 0);
  return 0;
}

BOOL CBaseDHtmlPgDlg::OnCommand(WPARAM wparam, LPARAM lparam) {
  return ::PostMessageW(hwnd(), WM_PAGE_MESSAGE, wparam, lparam);
}

// Answering "handled" for every key would keep typing, Tab and editing from the page's fields
// as well; only the control's own shortcuts are taken from it.
HRESULT CBaseDHtmlPgDlg::TranslateAccelerator(const MSG& msg) {
  fx::KeyStroke stroke;
  stroke.message = msg.message;
  stroke.key = static_cast<unsigned>(msg.wParam);
  stroke.ctrl = ::GetKeyState(VK_CONTROL) < 0;
  stroke.shift = ::GetKeyState(VK_SHIFT) < 0;
  // For system keys the context bit says whether Alt is down.
  stroke.alt = (msg.lParam & (1 << 29)) != 0 || ::GetKeyState(VK_MENU) < 0;
  if (stroke.key == VK_BACK) {
    fx::Browser* b = browser();
    stroke.in_text_field = b && b->FocusInTextField();
  }
  return fx::IsBrowserShortcut(stroke) ? S_OK : S_FALSE;
}

int CBaseDHtmlPgDlg::NewInstance(bool modal, const std::wstring& page,
                                 const std::wstring& element) {
  return OpenInstance<CBaseDHtmlPgDlg>(modal, page, element);
}
