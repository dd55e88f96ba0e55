// The main window on real windows under Wine with test documents: the report values each
// construction sets, the document set-up and the first timer tick, new instances, and the
// network methods as page script sees them.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "fixtures/message_box_watcher.h"
#include "fixtures/message_pump.h"
#include "fixtures/registry_value.h"
#include "fixtures/test_browser.h"
#include "framework/owner.h"
#include "framework/script_engine.h"
#include "host/process_objects.h"
#include "main_window/main_window.h"
#include "report/report_sender.h"
#include "report/report_services.h"
#include "report/report_settings.h"

namespace {

using fixtures::TestBrowser;
using fixtures::TestElement;

// Registry key under HKEY_LOCAL_MACHINE that each main window construction reads its version and
// source values from; the fixture deletes the whole tree before and after each test, so no values
// leak between tests.
constexpr wchar_t kUninstallKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Miravolt";

void StoreUninstallValue(const wchar_t* name, const wchar_t* text) {
  fixtures::StoreRegistryString(HKEY_LOCAL_MACHINE, kUninstallKey, name, text);
}

bool StartsWithHttp(const std::wstring& url) { return url.rfind(L"http://", 0) == 0; }

// The program's own uninstall entry, removed afterwards; the process's report values and page
// base directory restored.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kUninstallKey);
    // Constructing a main window overwrites process-wide report values and the page base
    // directory, so SetUp saves them first.
    saved_base_ = host::PageBaseDirectory();
    const report::ReportSettings& s = report::TheReportSettings();
    // The array order (version, source, tracking, report URL, analytics URL) must match the
    // indices TearDown restores from.
    saved_ = {s.m_strVersion, s.m_strSourceID, s.m_strTrackingID, s.m_strReportUrl,
              s.m_strAnalyticsUrl};
  }
  void TearDown() override {
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kUninstallKey);
    host::PageBaseDirectory() = saved_base_;
    report::ReportSettings& s = report::TheReportSettings();
    s.m_strVersion = saved_[0];
    s.m_strSourceID = saved_[1];
    s.m_strTrackingID = saved_[2];
    s.m_strReportUrl = saved_[3];
    s.m_strAnalyticsUrl = saved_[4];
  }
  std::wstring saved_base_;
  // Indexed 0 to 4 in the order SetUp fills it.
  std::array<std::wstring, 5> saved_;
};

TEST_F(MainWindowTest, EveryConstructionSetsTheReportValuesAgain) {
  report::ReportSettings& settings = report::TheReportSettings();
  StoreUninstallValue(L"DisplayVersion", L"3.1.4");
  StoreUninstallValue(L"SourceID", L"ch_27");
  report::InitReport(settings, L"9.9", L"x", L"UA-0", L"http://elsewhere/report", true);
  ASSERT_FALSE(StartsWithHttp(settings.m_strAnalyticsUrl));

  CCorvane first(L"page.html", L".container", nullptr);
  EXPECT_EQ(settings.m_strVersion, L"3.1.4");
  // The stored value is "ch_27", but the test expects "27".
  EXPECT_EQ(settings.m_strSourceID, L"27");
  EXPECT_EQ(settings.m_strTrackingID, L"UA-13579246-2");
  EXPECT_EQ(settings.m_strReportUrl, report::MainWindowReportUrl());
  EXPECT_TRUE(StartsWithHttp(settings.m_strReportUrl));
  EXPECT_TRUE(StartsWithHttp(settings.m_strAnalyticsUrl)) << settings.m_strAnalyticsUrl;

  // A window the page opens is a main window too, and reads the entry again.
  ASSERT_TRUE(first.Create(nullptr));
  StoreUninstallValue(L"DisplayVersion", L"3.1.5");
  // Resetting the values here, including an https report URL that fails StartsWithHttp, shows that
  // NewInstance's construction sets them again rather than leaving the first window's values in
  // place.
  report::InitReport(settings, L"9.9", L"x", L"UA-0", L"https://elsewhere/report", true);
  ::ShowWindow(first.hwnd(), SW_SHOW);
  ::SetActiveWindow(first.hwnd());
  EXPECT_EQ(first.NewInstance(false, L"child.html", L".container"), 0);
  EXPECT_EQ(settings.m_strVersion, L"3.1.5");
  EXPECT_EQ(settings.m_strTrackingID, L"UA-13579246-2");
  EXPECT_EQ(settings.m_strReportUrl, report::MainWindowReportUrl());
  EXPECT_TRUE(StartsWithHttp(settings.m_strAnalyticsUrl)) << settings.m_strAnalyticsUrl;
  HWND child = nullptr;
  // Walks every top-level window in z-order and keeps the last one owned by the first window.
  for (HWND h = ::GetTopWindow(nullptr); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
    if (::GetWindow(h, GW_OWNER) == first.hwnd()) child = h;
  }
  ASSERT_NE(child, nullptr);
  // FromHandle maps the handle back to its object; the dynamic_cast succeeds only if the child is
  // a CCorvane.
  EXPECT_NE(dynamic_cast<CCorvane*>(fx::HtmlDialog::FromHandle(child)), nullptr);
  ::DestroyWindow(child);
  // Lets the destroy messages run before TearDown deletes the key and restores the values.
  fixtures::PumpMessagesFor(100);
}

// A standard user may read the machine's keys but not write them.
TEST_F(MainWindowTest, TheIdentityIsReadFromAnEntryThatMayOnlyBeRead) {
  StoreUninstallValue(L"DisplayVersion", L"3.1.4");
  StoreUninstallValue(L"SourceID", L"ch_27");
  // The entry is written first, while it is still writable, then limited to reading. The test
  // expects applied() to be true before going on.
  fixtures::ReadOnlyKey read_only(HKEY_LOCAL_MACHINE, kUninstallKey);
  ASSERT_TRUE(read_only.applied());
  report::InitReport(report::TheReportSettings(), L"9.9", L"x", L"UA-0", L"http://e/report", true);

  CCorvane window(L"page.html", L".container", nullptr);
  EXPECT_EQ(services::GetVersion(window), L"3.1.4");
  EXPECT_EQ(services::GetSourceID(window), L"27");
}

std::shared_ptr<TestElement> Container(RECT rect) {
  auto e = std::make_shared<TestElement>();
  e->class_name = L"container";
  e->tag_name = L"DIV";
  e->rect = rect;
  return e;
}

// alpha starts at 0, so a window that is not layered, or a failed call, reads as fully
// transparent.
BYTE AlphaOf(HWND hwnd) {
  BYTE alpha = 0;
  DWORD flags = 0;
  ::GetLayeredWindowAttributes(hwnd, nullptr, &alpha, &flags);
  return alpha;
}

TEST_F(MainWindowTest, EachDocumentIsSetUpTwiceAndTheTickShowsTheWindowWithATaskbarButton) {
  CCorvane window(L"page.html", L".container", nullptr);
  ASSERT_TRUE(window.Create(nullptr));
  HWND hwnd = window.hwnd();
  TestBrowser* browser = TestBrowser::For(hwnd);
  ASSERT_NE(browser, nullptr);
  ::ShowWindow(hwnd, SW_SHOW);
  // As a tray start leaves it: no taskbar button.
  ::SetWindowLongW(hwnd, GWL_EXSTYLE, ::GetWindowLongW(hwnd, GWL_EXSTYLE) | WS_EX_TOOLWINDOW);
  browser->has_document = true;
  browser->title = L"Miravolt";
  // One element whose class matches the ".container" selector, 300 by 200.
  browser->elements = {Container({0, 0, 300, 200})};

  browser->Complete(L"file:///C:/P/page.html");
  // A single top-level completion sets up the document twice, so the counter reaches 2.
  EXPECT_EQ(window.m_nDocComplete, 2);
  // Pumps for up to 100 × 50 ms = 5 s, stopping as soon as the window is opaque.
  for (int i = 0; i < 100 && AlphaOf(hwnd) != 255; ++i) fixtures::PumpMessagesFor(50);
  EXPECT_EQ(AlphaOf(hwnd), 255);
  const LONG ex_style = ::GetWindowLongW(hwnd, GWL_EXSTYLE);
  EXPECT_TRUE(ex_style & WS_EX_APPWINDOW);
  EXPECT_FALSE(ex_style & WS_EX_TOOLWINDOW);
  EXPECT_TRUE(::IsWindowVisible(hwnd)) << "only a tray start hides the window";
  // KillTimer fails when no such timer exists, so a false result means the opacity timer has
  // stopped.
  EXPECT_FALSE(::KillTimer(hwnd, kOpacityTimer)) << "timer 1 still runs";

  // A later navigation: set up twice more and the tick again, style change included.
  ::SetLayeredWindowAttributes(hwnd, 0, 0, LWA_ALPHA);
  ::SetWindowLongW(hwnd, GWL_EXSTYLE, ::GetWindowLongW(hwnd, GWL_EXSTYLE) | WS_EX_TOOLWINDOW);
  browser->Complete(L"file:///C:/P/other.html");
  // The counter is not reset per navigation, so it goes from 2 to 4.
  EXPECT_EQ(window.m_nDocComplete, 4);
  for (int i = 0; i < 100 && AlphaOf(hwnd) != 255; ++i) fixtures::PumpMessagesFor(50);
  EXPECT_EQ(AlphaOf(hwnd), 255);
  EXPECT_FALSE(::GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
}

TEST_F(MainWindowTest, AMissingElementIsReportedOncePerSetUp) {
  CCorvane window(L"page.html", L"#absent", nullptr);
  ASSERT_TRUE(window.Create(nullptr));
  TestBrowser* browser = TestBrowser::For(window.hwnd());
  ASSERT_NE(browser, nullptr);
  browser->elements = {Container({0, 0, 300, 200})};
  fixtures::MessageBoxWatcher boxes;
  browser->Complete(L"file:///C:/P/page.html");
  // Waits up to 5000 ms for two message boxes, one for each of the two set-ups of a single
  // completion.
  const auto seen = boxes.WaitFor(2, 5000);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].text, L"找不到指定元素");
  EXPECT_EQ(seen[1].text, L"找不到指定元素");
}

TEST_F(MainWindowTest, PageScriptSeesTheCountersAsSignedNumbers) {
  CCorvane window(L"page.html", L".container", nullptr);
  fx::ScriptEngine engine;
  ASSERT_HRESULT_SUCCEEDED(engine.Create());
  ASSERT_HRESULT_SUCCEEDED(engine.AddObject(L"external", window.dispatch(), false));
  auto evaluate = [&engine](const wchar_t* expression) {
    fx::UniqueVariant result;
    EXPECT_HRESULT_SUCCEEDED(engine.Evaluate(expression, result.get())) << expression;
    fx::UniqueVariant text;
    ::VariantChangeType(text.get(), result.get(), VARIANT_ALPHABOOL, VT_BSTR);
    return text->vt == VT_BSTR ? std::wstring(text->bstrVal, ::SysStringLen(text->bstrVal))
                               : std::wstring(L"(no value)");
  };
  // Before any traffic is set, both counters read 0.
  EXPECT_EQ(evaluate(L"external.GetCurrDownloadTotal() + ',' + external.GetCurrUploadTotal()"),
            L"0,0");
  const struct {
    std::uint32_t in, out;
    const wchar_t* seen;
  } cases[] = {
      {2147483647u, 1u, L"2147483647,1"},
      {2147483648u, 3000000000u, L"-2147483648,-1294967296"},
      {4294967295u, 0u, L"-1,0"},
  };
  for (const auto& c : cases) {
    window.m_NetWorkDataStream.m_dwInOctets = c.in;
    window.m_NetWorkDataStream.m_dwOutOctets = c.out;
    for (int twice = 0; twice < 2; ++twice) {
      // Lower- and upper-case method names check that the names resolve regardless of case.
      // Reading twice checks that a read leaves the counters unchanged.
      EXPECT_EQ(evaluate(L"external.getcurrdownloadtotal() + ',' + external.GETCURRUPLOADTOTAL()"),
                c.seen);
    }
  }
  // Closes the engine while window, whose dispatch object it was given, still exists.
  engine.Close();
}

}  // namespace
