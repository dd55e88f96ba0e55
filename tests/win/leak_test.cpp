// No leaks: the process's handle, GDI and USER object counts before and after 1,000 calls of
// each service group through the window's dispatch object, and after opening and closing page
// windows. A first round warms up what the platform keeps once per process (caches, classes).
#include <windows.h>
#include <winternl.h>

#include <gtest/gtest.h>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/message_pump.h"
#include "fixtures/test_browser.h"
#include "framework/owner.h"
#include "host/scripted_page_dialog.h"

namespace {

struct Counts {
  long handles;
  long gdi;
  long user;
};

// Wine answers 0 for the process's own handle count; the system's handle list is exact there.
long HandleCount() {
  DWORD count = 0;
  if (::GetProcessHandleCount(::GetCurrentProcess(), &count) && count > 0) return count;
  using Query = NTSTATUS(NTAPI*)(ULONG, PVOID, ULONG, PULONG);
  const auto query = reinterpret_cast<Query>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  struct Entry {
    ULONG process_id;
    BYTE type;
    BYTE flags;
    USHORT handle;
    PVOID object;
    ACCESS_MASK access;
  };
  std::vector<BYTE> buffer(1 << 22);
  ULONG got = 0;
  if (!query || query(16 /* SystemHandleInformation */, buffer.data(),
                      static_cast<ULONG>(buffer.size()), &got) != 0) {
    return -1;
  }
  const ULONG total = *reinterpret_cast<ULONG*>(buffer.data());
  const auto* entries = reinterpret_cast<const Entry*>(buffer.data() + sizeof(ULONG_PTR));
  long mine = 0;
  for (ULONG i = 0; i < total; ++i) mine += entries[i].process_id == ::GetCurrentProcessId();
  return mine;
}

// Wine answers 0 to GetGuiResources; its GDI handle table is the one the process block names,
// with the layout of Windows: 24-byte entries with the type in byte 14 in 64-bit processes,
// 16-byte entries with the type in byte 10 in 32-bit ones.
long GdiCount() {
  const DWORD count = ::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS);
  if (count > 0) return count;
#ifdef _WIN64
  const BYTE* peb = reinterpret_cast<const BYTE*>(__readgsqword(0x60));
  const BYTE* table = *reinterpret_cast<const BYTE* const*>(peb + 0xF8);
  constexpr int kEntryBytes = 24, kTypeByte = 14;
#else
  // The process block's address from the process's basic information (its second field).
  using QueryProcess = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  const auto query = reinterpret_cast<QueryProcess>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
  ULONG_PTR basic[6] = {};
  if (!query || query(::GetCurrentProcess(), 0 /* ProcessBasicInformation */, basic,
                      sizeof basic, nullptr) != 0) {
    return -1;
  }
  const BYTE* peb = reinterpret_cast<const BYTE*>(basic[1]);
  const BYTE* table = *reinterpret_cast<const BYTE* const*>(peb + 0x94);
  constexpr int kEntryBytes = 16, kTypeByte = 10;
#endif
  if (!table) return -1;
  long used = 0;
  for (int i = 0; i < 0x10000; ++i) used += table[kEntryBytes * i + kTypeByte] != 0;
  return used;
}

BOOL CALLBACK CountOwnWindow(HWND hwnd, LPARAM counter) {
  DWORD process = 0;
  ::GetWindowThreadProcessId(hwnd, &process);
  if (process == ::GetCurrentProcessId()) {
    ++*reinterpret_cast<long*>(counter);
    ::EnumChildWindows(hwnd, &CountOwnWindow, counter);
  }
  return TRUE;
}

// Under Wine: this process's windows and menus (a USER handle also answers to its low word).
long UserCount() {
  const DWORD count = ::GetGuiResources(::GetCurrentProcess(), GR_USEROBJECTS);
  if (count > 0) return count;
  long objects = 0;
  ::EnumWindows(&CountOwnWindow, reinterpret_cast<LPARAM>(&objects));
  for (UINT_PTR h = 0x20; h < 0x10000; h += 2) objects += ::IsMenu(reinterpret_cast<HMENU>(h));
  return objects;
}

Counts Measure() {
  fixtures::PumpMessagesFor(50);  // lets closed windows' objects go
  return {HandleCount(), GdiCount(), UserCount()};
}

// Growth allowed after the warm-up round.
constexpr long kAllowance = 8;

// 32-bit Wine publishes no GDI handle table: that figure alone may be missing, and then in
// every measure.
#ifdef _WIN64
constexpr bool kGdiMayBeUncountable = false;
#else
constexpr bool kGdiMayBeUncountable = true;
#endif

// A figure that could not be counted reads -1; a difference with it in would pass as a loss.
void ExpectGrowthAtMost(const char* what, long before, long after, long allowance,
                        bool may_be_uncountable = false) {
  if (before < 0 || after < 0) {
    EXPECT_TRUE(may_be_uncountable && before < 0 && after < 0)
        << what << " could not be counted: " << before << " -> " << after;
    return;
  }
  EXPECT_LE(after - before, allowance) << what << ": " << before << " -> " << after;
}

void ExpectNoGrowth(const Counts& before, const Counts& after, long gdi_allowance = kAllowance) {
  ExpectGrowthAtMost("handles", before.handles, after.handles, kAllowance);
  ExpectGrowthAtMost("GDI objects", before.gdi, after.gdi, gdi_allowance, kGdiMayBeUncountable);
  ExpectGrowthAtMost("USER objects", before.user, after.user, kAllowance);
}

TEST(LeakCounters, SeeWhatTheProcessHolds) {
  const Counts before = Measure();
  ASSERT_GT(before.handles, 0);
  ASSERT_GE(before.user, 0);
#ifdef _WIN64
  ASSERT_GT(before.gdi, 0);
#else
  // 32-bit Wine publishes no GDI handle table: the GDI figures read -1 there and only the
  // handle and USER counts watch the 32-bit tier.
  if (before.gdi < 0) std::printf("GDI objects cannot be counted in this process\n");
#endif
  std::vector<fx::UniqueHandle> events;
  std::vector<HBRUSH> brushes;
  std::vector<fx::UniqueMenu> menus;
  for (int i = 0; i < 20; ++i) {
    events.emplace_back(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    brushes.push_back(::CreateSolidBrush(RGB(i, 0, 0)));
    menus.emplace_back(::CreatePopupMenu());
  }
  const Counts held = Measure();
  EXPECT_GE(held.handles - before.handles, 20);
  if (before.gdi >= 0) {
    EXPECT_GE(held.gdi - before.gdi, 20);
  }
  EXPECT_GE(held.user - before.user, 20);
  events.clear();
  for (HBRUSH b : brushes) ::DeleteObject(b);
  menus.clear();
  ExpectNoGrowth(before, Measure());
}

// One script argument: a string or a number.
struct Arg {
  Arg(const std::wstring& text) : is_text(true), text(text) {}
  Arg(const wchar_t* text) : is_text(true), text(text) {}
  Arg(int number) : number(number) {}
  bool is_text = false;
  std::wstring text;
  int number = 0;
};

// Calls a method of the window by name with the arguments (in script order).
void Call(CBaseDHtmlPgDlg& window, const wchar_t* name, std::vector<Arg> args = {}) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = DISPID_UNKNOWN;
  ASSERT_EQ(window.dispatch()->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
  std::vector<fx::UniqueBstr> strings;
  std::vector<VARIANT> reversed;
  for (auto it = args.rbegin(); it != args.rend(); ++it) {
    VARIANT v;
    ::VariantInit(&v);
    if (it->is_text) {
      strings.emplace_back(
          ::SysAllocStringLen(it->text.data(), static_cast<UINT>(it->text.size())));
      v.vt = VT_BSTR;
      v.bstrVal = strings.back().get();
    } else {
      v.vt = VT_I4;
      v.lVal = it->number;
    }
    reversed.push_back(v);
  }
  DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  fx::UniqueVariant result;
  window.dispatch()->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, result.put(), nullptr,
                            nullptr);
}

class LeakTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    dir_ = std::wstring(temp) + L"miravolt-leak-test";
    ::CreateDirectoryW(dir_.c_str(), nullptr);
    ASSERT_TRUE(window_.Create(nullptr));
  }
  void TearDown() override {
    ::DeleteFileW((dir_ + L"\\f.txt").c_str());
    ::DeleteFileW((dir_ + L"\\g.txt").c_str());
    ::DeleteFileW((dir_ + L"\\c.ini").c_str());
    ::RemoveDirectoryW((dir_ + L"\\d").c_str());
    ::RemoveDirectoryW(dir_.c_str());
    ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\MiravoltLeakTest");
  }

  // Runs the group once to warm up, then 1,000 calls, and compares the counts.
  void ExpectGroupKeepsNothing(const std::vector<std::function<void()>>& calls) {
    for (const auto& call : calls) call();
    const Counts before = Measure();
    for (size_t i = 0; i < 1000; ++i) calls[i % calls.size()]();
    ExpectNoGrowth(before, Measure());
  }

  std::wstring dir_;
  CBaseDHtmlPgDlg window_{L"page.html", L".container", nullptr};
};

TEST_F(LeakTest, ServiceGroupsKeepNothingAfterAThousandCalls) {
  CBaseDHtmlPgDlg& w = window_;
  const std::wstring file = dir_ + L"\\f.txt", moved = dir_ + L"\\g.txt";
  const std::wstring ini = dir_ + L"\\c.ini", sub = dir_ + L"\\d";
  const std::wstring key = L"HKEY_CURRENT_USER\\Software\\MiravoltLeakTest";
  const std::wstring missing = dir_ + L"\\missing.exe";
  const struct {
    const char* group;
    std::vector<std::function<void()>> calls;
  } groups[] = {
      {"folders and program",
       {[&] { Call(w, L"GetUserAppDataPath"); }, [&] { Call(w, L"GetWindowsPath"); },
        [&] { Call(w, L"GetCommonProgramFilesPath"); },
        [&] { Call(w, L"GetAppCurrentPath"); }, [&] { Call(w, L"GetCommandLine"); }}},
      {"pair store",
       {[&] { Call(w, L"InsertPair", {L"k", L"v"}); },
        [&] { Call(w, L"GetPair", {L"k"}); }}},
      {"files",
       {[&] { Call(w, L"WriteFileContent", {file, L"text"}); },
        [&] { Call(w, L"ReadFileContent", {file}); },
        [&] { Call(w, L"MoveFile", {file, moved}); },
        [&] { Call(w, L"FileExist", {dir_ + L"\\*.txt"}); },
        [&] { Call(w, L"DeleteFile", {moved}); },
        [&] { Call(w, L"CreateDirectory", {sub}); },
        [&] { Call(w, L"DirectoryExist", {sub}); },
        [&] { Call(w, L"DeleteDirectory", {sub}); },
        [&] { Call(w, L"FileExists", {sub}); }}},
      {"configuration files",
       {[&] { Call(w, L"WriteConfig", {ini, L"s", L"k", L"v"}); },
        [&] { Call(w, L"ReadConfig", {ini, L"s", L"k"}); }}},
      {"registry",
       {[&] { Call(w, L"RegWriteString", {key, L"s", L"v"}); },
        [&] { Call(w, L"RegReadString", {key, L"s"}); },
        [&] { Call(w, L"RegWriteInt", {key, L"i", 7}); },
        [&] { Call(w, L"RegReadInt", {key, L"i"}); }}},
      {"processes (starts that fail)",
       {[&] { Call(w, L"ShellExecute", {missing, L""}); },
        [&] { Call(w, L"ShellExecuteAndWait", {L"", missing, L"", 0, 100}); },
        [&] { Call(w, L"SetProcessWorkingSetSize"); }}},
      {"windows and messages",
       {[&] { Call(w, L"GetCurrWindowText"); },
        [&] { Call(w, L"FindWindowByName", {L"no such window"}); },
        [&] { Call(w, L"IsWindowVisible"); },
        [&] { Call(w, L"SendMessage", {0, WM_NULL, 0, 0}); },
        [&] { Call(w, L"PostMessage", {0, WM_NULL, 0, 0}); }}},
      {"window methods",
       {[&] { Call(w, L"Move", {10, 20}); },
        [&] { Call(w, L"SetSize", {300, 200}); },
        [&] { Call(w, L"SetWindowRound", {8, 2, 2}); },
        [&] { Call(w, L"SetTransparent", {128}); },
        [&] { Call(w, L"CenterOnScreen"); }}},
      {"transfers (closed port)",
       {[&] { Call(w, L"GetStringFromUrl", {L"http://127.0.0.1:1/", L""}); },
        [&] { Call(w, L"DownLoadFile", {L"http://127.0.0.1:1/", file}); }}},
  };
  for (const auto& g : groups) {
    SCOPED_TRACE(g.group);
    ExpectGroupKeepsNothing(g.calls);
  }
}

// Closes the modal page window that is running with CloseWindow, as its page would.
void CALLBACK CloseModal(HWND, UINT, UINT_PTR, DWORD) {
  auto* page = dynamic_cast<CBaseDHtmlDlg*>(fx::HtmlDialog::FromHandle(::GetActiveWindow()));
  if (page && page->in_modal_loop()) page->CloseWindow(1);
}

TEST_F(LeakTest, OpeningAndClosingPageWindowsKeepsNothing) {
  const auto modal = [this] {
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 10, &CloseModal);
    window_.NewInstance(true, L"child.html", L".container");
    ::KillTimer(nullptr, timer);
  };
  // Modeless as NewInstance opens them, but never shown: under Xvfb each shown window that
  // closes costs Wine two seconds.
  const auto modeless = [] {
    auto* window = new CBaseDHtmlPgDlg(L"child.html", L".container", nullptr);
    ASSERT_TRUE(window->Create(nullptr));
    window->set_auto_delete(true);
    ::DestroyWindow(window->hwnd());
  };
  const struct {
    const char* kind;
    std::function<void()> open_and_close;
    int warm_up_rounds;
    int rounds;
    long gdi_allowance;
    // Twenty modal rounds: each takes Wine about a second under Xvfb. Shown windows fill the
    // platform's caches of drawing objects (ten objects that then stay), at a moment that
    // depends on what else the display does, so the modal count starts after ten rounds and
    // allows those ten: one object kept per window still shows as twenty.
  } kinds[] = {{"modeless", modeless, 1, 100, kAllowance}, {"modal", modal, 10, 20, 14}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    for (int i = 0; i < k.warm_up_rounds; ++i) k.open_and_close();
    const Counts before = Measure();
    const size_t browsers = fixtures::TestBrowser::LiveCount();
    for (int i = 0; i < k.rounds; ++i) k.open_and_close();
    const Counts after = Measure();
    EXPECT_EQ(fixtures::TestBrowser::LiveCount(), browsers);
    ExpectNoGrowth(before, after, k.gdi_allowance);
  }
}

}  // namespace
