// The hosted WebBrowser control as far as Wine takes it: Wine creates, sites, activates and
// navigates the control, but without an HTML engine no document ever arrives. Everything that
// needs a document is checked for its "no document" answer only.
#include <gtest/gtest.h>

#include <docobj.h>
#include <exdispid.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/browser_webbrowser.h"
#include "framework/com_object.h"
#include "framework/dispatcher.h"
#include "framework/guids.h"
#include "framework/owner.h"

namespace {

class RecordingHost final : public fx::BrowserHost {
 public:
  IDispatch* GetExternal() override { return nullptr; }
  HRESULT ShowContextMenu(DWORD, const POINT&) override { return S_OK; }
  HRESULT TranslateAccelerator(const MSG&) override { return S_FALSE; }
  void OnBrowserDocumentComplete(IDispatch*, const std::wstring& url) override {
    completions.push_back(url);
  }
  std::vector<std::wstring> completions;
};

// A plain top-level window to host the control in, destroyed with the fixture.
class TestWindow {
 public:
  TestWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kClass;
    ::RegisterClassW(&wc);  // fails harmlessly when a previous test registered it
    hwnd_ = ::CreateWindowExW(0, kClass, L"browser host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0,
                              0, 400, 300, nullptr, nullptr, wc.hInstance, nullptr);
  }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;
  ~TestWindow() {
    if (hwnd_) ::DestroyWindow(hwnd_);
  }
  HWND hwnd() const { return hwnd_; }

 private:
  static constexpr const wchar_t* kClass = L"MiravoltWebBrowserTest";
  HWND hwnd_ = nullptr;
};

int ChildCount(HWND parent) {
  int count = 0;
  for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
    ++count;
  return count;
}

// The child's rectangle in its parent's client coordinates.
RECT ChildRect(HWND parent) {
  RECT r{};
  HWND child = ::GetWindow(parent, GW_CHILD);
  if (!child) return r;
  ::GetWindowRect(child, &r);
  ::MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Lets the control run what it posted to itself; bounded in rounds.
void PumpMessages() {
  for (int round = 0; round < 20; ++round) {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10 /*ms*/, QS_ALLINPUT);
    MSG msg;
    for (int i = 0; i < 1000 && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
}

// What a browser without a document answers.
void ExpectNoDocument(fx::Browser& browser, IDispatch* frame) {
  EXPECT_EQ(S_FALSE, browser.ExecScript(L"window.x = 1;"));
  EXPECT_EQ(L"", browser.Title());
  EXPECT_TRUE(browser.Elements(frame).empty());
}

// Any automation object that is not a browser.
class NotABrowser final : public fx::DispatchTarget {
 public:
  const fx::DispatchTable* GetDispatchTable() const override { return &kTable; }
  IDispatch* dispatch() { return &dispatcher_; }

 private:
  static constexpr fx::DispatchTable kTable{nullptr, nullptr, 0};
  fx::Dispatcher dispatcher_{*this};
};

// A small page in the temporary directory, removed with the object.
class PageFile {
 public:
  PageFile() {
    wchar_t dir[MAX_PATH];
    const DWORD n = ::GetTempPathW(MAX_PATH, dir);
    path_ = std::wstring(dir, n) + L"miravolt_webbrowser_test.html";
    fx::UniqueFile file(::CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    const char kPage[] =
        "<html><head><title>T</title></head><body><div class=\"container\">x</div></body>"
        "</html>";
    DWORD written = 0;
    ::WriteFile(file.get(), kPage, sizeof(kPage) - 1, &written, nullptr);
  }
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;
  ~PageFile() { ::DeleteFileW(path_.c_str()); }
  std::wstring url() const { return L"file:///" + path_; }

 private:
  std::wstring path_;
};

TEST(WebBrowser, AnswersSafelyBeforeCreateAndAfterDestroy) {
  auto browser = fx::NewWebBrowser();
  EXPECT_TRUE(FAILED(browser->Navigate(L"about:blank")));
  EXPECT_EQ(L"", browser->LocationUrl());
  ExpectNoDocument(*browser, nullptr);
  browser->Resize(RECT{0, 0, 10, 10});
  browser->Destroy();
  browser->Destroy();
  EXPECT_TRUE(FAILED(browser->Navigate(L"about:blank")));
}

TEST(WebBrowser, CreateWithoutALiveWindowFailsAndLeavesNothing) {
  RecordingHost host;
  HWND gone;
  {
    TestWindow window;
    gone = window.hwnd();
  }
  for (HWND parent : {HWND(nullptr), gone}) {
    auto browser = fx::NewWebBrowser();
    EXPECT_TRUE(FAILED(browser->Create(parent, &host)));
    EXPECT_TRUE(FAILED(browser->Navigate(L"about:blank")));
    browser->Destroy();
  }
}

TEST(WebBrowser, HostsTheControlInPlaceOverTheClientArea) {
  TestWindow window;
  ASSERT_TRUE(window.hwnd());
  RecordingHost host;
  auto browser = fx::NewWebBrowser();
  ASSERT_EQ(S_OK, browser->Create(window.hwnd(), &host));

  // In-place activation put the control's window over the whole client area.
  ASSERT_EQ(1, ChildCount(window.hwnd()));
  RECT client{};
  ::GetClientRect(window.hwnd(), &client);
  RECT placed = ChildRect(window.hwnd());
  EXPECT_TRUE(::EqualRect(&client, &placed));

  const RECT smaller{0, 0, 120, 80};
  browser->Resize(smaller);
  placed = ChildRect(window.hwnd());
  EXPECT_TRUE(::EqualRect(&smaller, &placed));

  // A second Create is refused and leaves the first control in place.
  EXPECT_TRUE(FAILED(browser->Create(window.hwnd(), &host)));
  EXPECT_EQ(1, ChildCount(window.hwnd()));

  browser->Destroy();
  PumpMessages();
  EXPECT_EQ(0, ChildCount(window.hwnd()));
  browser->Destroy();
  ExpectNoDocument(*browser, nullptr);
}

TEST(WebBrowser, NavigatesWhileNoDocumentArrives) {
  TestWindow window;
  ASSERT_TRUE(window.hwnd());
  RecordingHost host;
  const PageFile page;
  NotABrowser not_a_browser;
  auto browser = fx::NewWebBrowser();
  ASSERT_EQ(S_OK, browser->Create(window.hwnd(), &host));
  ExpectNoDocument(*browser, nullptr);

  EXPECT_EQ(L"", browser->LocationUrl());
  EXPECT_EQ(S_OK, browser->Navigate(page.url()));
  PumpMessages();
  // The control writes the location in its own form; it names the page.
  EXPECT_NE(std::wstring::npos, browser->LocationUrl().find(L"miravolt_webbrowser_test.html"));
  ExpectNoDocument(*browser, nullptr);
  EXPECT_TRUE(browser->Elements(not_a_browser.dispatch()).empty());

  browser->Destroy();
  browser->Destroy();
  // Whatever the control still has queued finds nobody to report to.
  PumpMessages();
}

// DocumentComplete(pDisp, URL) arrives with its arguments last first, the URL usually as a
// reference to a VARIANT holding the string.
TEST(WebBrowser, ReadsDocumentCompletionArguments) {
  NotABrowser frame_object;
  IDispatch* frame = frame_object.dispatch();
  const fx::UniqueBstr url(::SysAllocString(L"file:///C:\\P\\res/index.html"));
  BSTR url_value = url.get();

  VARIANT url_string{};
  url_string.vt = VT_BSTR;
  url_string.bstrVal = url.get();
  VARIANT url_by_ref{};
  url_by_ref.vt = VT_BYREF | VT_VARIANT;
  url_by_ref.pvarVal = &url_string;
  VARIANT bstr_by_ref{};
  bstr_by_ref.vt = VT_BYREF | VT_BSTR;
  bstr_by_ref.pbstrVal = &url_value;
  VARIANT null_url{};
  null_url.vt = VT_BSTR;
  VARIANT frame_value{};
  frame_value.vt = VT_DISPATCH;
  frame_value.pdispVal = frame;
  VARIANT frame_by_ref{};
  frame_by_ref.vt = VT_BYREF | VT_DISPATCH;
  frame_by_ref.ppdispVal = &frame;
  VARIANT number{};
  number.vt = VT_I4;
  number.lVal = 259;
  VARIANT null_ref{};
  null_ref.vt = VT_BYREF | VT_VARIANT;

  struct Case {
    const char* name;
    std::vector<VARIANT> args;  // rgvarg order: last argument first
    bool read;
    const wchar_t* url;
  };
  const Case cases[] = {
      {"url by reference", {url_by_ref, frame_value}, true, url.get()},
      {"both plain", {url_string, frame_value}, true, url.get()},
      {"both by reference", {bstr_by_ref, frame_by_ref}, true, url.get()},
      {"null url string", {null_url, frame_value}, true, L""},
      {"arguments swapped", {frame_value, url_by_ref}, false, L""},
      {"url not a string", {number, frame_value}, false, L""},
      {"null reference", {null_ref, frame_value}, false, L""},
      {"one argument", {frame_value}, false, L""},
      {"none", {}, false, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<VARIANT> args = c.args;
    DISPPARAMS params{args.empty() ? nullptr : args.data(), nullptr, static_cast<UINT>(args.size()),
                      0};
    const auto completion = fx::ReadDocumentCompletion(params);
    ASSERT_EQ(c.read, completion.has_value());
    if (!completion) continue;
    EXPECT_EQ(frame, completion->frame);
    EXPECT_EQ(c.url, completion->url);
  }
}

// Stands in for the control's in-place active object and records what reaches it.
class ActiveObject final
    : public fx::ComObject<IOleInPlaceActiveObject, IID_IOleWindow, IID_IOleInPlaceActiveObject> {
 public:
  ActiveObject() = default;
  ULONG References() {
    AddRef();
    return Release();
  }
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
    if (window) *window = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG* msg) override {
    keys.push_back(msg ? msg->wParam : 0);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL active) override {
    activations.push_back(active != FALSE);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }

  std::vector<WPARAM> keys;
  std::vector<bool> activations;
};

// A created browser and what the control was handed.
struct HostedBrowser {
  HostedBrowser() : browser(fx::NewWebBrowser()) {
    created = window.hwnd() && browser->Create(window.hwnd(), &host) == S_OK;
    site = fx::ClientSiteForTest(*browser);
    sink = fx::EventSinkForTest(*browser);
  }
  TestWindow window;
  RecordingHost host;
  std::unique_ptr<fx::Browser> browser;
  bool created = false;
  fx::ComPtr<IUnknown> site;
  fx::ComPtr<IDispatch> sink;
};

// The control announces its active object through the frame it got from the site; the host
// offers it keys and activation changes, and lets go of it at the first step of the teardown,
// since the control holds the site in turn.
TEST(WebBrowser, KeysAndActivationReachTheActiveObjectUntilDisconnected) {
  HostedBrowser b;
  ASSERT_TRUE(b.created);
  ASSERT_TRUE(b.site);
  const auto frame = b.site.As<IOleInPlaceFrame>(IID_IOleInPlaceFrame);
  ASSERT_TRUE(frame);
  fx::ComPtr<ActiveObject> active;
  *active.put() = new ActiveObject;
  ASSERT_EQ(S_OK, frame->SetActiveObject(active.get(), nullptr));
  EXPECT_EQ(2u, active->References());  // the site keeps it

  MSG msg{b.window.hwnd(), WM_KEYDOWN, VK_F5, 1, 0, {}};
  EXPECT_EQ(S_OK, b.browser->TranslateAccelerator(msg));
  b.browser->OnWindowActivate(true);
  b.browser->OnWindowActivate(false);
  EXPECT_EQ(std::vector<WPARAM>{VK_F5}, active->keys);
  EXPECT_EQ((std::vector<bool>{true, false}), active->activations);
  EXPECT_FALSE(b.browser->FocusInTextField());  // no document

  b.browser->Disconnect();
  EXPECT_EQ(1u, active->References());
  EXPECT_FALSE(fx::EventSinkForTest(*b.browser));  // unadvised
  EXPECT_EQ(S_FALSE, b.browser->TranslateAccelerator(msg));
  b.browser->OnWindowActivate(true);
  // An object announced after that is not kept either.
  EXPECT_EQ(S_OK, frame->SetActiveObject(active.get(), nullptr));
  EXPECT_EQ(1u, active->References());
  b.browser->Destroy();
  PumpMessages();
  EXPECT_EQ(0, ChildCount(b.window.hwnd()));
  EXPECT_EQ(S_FALSE, b.browser->TranslateAccelerator(msg));
  b.browser->OnWindowActivate(true);
  EXPECT_EQ(std::vector<WPARAM>{VK_F5}, active->keys);
  EXPECT_EQ((std::vector<bool>{true, false}), active->activations);
  EXPECT_FALSE(fx::ClientSiteForTest(*b.browser));
}

// The control finds the command handler by asking its client site for it.
TEST(WebBrowser, TheSiteHandlesScriptErrorsAndOffersNoOtherCommand) {
  HostedBrowser b;
  ASSERT_TRUE(b.created);
  const auto commands = b.site.As<IOleCommandTarget>(IID_IOleCommandTarget);
  ASSERT_TRUE(commands);
  const GUID other_group = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  constexpr DWORD kOffered = OLECMDF_SUPPORTED | OLECMDF_ENABLED;
  struct Case {
    const char* name;
    const GUID* group;
    HRESULT exec_script_error;  // Exec of OLECMDID_SHOWSCRIPTERROR
    HRESULT exec_print;         // Exec of OLECMDID_PRINT
    HRESULT status;             // QueryStatus of both
    DWORD script_error_flags, print_flags;
  };
  const Case cases[] = {
      {"host commands", &fx::kCgidDocHostCommandHandler, S_OK, OLECMDERR_E_NOTSUPPORTED, S_OK,
       kOffered, 0},
      {"standard commands", nullptr, OLECMDERR_E_NOTSUPPORTED, OLECMDERR_E_NOTSUPPORTED, S_OK, 0,
       0},
      {"other group", &other_group, OLECMDERR_E_UNKNOWNGROUP, OLECMDERR_E_UNKNOWNGROUP,
       OLECMDERR_E_UNKNOWNGROUP, 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fx::UniqueVariant out;
    EXPECT_EQ(c.exec_script_error,
              commands->Exec(c.group, OLECMDID_SHOWSCRIPTERROR, 0, nullptr, out.get()));
    // Handled means the page's scripts keep running.
    EXPECT_EQ(c.exec_script_error == S_OK ? VT_BOOL : VT_EMPTY, out->vt);
    if (c.exec_script_error == S_OK) {
      EXPECT_EQ(VARIANT_TRUE, out->boolVal);
    }
    EXPECT_EQ(c.exec_script_error,
              commands->Exec(c.group, OLECMDID_SHOWSCRIPTERROR, 0, nullptr, nullptr));
    EXPECT_EQ(c.exec_print, commands->Exec(c.group, OLECMDID_PRINT, 0, nullptr, nullptr));

    OLECMD status[] = {{OLECMDID_SHOWSCRIPTERROR, 7}, {OLECMDID_PRINT, 7}};  // 7: not yet set
    EXPECT_EQ(c.status, commands->QueryStatus(c.group, 2, status, nullptr));
    EXPECT_EQ(c.script_error_flags, status[0].cmdf);
    EXPECT_EQ(c.print_flags, status[1].cmdf);
  }
}

// NewWindow2(ppDisp, Cancel), NewWindow3(ppDisp, Cancel, dwFlags, bstrUrlContext, bstrUrl) and
// WindowClosing(IsChildWindow, Cancel), arguments last first, as the control fires them at the
// event sink it was advised.
TEST(WebBrowser, NewBrowserWindowsAndWindowCloseAreRefused) {
  HostedBrowser b;
  ASSERT_TRUE(b.created);
  ASSERT_TRUE(b.sink);
  IDispatch* no_window = nullptr;
  VARIANT window_ref{};
  window_ref.vt = VT_BYREF | VT_DISPATCH;
  window_ref.ppdispVal = &no_window;
  VARIANT_BOOL cancel = VARIANT_FALSE;
  VARIANT cancel_ref{};
  cancel_ref.vt = VT_BYREF | VT_BOOL;
  cancel_ref.pboolVal = &cancel;
  VARIANT cancel_value{};
  cancel_value.vt = VT_BOOL;
  cancel_value.boolVal = VARIANT_FALSE;
  VARIANT number{};
  number.vt = VT_I4;
  VARIANT is_child{};
  is_child.vt = VT_BOOL;
  is_child.boolVal = VARIANT_FALSE;

  struct Case {
    const char* name;
    DISPID id;
    std::vector<VARIANT> args;  // last first
    bool cancelled;
  };
  const Case cases[] = {
      {"window.open", DISPID_NEWWINDOW2, {cancel_ref, window_ref}, true},
      {"target=_blank", DISPID_NEWWINDOW3, {number, number, number, cancel_ref, window_ref}, true},
      {"window.close()", DISPID_WINDOWCLOSING, {cancel_ref, is_child}, true},
      {"cancel not by reference", DISPID_NEWWINDOW2, {cancel_value, window_ref}, false},
      {"cancel missing", DISPID_WINDOWCLOSING, {is_child}, false},
      {"no arguments", DISPID_NEWWINDOW3, {}, false},
      {"another event", DISPID_NAVIGATECOMPLETE2, {cancel_ref, window_ref}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cancel = VARIANT_FALSE;
    std::vector<VARIANT> args = c.args;
    DISPPARAMS params{args.empty() ? nullptr : args.data(), nullptr, static_cast<UINT>(args.size()),
                      0};
    EXPECT_EQ(S_OK, b.sink->Invoke(c.id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr,
                                   nullptr));
    EXPECT_EQ(c.cancelled ? VARIANT_TRUE : VARIANT_FALSE, cancel);
  }
  EXPECT_TRUE(b.host.completions.empty());
}

// The sink passes a document completion on to the host, and nothing once disconnected.
TEST(WebBrowser, TheSinkReportsDocumentCompletionsUntilDisconnected) {
  HostedBrowser b;
  ASSERT_TRUE(b.created);
  ASSERT_TRUE(b.sink);
  NotABrowser frame_object;
  const fx::UniqueBstr url(::SysAllocString(L"file:///C:/P/page.html"));
  VARIANT args[2] = {};  // last first
  args[0].vt = VT_BSTR;
  args[0].bstrVal = url.get();
  args[1].vt = VT_DISPATCH;
  args[1].pdispVal = frame_object.dispatch();
  DISPPARAMS params{args, nullptr, 2, 0};
  EXPECT_EQ(S_OK, b.sink->Invoke(DISPID_DOCUMENTCOMPLETE, IID_NULL, 0, DISPATCH_METHOD, &params,
                                 nullptr, nullptr, nullptr));
  EXPECT_EQ(std::vector<std::wstring>{L"file:///C:/P/page.html"}, b.host.completions);
  // The control may still hold the sink and call it after the browser let go of it.
  b.browser->Disconnect();
  EXPECT_EQ(S_OK, b.sink->Invoke(DISPID_DOCUMENTCOMPLETE, IID_NULL, 0, DISPATCH_METHOD, &params,
                                 nullptr, nullptr, nullptr));
  EXPECT_EQ(1u, b.host.completions.size());
}

}  // namespace
