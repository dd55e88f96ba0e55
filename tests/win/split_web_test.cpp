// Split web windows on real windows under Wine, with test documents: the frame fitted around
// its body, the frame page's scripts, moving as one, closing, and the modal service.
#include "host/split_web.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "fixtures/message_box_watcher.h"
#include "fixtures/message_pump.h"
#include "fixtures/test_browser.h"
#include "fixtures/window_facts.h"
#include "framework/owner.h"
#include "framework/script_engine.h"
#include "framework/text.h"
#include "host/process_objects.h"
#include "host/split_rules.h"

namespace {

using fixtures::AlphaOf;
using fixtures::RegionBox;
using fixtures::TestBrowser;
using fixtures::DivElement;
using fixtures::TestElement;

const wchar_t kLocalBody[] = L"file:///C:/P/res/body.html";
const wchar_t kRemoteBody[] = L"http://127.0.0.1/body.html";

RECT WindowRect(HWND hwnd) {
  RECT r{};
  ::GetWindowRect(hwnd, &r);
  return r;
}

bool IsTopmost(HWND hwnd) { return (::GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

// True when a comes before b in the Z order.
bool IsAbove(HWND a, HWND b) {
  for (HWND h = ::GetWindow(a, GW_HWNDNEXT); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
    if (h == b) return true;
  }
  return false;
}

// Pumps messages until the window is visible or five seconds have passed.
bool VisibleSoon(HWND hwnd) {
  for (int i = 0; i < 100 && !::IsWindowVisible(hwnd); ++i) fixtures::PumpMessagesFor(50);
  return ::IsWindowVisible(hwnd) != FALSE;
}

// Gives the frame its page (shaping element, container, title) and completes it.
void CompleteFrame(CBaseSplitWeb& frame, HRESULT script_result = S_OK) {
  TestBrowser* browser = TestBrowser::For(frame.hwnd());
  ASSERT_NE(browser, nullptr);
  browser->elements = {DivElement(L"", L"frame", {0, 0, 300, 200}),
                       DivElement(L"", L"container", {1, 30, 299, 199}),
                       DivElement(L"", L"title", {1, 1, 299, 29})};
  browser->title = L"frame page";
  browser->script_result = script_result;
  browser->Complete(L"file:///C:/P/res/frame.html");
}

// Gives the body its page, with the element #body when rect is given, and completes it.
void CompleteBody(CBaseSplitBodyWeb& body, const wchar_t* url, const RECT* rect) {
  TestBrowser* browser = TestBrowser::For(body.hwnd());
  ASSERT_NE(browser, nullptr);
  browser->elements.clear();
  if (rect) browser->elements.push_back(DivElement(L"body", L"", *rect));
  browser->Complete(url);
}

// A split frame created modelessly, so a test can drive it without a modal loop.
struct Frame {
  explicit Frame(const std::wstring& title = L"Title")
      : dialog(L"frame.html", L".frame", L"body.html", L"#body", title, nullptr) {
    EXPECT_TRUE(dialog.Create(nullptr));
  }
  CBaseSplitWeb dialog;
};

// What "$('.title').text(...)" hands to the title element when JScript runs the script text
// against a stand-in for jQuery; "(failed)" when the script does not run.
std::wstring TitleShownBy(const std::wstring& script) {
  fx::ScriptEngine engine;
  if (FAILED(engine.Create())) return L"(no engine)";
  engine.Execute(
      L"var shown = '(not set)';"
      L"function $(selector) {"
      L"  return { text: function (t) { if (selector == '.title') shown = t; } };"
      L"}");
  if (FAILED(engine.Execute(script))) return L"(failed)";
  fx::UniqueVariant result;
  if (FAILED(engine.Evaluate(L"shown", result.put())) || result->vt != VT_BSTR) return L"(none)";
  return std::wstring(result->bstrVal, ::SysStringLen(result->bstrVal));
}

class SplitWebTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_base_ = host::PageBaseDirectory();
    browsers_before_ = TestBrowser::LiveCount();
  }
  void TearDown() override {
    host::PageBaseDirectory() = saved_base_;
    // Bodies free themselves some time after their windows are gone.
    fixtures::PumpMessagesFor(100);
    EXPECT_EQ(TestBrowser::LiveCount(), browsers_before_);
  }
  std::wstring saved_base_;
  size_t browsers_before_ = 0;
};

TEST_F(SplitWebTest, FrameCompletionMakesAHiddenBodyAndStaysTransparent) {
  Frame f;
  CompleteFrame(f.dialog);
  CBaseSplitBodyWeb* body = f.dialog.Body();
  ASSERT_NE(body, nullptr);
  HWND b = body->hwnd();
  EXPECT_EQ(::GetWindow(b, GW_OWNER), f.dialog.hwnd());
  EXPECT_FALSE(::IsWindowVisible(b));
  const RECT r = WindowRect(b);
  EXPECT_EQ(r.right - r.left, 800);
  EXPECT_EQ(r.bottom - r.top, 600);
  // The body page resolves beside the frame page.
  EXPECT_EQ(TestBrowser::For(b)->navigated(), L"file:\\\\\\C:\\P\\res\\body.html");
  // Until the body is placed, neither window turns opaque by itself.
  fixtures::PumpMessagesFor(250);
  EXPECT_EQ(AlphaOf(f.dialog.hwnd()), 0);
  EXPECT_EQ(AlphaOf(b), 0);
  EXPECT_TRUE(TestBrowser::For(f.dialog.hwnd())->scripts.empty());
}

TEST_F(SplitWebTest, BodyTimerFitsTheFrameAroundTheBodyAndShowsBoth) {
  const RECT at_origin = {0, 0, 600, 400};
  const RECT offset = {50, 70, 650, 470};
  const struct {
    const char* what;
    const wchar_t* url;
    const RECT* element;
    HRESULT frame_scripts;
    LONG element_left, element_top;  // the body's element after its set-up
    LONG width, height;              // of the body's element
    bool message;
  } cases[] = {
      {"local page", kLocalBody, &offset, S_OK, 0, 0, 600, 400, false},
      {"remote page", kRemoteBody, &offset, S_OK, 50, 70, 600, 400, false},
      {"element missing", kLocalBody, nullptr, S_OK, 0, 0, 400, 300, true},
      {"frame page without jQuery", kLocalBody, &at_origin, static_cast<HRESULT>(0x800A1391), 0, 0,
       600, 400, false},
  };
  RECT desktop{};
  ::GetWindowRect(::GetDesktopWindow(), &desktop);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring title = L"It's C:\\dir </script>";
    Frame f(title);
    HWND frame = f.dialog.hwnd();
    CompleteFrame(f.dialog, c.frame_scripts);
    CBaseSplitBodyWeb* body = f.dialog.Body();
    ASSERT_NE(body, nullptr);
    HWND b = body->hwnd();
    {
      fixtures::MessageBoxWatcher watcher;
      CompleteBody(*body, c.url, c.element);
      EXPECT_EQ(watcher.seen().size(), c.message ? 1u : 0u);
    }
    ASSERT_TRUE(VisibleSoon(b));

    const LONG fw = c.width + 2, fh = c.height + 31;
    const RECT fr = WindowRect(frame);
    EXPECT_EQ(fr.right - fr.left, fw);
    EXPECT_EQ(fr.bottom - fr.top, fh);
    EXPECT_EQ(f.dialog.m_rcElement.right, fw);
    EXPECT_EQ(f.dialog.m_rcElement.bottom, fh);
    const RECT region = RegionBox(frame);
    EXPECT_EQ(region.right - region.left, fw);
    EXPECT_EQ(region.bottom - region.top, fh);
    // Centred on the screen as a whole.
    EXPECT_EQ(fr.left, ((desktop.right - desktop.left) - fw) / 2);
    EXPECT_EQ(fr.top, ((desktop.bottom - desktop.top) - fh) / 2);
    // The body's element starts 1 right of and 30 below the frame's corner.
    const RECT br = WindowRect(b);
    EXPECT_EQ(br.left + c.element_left, fr.left + 1);
    EXPECT_EQ(br.top + c.element_top, fr.top + 30);
    EXPECT_EQ(AlphaOf(frame), 255);
    EXPECT_EQ(AlphaOf(b), 255);

    const std::vector<std::wstring>& scripts = TestBrowser::For(frame)->scripts;
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_EQ(scripts[0], L"$('.container').css('width', '" + std::to_wstring(c.width) +
                              L"px');$('.container').css('height', '" +
                              std::to_wstring(c.height + 29) + L"px');");
    EXPECT_EQ(TitleShownBy(scripts[1]), title);
  }
}

TEST_F(SplitWebTest, TitleScriptShowsEveryTitleExactlyAsGiven) {
  const std::wstring titles[] = {
      L"Settings",
      L"",
      L"It's",
      L"say \"hi\"",
      L"C:\\dir\\",
      L"\\'",
      L"two\r\nlines\n",
      L"tab\there",
      std::wstring(L"nul\0inside", 10),
      L"x\u2028y\u2029z",
      L"</script><script>external.CloseWindow(1)</script>",
      L"');shown = 'injected';('",
      L"设置 ©",
  };
  for (const auto& title : titles) {
    const std::wstring script = fx::ToWide(host::TitleScript(fx::AsU16(title)));
    EXPECT_EQ(TitleShownBy(script), title) << script;
  }
}

TEST_F(SplitWebTest, MovingTheFrameMovesTheBodyAndKeepsBothOnTop) {
  Frame f;
  CompleteFrame(f.dialog);
  CBaseSplitBodyWeb* body = f.dialog.Body();
  ASSERT_NE(body, nullptr);
  const RECT element = {50, 70, 650, 470};
  CompleteBody(*body, kRemoteBody, &element);
  ASSERT_TRUE(VisibleSoon(body->hwnd()));

  HWND other = ::CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 0, 0,
                                 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(IsAbove(other, body->hwnd()));
  f.dialog.Move(100, 120);
  const RECT br = WindowRect(body->hwnd());
  EXPECT_EQ(br.left, 100 + 1 - 50);
  EXPECT_EQ(br.top, 120 + 30 - 70);
  EXPECT_TRUE(IsTopmost(f.dialog.hwnd()));
  EXPECT_TRUE(IsTopmost(body->hwnd()));
  // Frame first, then the body: the body ends up on top of both.
  EXPECT_TRUE(IsAbove(body->hwnd(), f.dialog.hwnd()));
  EXPECT_TRUE(IsAbove(body->hwnd(), other));
  ::DestroyWindow(other);
}

// A page with an iframe completes once more for the iframe's document, from the same browser.
TEST_F(SplitWebTest, AFrameInsideEitherPageKeepsTheBodyAndWhereThePairWasMoved) {
  Frame f;
  CompleteFrame(f.dialog);
  CBaseSplitBodyWeb* body = f.dialog.Body();
  ASSERT_NE(body, nullptr);
  HWND body_window = body->hwnd();
  TestBrowser::For(f.dialog.hwnd())->Complete(L"file:///C:/P/res/frame_ad.html", false);
  EXPECT_EQ(f.dialog.Body(), body);
  EXPECT_TRUE(::IsWindow(body_window));

  const RECT element = {50, 70, 650, 470};
  CompleteBody(*body, kRemoteBody, &element);
  ASSERT_TRUE(VisibleSoon(body_window));
  f.dialog.Move(100, 120);
  TestBrowser::For(body_window)->Complete(L"http://127.0.0.1/body_ad.html", false);
  // Long past the placement delay.
  fixtures::PumpMessagesFor(400);
  EXPECT_EQ(WindowRect(f.dialog.hwnd()).left, 100);
  EXPECT_EQ(WindowRect(f.dialog.hwnd()).top, 120);
  EXPECT_EQ(WindowRect(body_window).left, 100 + 1 - 50);
  EXPECT_EQ(f.dialog.Body(), body);
}

// Records, and swallows, what a window is sent to start moving with the mouse.
struct MoveStartSpy {
  static WNDPROC previous;
  static int starts;
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCLBUTTONDOWN) {
      ++starts;
      return 0;
    }
    return ::CallWindowProcW(previous, hwnd, message, wparam, lparam);
  }
};
WNDPROC MoveStartSpy::previous = nullptr;
int MoveStartSpy::starts = 0;

TEST_F(SplitWebTest, TheBodysPageCannotDragItButTheFramesCan) {
  Frame f;
  CompleteFrame(f.dialog);
  CBaseSplitBodyWeb* body = f.dialog.Body();
  ASSERT_NE(body, nullptr);
  const struct {
    const char* what;
    CBaseDHtmlDlg* window;
    int starts;
  } cases[] = {{"body", body, 0}, {"frame", &f.dialog, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HWND hwnd = c.window->hwnd();
    MoveStartSpy::starts = 0;
    MoveStartSpy::previous = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MoveStartSpy::Proc)));
    // As the page calls it.
    fx::ScriptEngine engine;
    ASSERT_HRESULT_SUCCEEDED(engine.Create());
    ASSERT_HRESULT_SUCCEEDED(engine.AddObject(L"external", c.window->dispatch(), false));
    EXPECT_HRESULT_SUCCEEDED(engine.Execute(L"external.DrapAndDrop();"));
    engine.Close();
    ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(MoveStartSpy::previous));
    EXPECT_EQ(MoveStartSpy::starts, c.starts);
  }
}

TEST_F(SplitWebTest, ANewFrameCompletionReplacesTheBodyAndClosingTheBodyLeavesTheFrame) {
  Frame f;
  CompleteFrame(f.dialog);
  CBaseSplitBodyWeb* first = f.dialog.Body();
  ASSERT_NE(first, nullptr);
  HWND first_window = first->hwnd();
  CompleteFrame(f.dialog);
  CBaseSplitBodyWeb* second = f.dialog.Body();
  ASSERT_NE(second, nullptr);
  HWND second_window = second->hwnd();
  EXPECT_NE(second_window, first_window);
  EXPECT_FALSE(::IsWindow(first_window));
  int owned = 0;
  for (HWND h = ::GetTopWindow(nullptr); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
    if (::GetWindow(h, GW_OWNER) == f.dialog.hwnd()) ++owned;
  }
  EXPECT_EQ(owned, 1);
  // The earlier body's object is freed: only the frame and one body hold a browser.
  fixtures::PumpMessagesFor(100);
  EXPECT_EQ(TestBrowser::LiveCount(), browsers_before_ + 2);

  // The body's page closes its own window: the frame stays and moves alone.
  EXPECT_EQ(second->CloseWindow(3), 3);
  EXPECT_FALSE(::IsWindow(second_window));
  EXPECT_TRUE(::IsWindow(f.dialog.hwnd()));
  EXPECT_EQ(f.dialog.Body(), nullptr);
  f.dialog.Move(30, 40);
  EXPECT_EQ(WindowRect(f.dialog.hwnd()).left, 30);
  fixtures::PumpMessagesFor(100);
  EXPECT_EQ(TestBrowser::LiveCount(), browsers_before_ + 1);
}

TEST_F(SplitWebTest, SplitPagesReachTheCatalogueButNotTheNetworkMethods) {
  Frame f;
  CompleteFrame(f.dialog);
  ASSERT_NE(f.dialog.Body(), nullptr);
  const struct {
    const wchar_t* name;
    bool known;
  } names[] = {
      {L"CreateSplitWeb", true}, {L"getpair", true},         {L"ShellExecuteAndWait", true},
      {L"CloseWindow", true},    {L"DrapAndDrop", true},     {L"SetAutoConfigProxy", false},
      {L"GetProxyType", false},  {L"GetNetworkInfo", false},
  };
  for (fx::HtmlDialog* window :
       {static_cast<fx::HtmlDialog*>(&f.dialog), static_cast<fx::HtmlDialog*>(f.dialog.Body())}) {
    for (const auto& n : names) {
      LPOLESTR name = const_cast<LPOLESTR>(n.name);
      DISPID id = DISPID_UNKNOWN;
      const HRESULT hr = window->dispatch()->GetIDsOfNames(IID_NULL, &name, 1, 0, &id);
      EXPECT_EQ(hr == S_OK, n.known) << static_cast<const void*>(window) << " "
                                     << std::string(n.name, n.name + wcslen(n.name));
    }
  }
}

// Drives the split window that CreateSplitWeb runs modally, as its two pages would: completes
// the frame's page, then the body's, and once the body shows, closes the frame from its page.
// Gives up after about ten seconds by ending the modal loop with -2.
struct SplitDriver {
  static int step;
  static int ticks;
  static HWND body_window;
  static int close_result;
  // Seen once the frame runs: its owner, and whether the window that opened it takes input.
  static HWND frame_owner;
  static HWND opener;
  static bool opener_enabled;

  static BOOL CALLBACK FindModalFrame(HWND hwnd, LPARAM out) {
    auto* frame = dynamic_cast<CBaseSplitWeb*>(fx::HtmlDialog::FromHandle(hwnd));
    if (frame && frame->in_modal_loop()) *reinterpret_cast<CBaseSplitWeb**>(out) = frame;
    return TRUE;
  }
  static CBaseSplitWeb* ModalFrame() {
    CBaseSplitWeb* found = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), &FindModalFrame, reinterpret_cast<LPARAM>(&found));
    return found;
  }

  static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
    CBaseSplitWeb* frame = ModalFrame();
    if (++ticks > 200) {
      ::KillTimer(nullptr, id);
      if (frame) frame->EndModal(-2);
      return;
    }
    if (!frame) return;
    if (!frame_owner) {
      frame_owner = ::GetWindow(frame->hwnd(), GW_OWNER);
      opener_enabled = ::IsWindowEnabled(opener) != FALSE;
    }
    const RECT element = {0, 0, 600, 400};
    switch (step) {
      case 0:
        CompleteFrame(*frame);
        step = 1;
        break;
      case 1:
        if (CBaseSplitBodyWeb* body = frame->Body()) {
          body_window = body->hwnd();
          CompleteBody(*body, kLocalBody, &element);
          step = 2;
        }
        break;
      case 2:
        if (::IsWindowVisible(body_window)) {
          ::KillTimer(nullptr, id);
          close_result = frame->CloseWindow(7);
          step = 3;
        }
        break;
      default:
        break;
    }
  }
};
int SplitDriver::step = 0;
int SplitDriver::ticks = 0;
HWND SplitDriver::body_window = nullptr;
int SplitDriver::close_result = -99;
HWND SplitDriver::frame_owner = nullptr;
HWND SplitDriver::opener = nullptr;
bool SplitDriver::opener_enabled = true;

TEST_F(SplitWebTest, CreateSplitWebRunsTheFrameModallyAndReturnsItsCode) {
  CBaseDHtmlPgDlg opener(L"opener.html", L".container", nullptr);
  ASSERT_TRUE(opener.Create(nullptr));
  fx::ScriptEngine engine;
  ASSERT_HRESULT_SUCCEEDED(engine.Create());
  ASSERT_HRESULT_SUCCEEDED(engine.AddObject(L"external", opener.dispatch(), false));

  SplitDriver::step = 0;
  SplitDriver::ticks = 0;
  SplitDriver::body_window = nullptr;
  SplitDriver::close_result = -99;
  SplitDriver::frame_owner = nullptr;
  SplitDriver::opener = opener.hwnd();
  SplitDriver::opener_enabled = true;
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, &SplitDriver::Tick);
  fx::UniqueVariant result;
  ASSERT_HRESULT_SUCCEEDED(engine.Evaluate(
      L"external.CreateSplitWeb('frame.html', '.frame', 'body.html', '#body', 'T')", result.put()));
  ::KillTimer(nullptr, timer);
  engine.Close();

  EXPECT_EQ(SplitDriver::step, 3);
  ASSERT_EQ(result->vt, VT_I4);
  EXPECT_EQ(result->lVal, 7);
  EXPECT_EQ(SplitDriver::close_result, 0);
  // The frame belongs to its opener, which takes no input until the frame has closed.
  EXPECT_EQ(SplitDriver::frame_owner, opener.hwnd());
  EXPECT_FALSE(SplitDriver::opener_enabled);
  EXPECT_TRUE(::IsWindowEnabled(opener.hwnd()));
  // Closing the frame took the body window with it.
  EXPECT_NE(SplitDriver::body_window, nullptr);
  EXPECT_FALSE(::IsWindow(SplitDriver::body_window));
}

}  // namespace
