// The tray icon on the notification area of Wine's shell: the services, the menu, the balloon
// countdown, the shell's restart message and the removal at exit.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "fixtures/message_pump.h"
#include "fixtures/popup_menu_picker.h"
#include "fixtures/test_browser.h"
#include "framework/owner.h"
#include "host/process_objects.h"
#include "host/scripted_page_dialog.h"
#include "tray/tray_services.h"

namespace {

using fixtures::TestBrowser;

fx::UniqueBstr Bstr(const std::wstring& s) {
  return fx::UniqueBstr(::SysAllocStringLen(s.data(), static_cast<UINT>(s.size())));
}

// Whether the notification area holds the icon of this window (identifier 0): a modification
// that changes nothing succeeds only for an icon that is there.
bool HasIcon(HWND owner) {
  NOTIFYICONDATAW probe{};
  probe.cbSize = sizeof(probe);
  probe.hWnd = owner;
  return ::Shell_NotifyIconW(NIM_MODIFY, &probe) != FALSE;
}

struct Item {
  std::wstring text;
  UINT id;
  bool operator==(const Item& o) const { return text == o.text && id == o.id; }
};
std::vector<Item> ItemsOf(HMENU menu) {
  std::vector<Item> items;
  for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
    wchar_t text[256] = {};
    ::GetMenuStringW(menu, i, text, 256, MF_BYPOSITION);
    items.push_back({text, ::GetMenuItemID(menu, i)});
  }
  return items;
}

// A scripted page window with a completed test document, so page calls run.
struct Window {
  Window() : dialog(L"page.html", L".container", nullptr) {
    EXPECT_TRUE(dialog.Create(nullptr));
    browser = TestBrowser::For(dialog.hwnd());
    auto container = std::make_shared<fixtures::TestElement>();
    container->class_name = L"container";
    container->tag_name = L"DIV";
    container->rect = {0, 0, 10, 10};
    browser->elements = {container};
    browser->Complete(L"file:///C:/P/page.html");
  }
  HWND hwnd() const { return dialog.hwnd(); }
  CBaseDHtmlPgDlg dialog;
  TestBrowser* browser = nullptr;
};

// Records every notification-area call with what the record held at the time, and passes it
// on to the shell, while it lives.
class RecordingShell final : public tray::NotifyIconShell {
 public:
  struct Call {
    DWORD message;
    UINT flags;
    std::wstring info;
    bool operator==(const Call& o) const {
      return message == o.message && flags == o.flags && info == o.info;
    }
  };
  RecordingShell() : previous_(tray::Tray().shell) { tray::Tray().shell = this; }
  RecordingShell(const RecordingShell&) = delete;
  RecordingShell& operator=(const RecordingShell&) = delete;
  ~RecordingShell() { tray::Tray().shell = previous_; }

  BOOL Notify(DWORD message, const NOTIFYICONDATAW& record) override {
    calls.push_back({message, record.uFlags, record.szInfo});
    records.push_back(record);
    return previous_->Notify(message, record);
  }
  std::vector<Call> calls;
  std::vector<NOTIFYICONDATAW> records;

 private:
  tray::NotifyIconShell* previous_;
};

void PrintTo(const RecordingShell::Call& c, std::ostream* os) {
  *os << "{" << c.message << ", 0x" << std::hex << c.flags << std::dec << ", \""
      << std::string(c.info.begin(), c.info.end()) << "\"}";
}

class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The shell's notification area comes up with the prefix; give it a bounded while.
    for (int i = 0; i < 100 && !::FindWindowW(L"Shell_TrayWnd", nullptr); ++i) ::Sleep(50);
    ASSERT_NE(::FindWindowW(L"Shell_TrayWnd", nullptr), nullptr) << "no notification area";
  }
  void TearDown() override {
    tray::TrayState& tray = tray::Tray();
    tray.Remove();
    tray.menu.reset();
    tray.record = NOTIFYICONDATAW{};
    tray.balloon_window = nullptr;
  }
};

TEST_F(TrayTest, ShowTrayFromThePageAddsTheIconWithTooltipAndMenu) {
  Window w;
  // Through the window's script interface, so the argument order is the page's: tooltip first.
  LPOLESTR names[] = {const_cast<LPOLESTR>(L"showtray")};
  DISPID id = DISPID_UNKNOWN;
  ASSERT_EQ(w.dialog.dispatch()->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
  const fx::UniqueBstr tip = Bstr(L"Miravolt"), menu = Bstr(L"Open,1,Quit,2");
  VARIANTARG args[2] = {};  // in reverse order
  args[0].vt = VT_BSTR;
  args[0].bstrVal = menu.get();
  args[1].vt = VT_BSTR;
  args[1].bstrVal = tip.get();
  DISPPARAMS params{args, nullptr, 2, 0};
  ASSERT_EQ(w.dialog.dispatch()->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr,
                                        nullptr, nullptr),
            S_OK);

  const tray::TrayState& tray = tray::Tray();
  EXPECT_TRUE(tray.shown);
  EXPECT_TRUE(HasIcon(w.hwnd()));
  EXPECT_EQ(tray.record.uFlags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP));
  EXPECT_STREQ(tray.record.szTip, L"Miravolt");
  EXPECT_EQ(ItemsOf(tray.menu.get()), (std::vector<Item>{{L"Open", 1}, {L"Quit", 2}}));
}

TEST_F(TrayTest, ASecondShowTrayUpdatesTheIconAndDestroysTheEarlierMenu) {
  Window w;
  services::ShowTray(w.dialog, Bstr(L"First").get(), L"Open,1,Quit,2");
  const HMENU first_menu = tray::Tray().menu.get();
  ASSERT_TRUE(::IsMenu(first_menu));
  services::ShowTray(w.dialog, Bstr(L"Second").get(), L"name,5,extra");

  const tray::TrayState& tray = tray::Tray();
  EXPECT_TRUE(HasIcon(w.hwnd()));
  EXPECT_STREQ(tray.record.szTip, L"Second");
  EXPECT_EQ(ItemsOf(tray.menu.get()), (std::vector<Item>{{L"name", 5}}));
  EXPECT_FALSE(::IsMenu(first_menu));  // not leaked

  // A null tooltip counts as empty; text without a comma gives an empty menu.
  services::ShowTray(w.dialog, nullptr, L"no items");
  EXPECT_STREQ(tray.record.szTip, L"");
  EXPECT_EQ(::GetMenuItemCount(tray.menu.get()), 0);
}

TEST_F(TrayTest, TextsAreCutToTheirFields) {
  Window w;
  const std::wstring long_text(300, L'x');
  services::ShowTray(w.dialog, Bstr(long_text).get(), L"");
  services::ShowTip(w.dialog, Bstr(long_text).get(), Bstr(long_text).get(), 1000);
  const NOTIFYICONDATAW& record = tray::Tray().record;
  EXPECT_EQ(std::wstring(record.szTip), long_text.substr(0, 127));
  EXPECT_EQ(std::wstring(record.szInfo), long_text.substr(0, 255));
  EXPECT_EQ(std::wstring(record.szInfoTitle), long_text.substr(0, 63));
}

TEST_F(TrayTest, ShowTipBeforeShowTrayAddsTheIconWithoutTooltipOrMenu) {
  Window w;
  services::ShowTip(w.dialog, Bstr(L"Title").get(), Bstr(L"Text").get(), 3000);
  const tray::TrayState& tray = tray::Tray();
  EXPECT_TRUE(HasIcon(w.hwnd()));
  EXPECT_EQ(tray.record.uFlags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO));
  EXPECT_STREQ(tray.record.szTip, L"");
  EXPECT_STREQ(tray.record.szInfoTitle, L"Title");
  EXPECT_STREQ(tray.record.szInfo, L"Text");
  EXPECT_EQ(tray.record.uTimeout, 3000u);
  EXPECT_EQ(tray.record.dwInfoFlags, static_cast<DWORD>(NIIF_INFO));
  EXPECT_FALSE(tray.menu);

  // A right click shows nothing (a picker stands by to close a menu that should not be there).
  fixtures::PopupMenuPicker picker(-1, 500);
  ::SendMessageW(w.hwnd(), WM_TRAY_NOTIFY, 0, WM_RBUTTONDOWN);
  EXPECT_TRUE(picker.Finish().empty());
}

TEST_F(TrayTest, TheBalloonGoesAwayWhenItsTimeHasRunOut) {
  Window w;
  services::ShowTray(w.dialog, Bstr(L"tip").get(), L"");
  services::ShowTip(w.dialog, Bstr(L"Title").get(), Bstr(L"Text").get(), 250);
  const NOTIFYICONDATAW& record = tray::Tray().record;
  for (int i = 0; i < 100 && record.szInfo[0] != L'\0'; ++i) fixtures::PumpMessagesFor(50);
  EXPECT_STREQ(record.szInfo, L"");
  EXPECT_EQ(static_cast<int>(record.uTimeout), -50);  // three ticks: 250, 150, 50
  EXPECT_TRUE(HasIcon(w.hwnd()));
  // The countdown stopped its timer: there is none left to kill.
  EXPECT_FALSE(::KillTimer(w.hwnd(), kBalloonTimer));
}

// Pumps messages until the balloon countdown has ended (at most five seconds), then a while
// longer, so a second countdown left running would tick on.
void RunCountdownOut() {
  for (int i = 0; i < 100 && tray::Tray().record.szInfo[0] != L'\0'; ++i) {
    fixtures::PumpMessagesFor(50);
  }
  fixtures::PumpMessagesFor(400);
}

// What reaches the notification area, call by call. Every call carries the icon as its first
// owner's creation prepared it.
TEST_F(TrayTest, TheShellSeesEachAddModifyAndDeleteWithItsFlags) {
  using Call = RecordingShell::Call;
  constexpr UINT kTray = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  constexpr UINT kTip = kTray | NIF_INFO;
  const auto tray = [](Window& w, const wchar_t* tip) {
    services::ShowTray(w.dialog, Bstr(tip).get(), L"Open,1");
  };
  const auto balloon = [](Window& w, const wchar_t* text, int ms) {
    services::ShowTip(w.dialog, Bstr(L"Title").get(), Bstr(text).get(), ms);
  };
  const struct {
    const char* what;
    std::function<void(Window& owner, Window& other)> act;
    std::vector<Call> calls;
  } cases[] = {
      {"a shown icon is updated in place",
       [&](Window& w, Window&) {
         tray(w, L"first");
         tray(w, L"second");
       },
       {{NIM_ADD, kTray, L""}, {NIM_MODIFY, kTray, L""}}},
      {"the balloon is taken away when its time has run out",
       [&](Window& w, Window&) {
         balloon(w, L"Text", 250);
         RunCountdownOut();
       },
       {{NIM_ADD, kTip, L"Text"}, {NIM_MODIFY, kTip, L""}}},
      {"a ShowTray during the countdown does not keep the balloon",
       [&](Window& w, Window&) {
         balloon(w, L"Text", 250);
         tray(w, L"tip");
         RunCountdownOut();
       },
       {{NIM_ADD, kTip, L"Text"}, {NIM_MODIFY, kTray, L"Text"}, {NIM_MODIFY, kTip, L""}}},
      {"a second ShowTip from another window runs one countdown",
       [&](Window& w, Window& other) {
         balloon(w, L"One", 300);
         balloon(other, L"Two", 300);
         RunCountdownOut();
         EXPECT_EQ(static_cast<int>(tray::Tray().record.uTimeout), 0);  // 300, 200, 100
         EXPECT_FALSE(::KillTimer(w.hwnd(), kBalloonTimer));
         EXPECT_FALSE(::KillTimer(other.hwnd(), kBalloonTimer));
       },
       {{NIM_ADD, kTip, L"One"}, {NIM_MODIFY, kTip, L"Two"}, {NIM_MODIFY, kTip, L""}}},
      {"removed, then added anew",
       [&](Window& w, Window& other) {
         tray(w, L"tip");
         services::FreeTray(other.dialog);
         services::FreeTray(other.dialog);
         tray(w, L"again");
       },
       {{NIM_ADD, kTray, L""}, {NIM_DELETE, kTray, L""}, {NIM_ADD, kTray, L""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      Window first;
      Window newest;
      // The newest window owns the record until the icon is shown.
      ASSERT_EQ(tray::Tray().record.hWnd, newest.hwnd());
      RecordingShell shell;
      c.act(newest, first);
      EXPECT_EQ(shell.calls, c.calls);
      for (const NOTIFYICONDATAW& record : shell.records) {
        EXPECT_EQ(record.cbSize, static_cast<DWORD>(NOTIFYICONDATAW_V3_SIZE));
        EXPECT_EQ(record.hWnd, newest.hwnd());
        EXPECT_EQ(record.uID, 0u);
        EXPECT_EQ(record.uCallbackMessage, WM_TRAY_NOTIFY);
        EXPECT_NE(record.hIcon, nullptr);
        EXPECT_EQ(record.hIcon, tray::Tray().window_icon);
      }
    }
    TearDown();
  }
}

// The page's script runs on inside the menu loop; here it notes the foreground window.
HWND g_foreground_in_menu = nullptr;
void CALLBACK NoteForeground(HWND, UINT, UINT_PTR timer, DWORD) {
  ::KillTimer(nullptr, timer);
  g_foreground_in_menu = ::GetForegroundWindow();
}

TEST_F(TrayTest, TheMenuOwnerIsForegroundWhileItsMenuIsOpenAndHearsFromItOnceMore) {
  Window w;
  services::ShowTray(w.dialog, Bstr(L"tip").get(), L"Open,1,Quit,2");
  // The user works in another window when clicking the icon.
  HWND other = ::CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10,
                                 nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  // Programs of other tests may take the foreground at any moment; a few clicks give the
  // owner's turn in front a fair chance to be seen.
  bool owner_in_front = false;
  for (int attempt = 0; attempt < 5 && !owner_in_front; ++attempt) {
    ::SetForegroundWindow(other);
    g_foreground_in_menu = nullptr;
    ASSERT_NE(::SetTimer(nullptr, 0, 50, &NoteForeground), 0u);
    fixtures::PopupMenuPicker picker(-1, 5000, 500);
    ::SendMessageW(w.hwnd(), WM_TRAY_NOTIFY, 0, WM_RBUTTONDOWN);
    EXPECT_EQ(picker.Finish(), (std::vector<std::wstring>{L"Open", L"Quit"}));
    owner_in_front = g_foreground_in_menu == w.hwnd();
    // A message follows the menu for its owner.
    bool null_message = false;
    MSG msg;
    for (int i = 0; i < 100 && ::PeekMessageW(&msg, w.hwnd(), 0, 0, PM_REMOVE); ++i) {
      if (msg.message == WM_NULL) null_message = true;
      ::DispatchMessageW(&msg);
    }
    EXPECT_TRUE(null_message);
  }
  EXPECT_TRUE(owner_in_front);
  ::DestroyWindow(other);
}

TEST_F(TrayTest, AMenuChoiceReachesThePageAfterTheMenuClosed) {
  Window w;
  services::ShowTray(w.dialog, Bstr(L"tip").get(), L"Open,1,Quit,2");
  fixtures::PopupMenuPicker picker(1);
  // Returns when the menu has closed.
  EXPECT_EQ(::SendMessageW(w.hwnd(), WM_TRAY_NOTIFY, 0, WM_RBUTTONDOWN), 0);
  EXPECT_EQ(picker.Finish(), (std::vector<std::wstring>{L"Open", L"Quit"}));
  EXPECT_TRUE(w.browser->scripts.empty());
  for (int i = 0; i < 50 && w.browser->scripts.empty(); ++i) fixtures::PumpMessagesFor(20);
  EXPECT_EQ(w.browser->scripts, std::vector<std::wstring>{L"UI.onUserMessage(2, 0);"});
  EXPECT_TRUE(tray::Tray().menu);  // the menu stays for the next click
}

// The page's script runs on inside the menu loop; here it sets up a new tray menu while the
// old one is open.
CBaseDHtmlPgDlg* g_replacing_window = nullptr;
void CALLBACK ReplaceTrayMenu(HWND, UINT, UINT_PTR timer, DWORD) {
  ::KillTimer(nullptr, timer);
  services::ShowTray(*g_replacing_window, Bstr(L"later").get(), L"Exit,9");
}

TEST_F(TrayTest, AMenuReplacedWhileOpenStillDeliversItsChoice) {
  Window w;
  services::ShowTray(w.dialog, Bstr(L"tip").get(), L"Open,1,Quit,2");
  const HMENU open_menu = tray::Tray().menu.get();
  g_replacing_window = &w.dialog;
  ASSERT_NE(::SetTimer(nullptr, 0, 50, &ReplaceTrayMenu), 0u);
  fixtures::PopupMenuPicker picker(0, 5000, 500);
  ::SendMessageW(w.hwnd(), WM_TRAY_NOTIFY, 0, WM_RBUTTONDOWN);
  EXPECT_EQ(picker.Finish(), (std::vector<std::wstring>{L"Open", L"Quit"}));
  EXPECT_STREQ(tray::Tray().record.szTip, L"later");  // the replacement happened meanwhile
  for (int i = 0; i < 50 && w.browser->scripts.empty(); ++i) fixtures::PumpMessagesFor(20);
  EXPECT_EQ(w.browser->scripts, std::vector<std::wstring>{L"UI.onUserMessage(1, 0);"});
  // The closed menu is gone; the new one stays.
  EXPECT_FALSE(::IsMenu(open_menu));
  EXPECT_EQ(ItemsOf(tray::Tray().menu.get()), (std::vector<Item>{{L"Exit", 9}}));
}

TEST_F(TrayTest, TheRecordFollowsTheNewestWindowUntilTheIconIsShown) {
  const tray::TrayState& tray = tray::Tray();
  Window first;
  services::ShowTray(first.dialog, Bstr(L"tip").get(), L"Open,1");
  Window second;
  EXPECT_EQ(tray.record.hWnd, first.hwnd());  // shown: new windows leave the record alone

  services::FreeTray(second.dialog);
  EXPECT_FALSE(tray.shown);
  EXPECT_FALSE(HasIcon(first.hwnd()));
  services::FreeTray(second.dialog);  // nothing shown: nothing to do

  Window third;
  EXPECT_EQ(tray.record.hWnd, third.hwnd());
  services::ShowTray(third.dialog, Bstr(L"again").get(), L"Open,1");
  EXPECT_TRUE(HasIcon(third.hwnd()));
}

TEST_F(TrayTest, TheShellsRestartMessageAddsAShownIconAgain) {
  Window owner;
  const UINT taskbar_created = TaskbarCreatedMessage();
  ASSERT_NE(taskbar_created, 0u);
  // Nothing shown: nothing is added.
  ::SendMessageW(owner.hwnd(), taskbar_created, 0, 0);
  EXPECT_FALSE(HasIcon(owner.hwnd()));

  services::ShowTray(owner.dialog, Bstr(L"tip").get(), L"Open,1");
  Window other;
  // A restarted shell has lost the icon.
  NOTIFYICONDATAW lost = tray::Tray().record;
  ASSERT_TRUE(::Shell_NotifyIconW(NIM_DELETE, &lost));
  ::SendMessageW(other.hwnd(), taskbar_created, 0, 0);
  EXPECT_FALSE(HasIcon(owner.hwnd()));  // only the icon's owner adds it
  ::SendMessageW(owner.hwnd(), taskbar_created, 0, 0);
  EXPECT_TRUE(HasIcon(owner.hwnd()));
}

TEST_F(TrayTest, TheIconIsGoneAfterTheProcessEndsNormally) {
  Window owner;
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring program(path);
  program = program.substr(0, program.rfind(L'\\')) + L"\\..\\fixtures\\tray_exit_child.exe";
  std::wstring command = L"\"" + program + L"\" " +
                         std::to_wstring(static_cast<long long>(
                             reinterpret_cast<INT_PTR>(owner.hwnd())));
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(::CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, FALSE,
                               CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process))
      << "tray_exit_child.exe missing";
  const fx::UniqueHandle child(process.hProcess), thread(process.hThread);
  ASSERT_EQ(::WaitForSingleObject(child.get(), 20000), WAIT_OBJECT_0);
  DWORD code = 1;
  ::GetExitCodeProcess(child.get(), &code);
  EXPECT_EQ(code, 0u) << "the child did not show the icon";
  const bool left_behind = HasIcon(owner.hwnd());
  EXPECT_FALSE(left_behind);
  if (left_behind) {
    NOTIFYICONDATAW cleanup{};
    cleanup.cbSize = sizeof(cleanup);
    cleanup.hWnd = owner.hwnd();
    ::Shell_NotifyIconW(NIM_DELETE, &cleanup);
  }
}

}  // namespace
