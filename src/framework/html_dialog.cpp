#include "framework/html_dialog.h"

#include <algorithm>
#include <vector>

#include "framework/application.h"

namespace fx {
namespace {

// Objects of closed windows waiting until no call runs inside them: auto-delete ones to be
// freed, others for the rest of their browser's teardown.
thread_local std::vector<HtmlDialog*> t_reap_list;
thread_local UINT_PTR t_reap_timer = 0;

// The message filter hook that lets modal dialog and message box loops route keys; installed
// while HtmlDialog objects exist on the thread.
thread_local HHOOK t_key_filter = nullptr;
thread_local int t_dialogs = 0;

bool IsKeyboardMessage(UINT message) { return message >= WM_KEYFIRST && message <= WM_KEYLAST; }

// The HtmlDialog whose window contains hwnd (strictly inside it), or null.
HtmlDialog* PageAround(HWND hwnd) {
  for (HWND h = hwnd; h;) {
    HWND parent = ::GetAncestor(h, GA_PARENT);
    if (!parent || parent == ::GetDesktopWindow()) return nullptr;
    if (HtmlDialog* page = HtmlDialog::FromHandle(parent)) return page;
    h = parent;
  }
  return nullptr;
}

// Counts a call of the browser for as long as it is on the stack.
class BrowserCall {
 public:
  explicit BrowserCall(int& calls) : calls_(calls) { ++calls_; }
  BrowserCall(const BrowserCall&) = delete;
  BrowserCall& operator=(const BrowserCall&) = delete;
  ~BrowserCall() { --calls_; }

 private:
  int& calls_;
};

}  // namespace

const DispatchTable HtmlDialog::kDispatch = {nullptr, nullptr, 0};

const MessageEntry HtmlDialog::kMessageEntries[] = {
    On<&HtmlDialog::OnSize>(WM_SIZE),
    On<&HtmlDialog::OnDestroy>(WM_DESTROY),
    On<&HtmlDialog::OnActivate>(WM_ACTIVATE),
};
const MessageTable HtmlDialog::kMessages = MakeMessageTable(&Dialog::kMessages, kMessageEntries);

HtmlDialog::HtmlDialog(UINT template_id, HWND parent) : Dialog(template_id, parent) {
  if (t_dialogs++ == 0) {
    t_key_filter = ::SetWindowsHookExW(WH_MSGFILTER, &KeyFilter, nullptr /*hmod*/,
                                       ::GetCurrentThreadId());
  }
}

HtmlDialog::~HtmlDialog() {
  if (browser_) browser_->Destroy();
  auto& list = t_reap_list;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  if (--t_dialogs == 0 && t_key_filter) {
    ::UnhookWindowsHookEx(t_key_filter);
    t_key_filter = nullptr;
  }
}

const DispatchTable* HtmlDialog::GetDispatchTable() const { return &kDispatch; }
const MessageTable* HtmlDialog::GetMessageTable() const { return &kMessages; }

HtmlDialog* HtmlDialog::FromHandle(HWND hwnd) {
  return dynamic_cast<HtmlDialog*>(Dialog::FromHandle(hwnd));
}

BOOL HtmlDialog::OnInitDialog() {
  Dialog::OnInitDialog();
  // The object may host a window again; the previous one's browser goes with the reset below.
  if (browser_teardown_pending_) {
    auto& list = t_reap_list;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    browser_teardown_pending_ = false;
  }
  document_completed_ = false;
  browser_ = NewBrowser();
  if (browser_ && SUCCEEDED(browser_->Create(hwnd(), this))) {
    browser_alive_ = true;
    RECT client{};
    ::GetClientRect(hwnd(), &client);
    browser_->Resize(client);
    if (!url_.empty()) browser_->Navigate(url_);
  }
  return TRUE;
}

LRESULT HtmlDialog::OnSize(WPARAM, LPARAM) {
  const LRESULT result = Default();
  if (Browser* b = browser()) {
    RECT client{};
    ::GetClientRect(hwnd(), &client);
    b->Resize(client);
  }
  return result;
}

LRESULT HtmlDialog::OnDestroy(WPARAM, LPARAM) {
  // The browser leaves while its parent window still exists. Releasing it from inside one of
  // its own calls (a page closing its window, a box shown during a completion) would pull the
  // control out from under itself, so then it is only disconnected here.
  if (browser_alive_) {
    browser_alive_ = false;
    if (browser_busy()) {
      browser_->Disconnect();
      browser_teardown_pending_ = true;
    } else {
      browser_->Destroy();
    }
  }
  return Default();
}

LRESULT HtmlDialog::OnActivate(WPARAM wparam, LPARAM) {
  const LRESULT result = Default();
  if (Browser* b = browser()) {
    const bool active = LOWORD(wparam) != WA_INACTIVE;
    b->OnWindowActivate(active);
    // After the dialog manager restored its own focus: the page takes it.
    if (active && document_completed_) b->UiActivate();
  }
  return result;
}

void HtmlDialog::OnWindowGone() {
  if (!auto_delete_ && !browser_teardown_pending_) return;
  t_reap_list.push_back(this);
  // A thread timer: its procedure runs from whichever message loop is pumping, also a modal
  // one, and so never inside the script call that closed the window.
  if (!t_reap_timer) t_reap_timer = ::SetTimer(nullptr, 0, 10, &ReapTimer);
}

void CALLBACK HtmlDialog::ReapTimer(HWND, UINT, UINT_PTR, DWORD) {
  std::vector<HtmlDialog*> ready;
  auto& list = t_reap_list;
  for (auto it = list.begin(); it != list.end();) {
    if ((*it)->busy()) {
      ++it;
    } else {
      ready.push_back(*it);
      it = list.erase(it);
    }
  }
  if (list.empty() && t_reap_timer) {
    ::KillTimer(nullptr, t_reap_timer);
    t_reap_timer = 0;
  }
  for (HtmlDialog* dialog : ready) {
    if (dialog->auto_delete_) {
      delete dialog;
    } else {
      dialog->browser_teardown_pending_ = false;
      if (dialog->browser_) dialog->browser_->Destroy();
    }
  }
}

int HtmlDialog::RunScript(const std::wstring& text) {
  Browser* b = browser();
  if (!b) return 1;
  const BrowserCall call(browser_calls_);
  return static_cast<int>(b->ExecScript(text));
}

bool HtmlDialog::RouteKeyMessage(MSG& msg) {
  if (!IsKeyboardMessage(msg.message)) return false;
  HtmlDialog* page = PageAround(msg.hwnd);
  if (!page) return false;
  Browser* b = page->browser();
  if (!b) return false;
  // The page may close its window from a key handler; the browser stays until this returns.
  const BrowserCall call(page->browser_calls_);
  if (b->TranslateAccelerator(msg) != S_OK) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return true;
}

LRESULT CALLBACK HtmlDialog::KeyFilter(int code, WPARAM wparam, LPARAM lparam) {
  // Dialog and message box loops and the application's: menus and the move and size loops
  // handle their own keys.
  const bool routed =
      code == MSGF_DIALOGBOX || code == MSGF_MESSAGEBOX || code == kMsgFilterApplicationLoop;
  if (routed && lparam) {
    try {
      if (RouteKeyMessage(*reinterpret_cast<MSG*>(lparam))) return TRUE;
    } catch (...) {
      return TRUE;  // nothing escapes into the window manager; the key is lost
    }
  }
  return ::CallNextHookEx(t_key_filter, code, wparam, lparam);
}

void HtmlDialog::OnBrowserDocumentComplete(IDispatch* frame, const std::wstring& url) {
  const BrowserCall call(browser_calls_);
  OnDocumentComplete(frame, url);
  if (document_completed_) return;
  document_completed_ = true;
  // The page takes the keyboard focus once it has a document, when its window is the active
  // one; otherwise when the window becomes active.
  Browser* b = browser();
  if (b && hwnd() && ::GetActiveWindow() == hwnd()) b->UiActivate();
}

void HtmlDialog::OnDocumentComplete(IDispatch*, const std::wstring&) {}

BOOL HtmlDialog::CanAccessExternal() { return FALSE; }

HRESULT HtmlDialog::ShowContextMenu(DWORD, const POINT&) { return S_FALSE; }

HRESULT HtmlDialog::TranslateAccelerator(const MSG&) { return S_FALSE; }

IDispatch* HtmlDialog::GetExternal() {
  if (!external_enabled_ || !CanAccessExternal()) return nullptr;
  dispatch()->AddRef();
  return dispatch();
}

}  // namespace fx
