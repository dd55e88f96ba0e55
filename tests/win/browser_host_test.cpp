// How page windows host their browser, with test documents: which keys every message loop
// offers to the browser and which reach its window, when the browser is released if its
// window goes inside one of its own calls, and when it takes the keyboard focus.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/message_box_watcher.h"
#include "fixtures/message_pump.h"
#include "fixtures/test_browser.h"
#include "framework/application.h"
#include "framework/owner.h"
#include "host/scripted_page_dialog.h"

namespace {

using fixtures::TestBrowser;
using Key = TestBrowser::Key;

// Runs actions later, from whichever message loop is pumping: each is a message posted to a
// hidden window, so it runs in order after the messages posted before it.
class Later {
 public:
  Later() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &Proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"MiravoltBrowserHostTestLater";
    ::RegisterClassW(&wc);  // fails harmlessly when an earlier test registered it
    hwnd_ = ::CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              wc.hInstance, nullptr);
    ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  Later(const Later&) = delete;
  Later& operator=(const Later&) = delete;
  ~Later() { ::DestroyWindow(hwnd_); }

  void Run(std::function<void()> action) {
    actions_.push_back(std::move(action));
    ::PostMessageW(hwnd_, WM_APP, 0, 0);
  }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<Later*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message != WM_APP || !self || self->actions_.empty()) {
      return ::DefWindowProcW(hwnd, message, wparam, lparam);
    }
    const std::function<void()> action = std::move(self->actions_.front());
    self->actions_.pop_front();
    action();
    return 0;
  }

  HWND hwnd_ = nullptr;
  std::deque<std::function<void()>> actions_;
};

std::vector<Key> KeyDowns(const std::vector<Key>& keys) {
  std::vector<Key> downs;
  for (const Key& k : keys) {
    if (k.message == WM_KEYDOWN) downs.push_back(k);
  }
  return downs;
}

std::vector<Key> Downs(std::initializer_list<WPARAM> keys) {
  std::vector<Key> downs;
  for (WPARAM k : keys) downs.push_back({WM_KEYDOWN, k});
  return downs;
}

// Typing, Tab, Enter, Escape and the control's reload key, as the keyboard sends them to the
// control's window.
const WPARAM kKeys[] = {'A', VK_TAB, VK_RETURN, VK_ESCAPE, VK_F5};

void PostKeys(TestBrowser& browser) {
  for (WPARAM key : kKeys) ::PostMessageW(browser.control(), WM_KEYDOWN, key, 1);
}

BOOL CALLBACK PressOkOnMessageBox(HWND hwnd, LPARAM) {
  wchar_t name[16] = {};
  ::GetClassNameW(hwnd, name, 16);
  if (std::wstring(name) == L"#32770" && ::IsWindowVisible(hwnd)) {
    ::PostMessageW(hwnd, WM_COMMAND, IDOK, 0);
  }
  return TRUE;
}

// Closes this thread's message box.
void PressOkOnTheMessageBox() {
  ::EnumThreadWindows(::GetCurrentThreadId(), PressOkOnMessageBox, 0 /*lParam*/);
}

std::unique_ptr<CBaseDHtmlDlg> NewPageWindow(bool scripted) {
  if (scripted) return std::make_unique<CBaseDHtmlPgDlg>(L"page.html", L".container", nullptr);
  return std::make_unique<CBaseDHtmlDlg>(L"page.html", L".container", nullptr);
}

enum class Loop { kApplication, kModalDialog, kMessageBox };

// Runs the loop while keys are typed into the page, and returns the page's browser. The loop
// ends after the characters that the keys produce have been handled as well.
TestBrowser* TypeIntoPage(CBaseDHtmlDlg& window, Loop loop, Later& later) {
  TestBrowser* browser = nullptr;
  auto type = [&] {
    browser = TestBrowser::For(window.hwnd());
    if (!browser) return;
    browser->has_document = true;  // so that a command forwarded to the page would show
    PostKeys(*browser);
  };
  switch (loop) {
    case Loop::kApplication: {
      if (!window.Create(nullptr)) return nullptr;
      type();
      ::PostQuitMessage(0);
      fx::Application application;
      application.Run();
      break;
    }
    case Loop::kModalDialog:
      later.Run([&] {
        type();
        later.Run([&] { later.Run([&] { window.CloseWindow(0); }); });
      });
      window.DoModal();
      break;
    case Loop::kMessageBox:
      if (!window.Create(nullptr)) return nullptr;
      later.Run([&] {
        type();
        later.Run([&] { later.Run(&PressOkOnTheMessageBox); });
      });
      fx::AppMessageBox(L"box");
      break;
  }
  return browser;
}

TEST(BrowserHost, EveryLoopOffersKeysToTheBrowserAndOnlyItsShortcutsStayWithTheHost) {
  struct Case {
    const char* name;
    bool scripted;
    Loop loop;
    std::vector<Key> dispatched;
  };
  const std::vector<Key> all = Downs({'A', VK_TAB, VK_RETURN, VK_ESCAPE, VK_F5});
  const std::vector<Key> all_but_reload = Downs({'A', VK_TAB, VK_RETURN, VK_ESCAPE});
  const Case cases[] = {
      {"scripted, modeless", true, Loop::kApplication, all_but_reload},
      {"scripted, modal", true, Loop::kModalDialog, all_but_reload},
      {"scripted, under a message box", true, Loop::kMessageBox, all_but_reload},
      {"plain, modeless", false, Loop::kApplication, all},
      {"plain, modal", false, Loop::kModalDialog, all},
      {"plain, under a message box", false, Loop::kMessageBox, all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Later later;
    const auto window = NewPageWindow(c.scripted);
    TestBrowser* browser = TypeIntoPage(*window, c.loop, later);
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(KeyDowns(browser->offered), all);
    // What the browser left alone went to its window, not to the dialog manager: Enter and
    // Escape became no OK or Cancel command (which a scripted page would hear of).
    EXPECT_EQ(KeyDowns(browser->dispatched), c.dispatched);
    EXPECT_TRUE(browser->scripts.empty());
    // Characters typed are offered and reach the page too.
    const Key typed{WM_CHAR, 'a'};
    EXPECT_NE(std::find(browser->offered.begin(), browser->offered.end(), typed),
              browser->offered.end());
    ::DestroyWindow(window->hwnd());
  }
}

TEST(BrowserHost, BackspaceNavigatesNowhereButDeletesInFieldsOfScriptedPages) {
  struct Case {
    const char* name;
    bool scripted;
    bool in_field;
    bool dispatched;
  };
  const Case cases[] = {
      {"scripted, field", true, true, true},
      {"scripted, no field", true, false, false},
      {"plain, no field", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto window = NewPageWindow(c.scripted);
    ASSERT_TRUE(window->Create(nullptr));
    TestBrowser* browser = TestBrowser::For(window->hwnd());
    ASSERT_NE(browser, nullptr);
    browser->text_field_focused = c.in_field;
    MSG msg{browser->control(), WM_KEYDOWN, VK_BACK, 1, 0, {}};
    ASSERT_TRUE(fx::HtmlDialog::RouteKeyMessage(msg));
    EXPECT_EQ(KeyDowns(browser->dispatched).size(), c.dispatched ? 1u : 0u);
  }
}

TEST(BrowserHost, MessagesNotAimedAtAPagesBrowserAreLeftToTheLoop) {
  const auto window = NewPageWindow(true);
  ASSERT_TRUE(window->Create(nullptr));
  TestBrowser* browser = TestBrowser::For(window->hwnd());
  ASSERT_NE(browser, nullptr);
  MSG to_window{window->hwnd(), WM_KEYDOWN, VK_F5, 1, 0, {}};
  MSG not_a_key{browser->control(), WM_LBUTTONDOWN, 0, 0, 0, {}};
  MSG nowhere{nullptr, WM_KEYDOWN, VK_F5, 1, 0, {}};
  for (MSG* msg : {&to_window, &not_a_key, &nowhere}) {
    EXPECT_FALSE(fx::HtmlDialog::RouteKeyMessage(*msg));
  }
  EXPECT_TRUE(browser->offered.empty());
}

// Calls the page window's method through its page's external object, as page script does.
void CallFromPage(TestBrowser& browser, const wchar_t* method, int argument) {
  IDispatch* external = browser.external();
  ASSERT_NE(external, nullptr);
  LPOLESTR name = const_cast<LPOLESTR>(method);
  DISPID id = 0;
  ASSERT_EQ(external->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), S_OK);
  VARIANT arg{};
  arg.vt = VT_I4;
  arg.lVal = argument;
  DISPPARAMS params{&arg, nullptr, 1, 0};
  fx::UniqueVariant result;
  external->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result.get(),
                   nullptr, nullptr);
}

TEST(BrowserHost, AWindowGoneInsideTheBrowsersCallReleasesItOnlyAfterTheCallReturned) {
  enum class Inside { kScriptRun, kCompletionMessageBox };
  struct Case {
    const char* name;
    Inside inside;
    bool auto_delete;
  };
  const Case cases[] = {
      {"page script closes its modeless window", Inside::kScriptRun, true},
      {"page script closes an owned window", Inside::kScriptRun, false},
      {"window goes while a completion shows its box", Inside::kCompletionMessageBox, true},
      {"owned window goes while a completion shows its box", Inside::kCompletionMessageBox,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::MessageBoxWatcher watcher;
    Later later;
    TestBrowser::misuses = 0;
    const std::size_t live_before = TestBrowser::LiveCount();
    auto owned = std::make_unique<CBaseDHtmlPgDlg>(L"page.html", L".container", nullptr);
    ASSERT_TRUE(owned->Create(nullptr));
    CBaseDHtmlPgDlg* window = owned.get();
    if (c.auto_delete) {
      window->set_auto_delete(true);
      owned.release();
    }
    HWND hwnd = window->hwnd();
    TestBrowser* browser = TestBrowser::For(hwnd);
    ASSERT_NE(browser, nullptr);

    if (c.inside == Inside::kScriptRun) {
      browser->has_document = true;
      browser->during_script = [browser] { CallFromPage(*browser, L"CloseWindow", 7); };
      ::SendMessageW(hwnd, WM_PAGE_MESSAGE, 1, 2);
    } else {
      // No element matches: the box's loop runs while the completion is on the stack.
      later.Run([hwnd] { ::DestroyWindow(hwnd); });
      browser->Complete(L"file:///C:/P/page.html");
    }
    EXPECT_FALSE(::IsWindow(hwnd));
    EXPECT_EQ(TestBrowser::misuses, 0);
    EXPECT_TRUE(browser->disconnected());
    EXPECT_FALSE(browser->destroyed());
    EXPECT_EQ(browser->control(), nullptr);

    // Released once the loop runs again; an auto-delete window's object goes with it.
    for (int i = 0; i < 100; ++i) {
      if (c.auto_delete ? TestBrowser::LiveCount() == live_before : browser->destroyed()) break;
      fixtures::PumpMessagesFor(20);
    }
    if (c.auto_delete) {
      EXPECT_EQ(TestBrowser::LiveCount(), live_before);
    } else {
      EXPECT_TRUE(browser->destroyed());
    }
    EXPECT_EQ(TestBrowser::misuses, 0);
  }
}

TEST(BrowserHost, ThePageTakesTheFocusOnceItHasADocumentAndItsWindowIsActive) {
  auto element = std::make_shared<fixtures::TestElement>();
  element->class_name = L"container";
  element->rect = {0, 0, 100, 80};
  CBaseDHtmlPgDlg first(L"page.html", L".container", nullptr);
  CBaseDHtmlPgDlg second(L"page.html", L".container", nullptr);
  ASSERT_TRUE(first.Create(nullptr));
  ASSERT_TRUE(second.Create(nullptr));
  TestBrowser* a = TestBrowser::For(first.hwnd());
  TestBrowser* b = TestBrowser::For(second.hwnd());
  ASSERT_TRUE(a && b);
  a->elements = b->elements = {element};
  ::ShowWindow(first.hwnd(), SW_SHOW);
  ::ShowWindow(second.hwnd(), SW_SHOW);
  a->focus.clear();

  // Activation changes pass on; without a document the page does not take the focus.
  ::SetActiveWindow(first.hwnd());
  EXPECT_EQ(a->focus, std::vector<std::wstring>({L"active"}));
  b->focus.clear();
  // The active window's page takes it with its first document.
  a->Complete(L"file:///C:/P/page.html");
  EXPECT_EQ(a->focus, std::vector<std::wstring>({L"active", L"ui"}));
  // Setting up the other window's document activates that window.
  b->Complete(L"file:///C:/P/page.html");
  EXPECT_EQ(a->focus, std::vector<std::wstring>({L"active", L"ui", L"inactive"}));
  EXPECT_EQ(b->focus, std::vector<std::wstring>({L"active", L"ui"}));
  // Reactivated, a page with a document takes the focus again.
  ::SetActiveWindow(first.hwnd());
  EXPECT_EQ(a->focus,
            std::vector<std::wstring>({L"active", L"ui", L"inactive", L"active", L"ui"}));
  EXPECT_EQ(b->focus, std::vector<std::wstring>({L"active", L"ui", L"inactive"}));
}

}  // namespace
