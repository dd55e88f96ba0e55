// Page windows closed while one of their own message handlers still runs a nested message loop:
// the object must outlive the handler. This program replaces the allocation operators so that,
// while a FreedBlockQuarantine exists, every freed block is filled with a pattern and kept; a
// write into a freed object then shows as a changed byte.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "fixtures/message_pump.h"
#include "fixtures/popup_menu_picker.h"
#include "fixtures/test_browser.h"
#include "framework/owner.h"
#include "host/process_objects.h"
#include "host/scripted_page_dialog.h"
#include "host/split_web.h"
#include "tray/tray_services.h"

namespace {

// Sits in front of every block the operators below hand out. Two pointer-sized fields keep the
// alignment malloc gives (8 bytes in 32-bit processes, 16 in 64-bit ones).
struct BlockHeader {
  BlockHeader* next;  // in the quarantine
  std::size_t size;
};

constexpr unsigned char kFreedPattern = 0xDD;
std::atomic<bool> g_quarantining{false};
std::atomic<BlockHeader*> g_quarantine{nullptr};

void* Allocate(std::size_t size) {
  auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + (size ? size : 1)));
  if (!header) throw std::bad_alloc();
  header->next = nullptr;
  header->size = size;
  return header + 1;
}

void* AllocateNoThrow(std::size_t size) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}

void Release(void* block) noexcept {
  if (!block) return;
  BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
  if (!g_quarantining.load()) {
    std::free(header);
    return;
  }
  std::memset(block, kFreedPattern, header->size);
  header->next = g_quarantine.load();
  while (!g_quarantine.compare_exchange_weak(header->next, header)) {
  }
}

// Keeps every block freed during its life, filled with the pattern, and gives them back at the
// end. Freed blocks are never reused meanwhile, so a late write lands in the freed object itself.
class FreedBlockQuarantine {
 public:
  FreedBlockQuarantine() { g_quarantining = true; }
  FreedBlockQuarantine(const FreedBlockQuarantine&) = delete;
  FreedBlockQuarantine& operator=(const FreedBlockQuarantine&) = delete;
  ~FreedBlockQuarantine() {
    g_quarantining = false;
    for (BlockHeader* h = g_quarantine.exchange(nullptr); h;) {
      BlockHeader* next = h->next;
      std::free(h);
      h = next;
    }
  }

  // Bytes of kept blocks that no longer hold the pattern: each was written after its block was
  // freed.
  static std::size_t WritesAfterFree() {
    std::size_t changed = 0;
    for (BlockHeader* h = g_quarantine.load(); h; h = h->next) {
      const auto* bytes = reinterpret_cast<const unsigned char*>(h + 1);
      for (std::size_t i = 0; i < h->size; ++i) changed += bytes[i] != kFreedPattern;
    }
    return changed;
  }
};

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateNoThrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateNoThrow(size);
}
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, std::size_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t) noexcept { Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Release(block); }

namespace {

using fixtures::TestBrowser;
using fixtures::DivElement;
using fixtures::TestElement;

fx::UniqueBstr Bstr(const wchar_t* s) { return fx::UniqueBstr(::SysAllocString(s)); }

class FreedWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { browsers_before_ = TestBrowser::LiveCount(); }
  void TearDown() override {
    tray::TrayState& tray = tray::Tray();
    tray.Remove();
    tray.menu.reset();
    tray.record = NOTIFYICONDATAW{};
  }

  // Pumps until every test browser made since SetUp is gone (their objects freed) or five
  // seconds have passed.
  bool ObjectsFreedSoon() const {
    for (int i = 0; i < 100 && TestBrowser::LiveCount() != browsers_before_; ++i) {
      fixtures::PumpMessagesFor(50);
    }
    return TestBrowser::LiveCount() == browsers_before_;
  }

  size_t browsers_before_ = 0;
};

// The body's placement timer runs the frame page's scripts; one of them runs a nested loop (an
// alert, a modal window) in which the body's window is closed.
TEST_F(FreedWindowTest, ABodyClosedWhileItsPlacementRunsTheFrameScriptsOutlivesItsTimer) {
  FreedBlockQuarantine quarantine;
  {
    CBaseSplitWeb frame(L"frame.html", L".frame", L"body.html", L"#body", L"Title", nullptr);
    ASSERT_TRUE(frame.Create(nullptr));
    TestBrowser* frame_browser = TestBrowser::For(frame.hwnd());
    ASSERT_NE(frame_browser, nullptr);
    frame_browser->elements = {DivElement(L"", L"frame", {0, 0, 300, 200}),
                               DivElement(L"", L"container", {1, 30, 299, 199})};
    frame_browser->Complete(L"file:///C:/P/res/frame.html");
    CBaseSplitBodyWeb* body = frame.Body();
    ASSERT_NE(body, nullptr);
    HWND body_window = body->hwnd();
    frame_browser->during_script = [body_window] {
      if (!::IsWindow(body_window)) return;
      ::DestroyWindow(body_window);
      fixtures::PumpMessagesFor(200);
    };
    TestBrowser* body_browser = TestBrowser::For(body_window);
    ASSERT_NE(body_browser, nullptr);
    body_browser->elements = {DivElement(L"body", L"", {0, 0, 400, 300})};
    body_browser->Complete(L"file:///C:/P/res/body.html");
    for (int i = 0; i < 100 && ::IsWindow(body_window); ++i) fixtures::PumpMessagesFor(50);
    ASSERT_FALSE(::IsWindow(body_window));
    frame_browser->during_script = nullptr;
    ::DestroyWindow(frame.hwnd());
  }
  EXPECT_TRUE(ObjectsFreedSoon());
  EXPECT_EQ(FreedBlockQuarantine::WritesAfterFree(), 0u);
}

// The window that owns the tray record closes while its tray menu is open: a page timer's
// script closes the window and goes on into a nested loop (an alert), inside the menu loop,
// which then returns into the window's handler.
HWND g_closing_window = nullptr;
void CALLBACK CloseTheTrayOwner(HWND, UINT, UINT_PTR timer, DWORD) {
  ::KillTimer(nullptr, timer);
  ::DestroyWindow(g_closing_window);
  fixtures::PumpMessagesFor(200);
}

TEST_F(FreedWindowTest, AWindowClosedWhileItsTrayMenuIsOpenOutlivesTheMenu) {
  for (int i = 0; i < 100 && !::FindWindowW(L"Shell_TrayWnd", nullptr); ++i) ::Sleep(50);
  ASSERT_NE(::FindWindowW(L"Shell_TrayWnd", nullptr), nullptr) << "no notification area";
  FreedBlockQuarantine quarantine;
  // Opened as a page opens a modeless window: freed by itself once its window is gone.
  auto* window = new CBaseDHtmlPgDlg(L"page.html", L".container", nullptr);
  ASSERT_TRUE(window->Create(nullptr));
  window->set_auto_delete(true);
  TestBrowser* browser = TestBrowser::For(window->hwnd());
  ASSERT_NE(browser, nullptr);
  browser->elements = {DivElement(L"", L"container", {0, 0, 10, 10})};
  browser->Complete(L"file:///C:/P/page.html");
  services::ShowTray(*window, Bstr(L"tip").get(), L"Open,1,Quit,2");
  ASSERT_EQ(tray::Tray().record.hWnd, window->hwnd());

  g_closing_window = window->hwnd();
  ASSERT_NE(::SetTimer(nullptr, 0, 50, &CloseTheTrayOwner), 0u);
  {
    fixtures::PopupMenuPicker picker(-1, 5000, 1000);
    ::SendMessageW(g_closing_window, WM_TRAY_NOTIFY, 0, WM_RBUTTONDOWN);
    picker.Finish();
  }
  EXPECT_FALSE(::IsWindow(g_closing_window));
  EXPECT_TRUE(ObjectsFreedSoon());
  EXPECT_EQ(FreedBlockQuarantine::WritesAfterFree(), 0u);
}

}  // namespace
