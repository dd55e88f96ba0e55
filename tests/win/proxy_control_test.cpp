// System proxy control: the exact option lists through a recorder in place of the two WinInet
// calls, and the main window's methods against Wine's real WinInet in the throwaway prefix.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/import_patch.h"
#include "fixtures/message_box_watcher.h"
#include "framework/application.h"
#include "framework/owner.h"
#include "framework/text.h"
#include "main_window/main_window.h"
#include "network/proxy_control.h"

namespace {

// Quotes a string so that an empty one shows as '' and stays distinct from a null pointer, which
// shows as null.
std::wstring Text(const wchar_t* s) { return s ? std::wstring(L"'") + s + L"'" : L"null"; }

// Options whose value is a string; the others carry a number.
bool IsTextOption(DWORD option) {
  // The option value is a union, so this choice decides which member DescribeCall prints; Query
  // fills pszValue for exactly these three options and dwValue for the others.
  return option == INTERNET_PER_CONN_PROXY_SERVER || option == INTERNET_PER_CONN_PROXY_BYPASS ||
         option == INTERNET_PER_CONN_AUTOCONFIG_URL;
}

// One call as a line: "set 75 [4='u' 1=5]", "query 75 [4 5 1 3 2]", "set 39 -". A list
// record that is not of the default connection, or of the wrong size, shows in the line.
std::wstring DescribeCall(const wchar_t* verb, DWORD option, const void* buffer, DWORD length,
                          bool with_values) {
  // The option number is printed as it was passed, so the expected lines state it as a number.
  std::wstring line = std::wstring(verb) + L" " + std::to_wstring(option);
  // A call without a list is a notification: it prints "-" alone, or adds the length if a nonzero
  // one came with it; kSettingsChanged and kRefresh are such lines.
  if (!buffer) return line + (length ? L" - length " + std::to_wstring(length) : L" -");
  const auto* list = static_cast<const INTERNET_PER_CONN_OPTION_LISTW*>(buffer);
  // Anything that differs from a well-formed list for the default connection is added only when
  // present, so expected lines stay short, and any such difference makes them mismatch.
  if (length != sizeof(*list)) line += L" length " + std::to_wstring(length);
  if (list->dwSize != sizeof(*list)) line += L" size " + std::to_wstring(list->dwSize);
  if (list->pszConnection) line += L" connection " + Text(list->pszConnection);
  if (list->dwOptionError) line += L" error " + std::to_wstring(list->dwOptionError);
  line += L" [";
  // Options appear in the order the code under test put them in, so the expected lines check that
  // order as well as the content.
  for (DWORD i = 0; i < list->dwOptionCount; ++i) {
    const INTERNET_PER_CONN_OPTIONW& o = list->pOptions[i];
    if (i) line += L" ";
    line += std::to_wstring(o.dwOption);
    // A query lists only the option numbers, because the values are what the recorder writes
    // afterwards; a set shows each value it passes.
    if (!with_values) continue;
    line += L"=" + (IsTextOption(o.dwOption) ? Text(o.Value.pszValue)
                                               : std::to_wstring(o.Value.dwValue));
  }
  return line + L"]";
}

// A string the way the system hands one out: the receiver frees it with GlobalFree.
wchar_t* GlobalText(const wchar_t* text) {
  // A null text stays null, so an option configured as null comes back as a null pointer and is
  // never handed out.
  if (!text) return nullptr;
  // Counts the terminating null, e.g. "abc" needs (3 + 1) * 2 = 8 bytes.
  const std::size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
  // With GMEM_FIXED the returned handle is the memory's address, so it can be used directly as the
  // string.
  auto* copy = static_cast<wchar_t*>(::GlobalAlloc(GMEM_FIXED, bytes));
  if (copy) memcpy(copy, text, bytes);
  return copy;
}

// What the code under test gives back with GlobalFree while a StringReturns exists. The blocks
// are not freed meanwhile, so an address cannot come back from an unrelated allocation.
std::vector<void*> g_returned;
// Records instead of freeing and returns null, which is what GlobalFree returns on success, so the
// code under test sees no failure.
HGLOBAL WINAPI RecordReturn(HGLOBAL block) {
  g_returned.push_back(block);
  return nullptr;
}

// Watches the strings a query hands out come back: GlobalFree of this program records instead
// of freeing; the recorded blocks are freed when the object goes.
class StringReturns {
 public:
  // Clears the list before patching so that blocks recorded by an earlier watcher are not counted.
  StringReturns() {
    g_returned.clear();
    patch_.emplace("GlobalFree", reinterpret_cast<const void*>(&RecordReturn));
  }
  StringReturns(const StringReturns&) = delete;
  StringReturns& operator=(const StringReturns&) = delete;
  ~StringReturns() {
    // Removes the patch first, so that the GlobalFree calls below reach the real function rather
    // than being recorded again.
    patch_.reset();
    // Frees the blocks only now; keeping them alive until here means no recorded address can be
    // reused by another allocation during the test.
    for (void* block : g_returned) ::GlobalFree(block);
    g_returned.clear();
  }
  // False when the import could not be patched; tests assert this first, because otherwise an
  // empty list of returned blocks would prove nothing.
  bool watching() const { return patch_->patched(); }
  const std::vector<void*>& returned() const { return g_returned; }

 private:
  // Held in an optional so that the destructor can remove the patch before it does its own frees.
  std::optional<fixtures::ImportPatch> patch_;
};

// Records every call; answers a query with the configured options.
class RecordingOptions final : public network::InternetOptions {
 public:
  // Records the call before anything else, so a failing query still shows in calls; length must
  // point to a value.
  BOOL Query(DWORD option, void* buffer, DWORD* length) override {
    calls.push_back(DescribeCall(L"query", option, buffer, *length, false));
    // A nonzero query_error makes the call fail with that last error, as the real query would, so
    // the caller can read it with GetLastError.
    if (query_error) {
      ::SetLastError(query_error);
      return FALSE;
    }
    // Writes into the caller's own option array, as the real query does; options that the switch
    // does not name keep whatever the caller set.
    auto* list = static_cast<INTERNET_PER_CONN_OPTION_LISTW*>(buffer);
    for (DWORD i = 0; i < list->dwOptionCount; ++i) {
      INTERNET_PER_CONN_OPTIONW& o = list->pOptions[i];
      switch (o.dwOption) {
        case INTERNET_PER_CONN_FLAGS:
          o.Value.dwValue = flags;
          break;
        case INTERNET_PER_CONN_AUTODISCOVERY_FLAGS:
          o.Value.dwValue = 0;
          break;
        case INTERNET_PER_CONN_AUTOCONFIG_URL:
          o.Value.pszValue = HandOut(url);
          break;
        case INTERNET_PER_CONN_PROXY_BYPASS:
          o.Value.pszValue = HandOut(bypass);
          break;
        case INTERNET_PER_CONN_PROXY_SERVER:
          o.Value.pszValue = HandOut(server);
          break;
        default:
          break;
      }
    }
    return TRUE;
  }
  BOOL Set(DWORD option, void* buffer, DWORD length) override {
    calls.push_back(DescribeCall(L"set", option, buffer, length, true));
    // Only the per-connection set can be made to fail; the notification calls always succeed,
    // which lets a test check that they still follow a failed set.
    if (option == INTERNET_OPTION_PER_CONNECTION_OPTION && set_error) {
      ::SetLastError(set_error);
      return FALSE;
    }
    return TRUE;
  }

  // A string of the answer, as the system allocates one for the caller to free.
  wchar_t* HandOut(const wchar_t* text) {
    wchar_t* copy = GlobalText(text);
    if (copy) handed_out.push_back(copy);
    return copy;
  }

  // One line per call, in call order, as DescribeCall formats it.
  std::vector<std::wstring> calls;
  std::vector<void*> handed_out;
  DWORD query_error = 0;
  DWORD set_error = 0;
  DWORD flags = PROXY_TYPE_DIRECT;
  // A null pointer makes the answer for that option a null pointer.
  const wchar_t* url = nullptr;
  const wchar_t* bypass = nullptr;
  const wchar_t* server = nullptr;
};

// The two notifications with no buffer; every set of options in these tests is expected to be
// followed by both, in this order.
const std::wstring kSettingsChanged = L"set 39 -";
const std::wstring kRefresh = L"set 37 -";

// Compares the complete sequence of calls each public function makes, values included, against a
// recorder that never fails.
TEST(ProxyControl, EachMethodPassesItsExactOptionList) {
  const struct {
    const char* what;
    void (*act)(network::InternetOptions& api);
    std::vector<std::wstring> calls;
  } cases[] = {
      {"query",
       [](network::InternetOptions& api) {
         std::wstring url;
         std::uint32_t flags = 0;
         network::QueryProxyType(api, url, flags);
       },
       {L"query 75 [4 5 1 3 2]"}},
      {"direct access",
       [](network::InternetOptions& api) { network::SetDirectAccess(api); },
       {L"set 75 [1=1]", kSettingsChanged, kRefresh}},
      {"auto-configuration URL",
       [](network::InternetOptions& api) {
         network::SetAutoConfigUrl(api, L"http://127.0.0.1/proxy.pac");
       },
       {L"set 75 [4='http://127.0.0.1/proxy.pac' 1=5 3='<local>']", kSettingsChanged, kRefresh}},
      {"empty auto-configuration URL",
       [](network::InternetOptions& api) { network::SetAutoConfigUrl(api, L""); },
       {L"set 75 [4='' 1=5 3='<local>']", kSettingsChanged, kRefresh}},
  };
  fixtures::MessageBoxWatcher boxes;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingOptions api;
    // Standard output is captured and discarded, because these functions may print lines that this
    // test does not check.
    testing::internal::CaptureStdout();
    c.act(api);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(api.calls, c.calls);
  }
  EXPECT_TRUE(boxes.seen().empty());
}

// The expected lines show which flags print a line; in every case with a null URL the caller's
// "before" is kept, while both cases with a URL, even an empty one, take it.
TEST(ProxyControl, QueryReturnsTheFlagsWithTheLinesTheyImply) {
  const struct {
    DWORD flags;
    const wchar_t* url;
    std::string lines;
    std::wstring kept_url;
  } cases[] = {
      {PROXY_TYPE_DIRECT, nullptr, "", L"before"},
      {PROXY_TYPE_PROXY, nullptr, "", L"before"},
      {5, L"http://127.0.0.1/proxy.pac", "PROXY_TYPE_AUTO_PROXY_URL\n",
       L"http://127.0.0.1/proxy.pac"},
      {12, L"", "PROXY_TYPE_AUTO_PROXY_URL\nPROXY_TYPE_AUTO_DETECT\n", L""},
      {9, nullptr, "PROXY_TYPE_AUTO_DETECT\n", L"before"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    RecordingOptions api;
    api.flags = c.flags;
    api.url = c.url;
    api.bypass = L"<local>";
    api.server = L"127.0.0.1:8080";
    std::string lines;
    // Starting values that no answer contains, so the test can tell whether the query wrote to
    // them.
    std::wstring url = L"before";
    std::uint32_t flags = 77;
    std::int32_t result = 0;
    {
      // Scoped so that the blocks returned during this case are compared while they are still
      // recorded, and are freed before the next case starts.
      StringReturns returns;
      ASSERT_TRUE(returns.watching());
      testing::internal::CaptureStdout();
      result = network::QueryProxyType(api, url, flags);
      lines = testing::internal::GetCapturedStdout();
      // Every string of the answer comes back, once.
      EXPECT_THAT(returns.returned(), testing::UnorderedElementsAreArray(api.handed_out));
    }
    // Three strings when a URL is configured and two otherwise, because HandOut records no null
    // pointer.
    EXPECT_EQ(api.handed_out.size(), c.url ? 3u : 2u);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(result, static_cast<std::int32_t>(c.flags));
    EXPECT_EQ(flags, c.flags);
    EXPECT_EQ(url, c.kept_url);
  }
}

TEST(ProxyControl, FailedQueryReturnsZeroAndKeepsTheMembers) {
  RecordingOptions api;
  // The value of this error appears in the printed line below.
  api.query_error = ERROR_INSUFFICIENT_BUFFER;
  std::wstring url = L"http://127.0.0.1/kept.pac";
  std::uint32_t flags = 5;
  fixtures::MessageBoxWatcher boxes;
  testing::internal::CaptureStdout();
  // Zero is the failure result; the caller's url and flags must be left as they were.
  EXPECT_EQ(network::QueryProxyType(api, url, flags), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "InternetQueryOption failed! (122)\n");
  EXPECT_EQ(url, L"http://127.0.0.1/kept.pac");
  EXPECT_EQ(flags, 5u);
  EXPECT_TRUE(boxes.seen().empty()) << "a failed query is reported on standard output only";
}

TEST(ProxyControl, FailedSetShowsTheBoxOnceAndStillNotifies) {
  const struct {
    const char* what;
    void (*act)(network::InternetOptions& api);
  } cases[] = {
      {"direct access", [](network::InternetOptions& api) { network::SetDirectAccess(api); }},
      {"auto-configuration URL",
       [](network::InternetOptions& api) { network::SetAutoConfigUrl(api, L"http://x/p.pac"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingOptions api;
    api.set_error = ERROR_ACCESS_DENIED;
    fixtures::MessageBoxWatcher boxes;
    c.act(api);
    // The failing set of options comes first, and the two notifications still follow it.
    ASSERT_EQ(api.calls.size(), 3u);
    EXPECT_EQ(api.calls[1], kSettingsChanged);
    EXPECT_EQ(api.calls[2], kRefresh);
    // Waits up to 2000 ms for a box, then expects exactly one; the error number in its text comes
    // from set_error.
    const auto seen = boxes.WaitFor(1, 2000);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, fx::ProgramName());
    EXPECT_EQ(seen[0].text, L"InternetQueryOption failed! (5)\n");
  }
}

// ---- Against Wine's real WinInet, in the throwaway prefix ----

std::wstring OwnProgramPath() {
  wchar_t path[MAX_PATH * 4] = {};
  ::GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
  return path;
}

std::wstring ParentOf(const std::wstring& path) { return path.substr(0, path.rfind(L'\\')); }

// The flags of the default connection as the platform reports them, read without our code.
DWORD PlatformFlags() {
  // Queries WinInet directly with no handle, so the result does not depend on the code under test;
  // a failure gives 0, which makes the caller's assertion fail.
  INTERNET_PER_CONN_OPTIONW option{};
  option.dwOption = INTERNET_PER_CONN_FLAGS;
  INTERNET_PER_CONN_OPTION_LISTW list{};
  list.dwSize = sizeof(list);
  list.dwOptionCount = 1;
  list.pOptions = &option;
  DWORD length = sizeof(list);
  if (!::InternetQueryOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &length)) {
    return 0;
  }
  return option.Value.dwValue;
}

// The server text is copied into a writable string because pszValue is a pointer to non-const
// characters.
bool SetManualProxy(const wchar_t* server) {
  std::wstring text = server;
  INTERNET_PER_CONN_OPTIONW options[2] = {};
  options[0].dwOption = INTERNET_PER_CONN_FLAGS;
  options[0].Value.dwValue = PROXY_TYPE_PROXY;
  options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
  options[1].Value.pszValue = text.data();
  INTERNET_PER_CONN_OPTION_LISTW list{};
  list.dwSize = sizeof(list);
  list.dwOptionCount = 2;
  list.pOptions = options;
  return ::InternetSetOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list,
                              sizeof(list)) != FALSE;
}

// What another process's main window reads: the last line miravolt-script prints for a page
// that prints GetProxyType(); empty when it could not run.
std::wstring ProxyTypeReadByAnotherProcess(const std::wstring& folder) {
  const std::wstring script = folder + L"\\read.js";
  {
    fx::UniqueFile file(::CreateFileW(script.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    // The length leaves out the literal's terminating null byte.
    const char text[] = "print(external.GetProxyType());\r\n";
    DWORD written = 0;
    if (!file || !::WriteFile(file.get(), text, sizeof(text) - 1, &written, nullptr)) return L"";
  }
  // The script host is expected three folder levels above this test program.
  const std::wstring host =
      ParentOf(ParentOf(ParentOf(OwnProgramPath()))) + L"\\miravolt-script.exe";
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  fx::UniqueHandle read_end, write_end;
  // Both ends are inheritable at first; the read end is then made non-inheritable so that only the
  // write end reaches the child.
  if (!::CreatePipe(read_end.put(), write_end.put(), &inherit, 0)) return L"";
  ::SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end.get();
  startup.hStdError = write_end.get();
  std::wstring command = L"\"" + host + L"\" \"" + script + L"\"";
  PROCESS_INFORMATION process{};
  // Handle inheritance is on, so the child writes both of its output streams into the pipe.
  if (!::CreateProcessW(host.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
    return L"";
  }
  fx::UniqueHandle process_handle(process.hProcess), thread_handle(process.hThread);
  // Closes this process's copy of the write end; otherwise ReadFile would never see the pipe end
  // after the child exits.
  write_end.reset();
  // Gives up after 60 seconds, ending the child so it cannot outlive the test, and reports that
  // nothing was read.
  if (::WaitForSingleObject(process_handle.get(), 60000) != WAIT_OBJECT_0) {
    ::TerminateProcess(process_handle.get(), 1);
    return L"";
  }
  std::string out;
  char buffer[512];
  DWORD got = 0;
  // Reads until the pipe reports its end (failure or zero bytes).
  while (::ReadFile(read_end.get(), buffer, sizeof(buffer), &got, nullptr) && got) {
    out.append(buffer, got);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  // With no newline left, find_last_of gives npos and adding one wraps to 0, so the whole text is
  // taken; e.g. "a\nb\r\n" trims to "a\nb" and yields "b".
  return fx::FromUtf8(out.substr(out.find_last_of('\n') + 1));
}

class ProxyOnWine : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    // The process id in the name keeps the folders of runs that happen at the same time apart.
    folder_ =
        std::wstring(temp) + L"miravolt-proxy-test-" + std::to_wstring(::GetCurrentProcessId());
    ::CreateDirectoryW(folder_.c_str(), nullptr);
  }
  // Restores direct access even when a test fails partway through.
  void TearDown() override {
    // Other tests of this prefix fetch from loopback servers: leave it with direct access.
    network::SetDirectAccess(network::SystemInternetOptions());
    ::DeleteFileW((folder_ + L"\\read.js").c_str());
    ::RemoveDirectoryW(folder_.c_str());
  }
  std::wstring folder_;
};

TEST_F(ProxyOnWine, DisableProxyLeavesDirectAccessThatAnotherProcessReads) {
  fixtures::MessageBoxWatcher boxes;
  CCorvane window(L"page.html", L".container", nullptr);
  // Nothing is expected to answer on this loopback port; only the stored setting matters.
  ASSERT_TRUE(SetManualProxy(L"127.0.0.1:9"));
  // Reads back what the platform actually stored, since it may hold more bits than were set; the
  // expected values below are derived from it.
  const DWORD manual = PlatformFlags();
  ASSERT_TRUE(manual & PROXY_TYPE_PROXY);

  testing::internal::CaptureStdout();
  EXPECT_EQ(window.GetProxyType(), static_cast<int>(manual));
  // Builds the expected printed lines from the flags by the same rule the recorder tests pin down.
  std::string lines;
  if (manual & PROXY_TYPE_AUTO_PROXY_URL) lines += "PROXY_TYPE_AUTO_PROXY_URL\n";
  if (manual & PROXY_TYPE_AUTO_DETECT) lines += "PROXY_TYPE_AUTO_DETECT\n";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), lines);
  EXPECT_EQ(window.m_dwProxyFlags, manual);
  // A separate process reads the same flags, showing that the setting reached the system and not
  // only this window.
  EXPECT_EQ(ProxyTypeReadByAnotherProcess(folder_), std::to_wstring(manual));

  window.DisableProxy();
  testing::internal::CaptureStdout();
  EXPECT_EQ(window.GetProxyType(), PROXY_TYPE_DIRECT);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // After DisableProxy another process reads the direct-access flags as text.
  EXPECT_EQ(ProxyTypeReadByAnotherProcess(folder_), L"1");
  EXPECT_TRUE(boxes.seen().empty());
}

}  // namespace
