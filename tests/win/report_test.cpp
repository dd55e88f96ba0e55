// Usage reports against the prefix's real WinInet, registry, adapters and files: the requests of
// one event as a loopback server receives them, the wait for reports in progress, the uninstall
// entry, the client ID and the installation date.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/import_patch.h"
#include "fixtures/loopback_socket.h"
#include "fixtures/registry_value.h"
#include "fixtures/report_workers.h"
#include "framework/dispatcher.h"
#include "host/scripted_page_dialog.h"
#include "report/report_rules.h"
#include "report/report_sender.h"
#include "report/report_services.h"
#include "report/report_settings.h"

namespace {

using fixtures::WaitUntilIdle;

// An HTTP server on 127.0.0.1 with an ephemeral port that records the request line of every
// connection. It answers 204 at once, or holds every connection unanswered until it stops. It
// stops when destroyed, after kMaxConnections connections or after kLifetimeMs.
class RequestLineServer {
 public:
  enum class Mode { kAnswer, kHold };
  static constexpr int kMaxConnections = 32;
  static constexpr ULONGLONG kLifetimeMs = 60000;

  explicit RequestLineServer(Mode mode) : mode_(mode) {
    WSADATA data;
    started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    listener_ = fixtures::ListenOnLoopback(16, &port_);
    if (listener_ == INVALID_SOCKET) return;
    thread_ = std::thread([this] { Serve(); });
  }
  RequestLineServer(const RequestLineServer&) = delete;
  RequestLineServer& operator=(const RequestLineServer&) = delete;
  ~RequestLineServer() {
    Stop();
    if (started_) ::WSACleanup();
  }

  // Ends the serving thread and closes every connection it holds.
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ != INVALID_SOCKET) ::closesocket(listener_);
    listener_ = INVALID_SOCKET;
  }

  unsigned short port() const { return port_; }
  std::wstring Base() const { return L"http://127.0.0.1:" + std::to_wstring(port_); }

  bool WaitForRequests(std::size_t count, DWORD timeout_ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return seen_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                          [&] { return lines_.size() >= count; });
  }

  std::vector<std::string> RequestLines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  static bool Readable(SOCKET socket, long timeout_ms) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(socket, &set);
    timeval tv{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    return ::select(0, &set, nullptr, nullptr, &tv) == 1;
  }

  // The request head up to its blank line, at most 16 KiB, read for at most two seconds.
  std::string ReadHead(SOCKET client) {
    std::string head;
    const ULONGLONG deadline = ::GetTickCount64() + 2000;
    char buffer[1024];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384 &&
           ::GetTickCount64() < deadline && !stop_) {
      if (!Readable(client, 50)) continue;
      const int got = ::recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      head.append(buffer, got);
    }
    return head;
  }

  void Serve() {
    std::vector<SOCKET> held;
    const ULONGLONG deadline = ::GetTickCount64() + kLifetimeMs;
    int connections = 0;
    while (!stop_ && connections < kMaxConnections && ::GetTickCount64() < deadline) {
      if (!Readable(listener_, 50)) continue;
      const SOCKET client = ::accept(listener_, nullptr, nullptr);
      if (client == INVALID_SOCKET) continue;
      ++connections;
      const std::string head = ReadHead(client);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(head.substr(0, head.find("\r\n")));
      }
      seen_.notify_all();
      if (mode_ == Mode::kHold) {
        held.push_back(client);
        continue;
      }
      static const char kAnswer[] = "HTTP/1.0 204 No Content\r\nContent-Length: 0\r\n\r\n";
      ::send(client, kAnswer, sizeof kAnswer - 1, 0);
      ::shutdown(client, SD_SEND);
      ::closesocket(client);
    }
    // Held until the test lets go (or the server's time is up).
    while (!stop_ && ::GetTickCount64() < deadline) ::Sleep(20);
    for (SOCKET client : held) ::closesocket(client);
  }

  const Mode mode_;
  bool started_ = false;
  SOCKET listener_ = INVALID_SOCKET;
  unsigned short port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable seen_;
  std::vector<std::string> lines_;
  std::thread thread_;
};

// The creation date of this program's file in local time, read without the code under test:
// through the file's attributes rather than an open handle.
std::wstring ProgramCreationDate() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  WIN32_FILE_ATTRIBUTE_DATA attributes{};
  SYSTEMTIME utc{};
  SYSTEMTIME local{};
  if (!::GetFileAttributesExW(path, GetFileExInfoStandard, &attributes) ||
      !::FileTimeToSystemTime(&attributes.ftCreationTime, &utc) ||
      !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
    return L"(unreadable)";
  }
  wchar_t text[16];
  swprintf(text, 16, L"%04u-%02u-%02u", local.wYear, local.wMonth, local.wDay);
  return text;
}

// The client ID of this machine, read without the code under test: the whole adapter list in a
// buffer of the size the system asks for, then the first address that is not all zero, last
// byte first. Empty when no adapter has one.
std::wstring MachineClientId() {
  ULONG size = 0;
  if (::GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0) return L"";
  std::vector<unsigned char> buffer(size);
  auto* first = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
  if (::GetAdaptersInfo(first, &size) != ERROR_SUCCESS) return L"";
  for (const IP_ADAPTER_INFO* adapter = first; adapter; adapter = adapter->Next) {
    const BYTE* a = adapter->Address;
    if ((a[0] | a[1] | a[2] | a[3] | a[4] | a[5]) == 0) continue;
    wchar_t text[16];
    swprintf(text, 16, L"%02X%02X%02X%02X%02X%02X", a[5], a[4], a[3], a[2], a[1], a[0]);
    return text;
  }
  return L"";
}

// Settings whose values are known and whose endpoints are the server.
void PointAt(report::ReportSettings& settings, const RequestLineServer& server) {
  settings.m_strReportUrl = server.Base() + L"/report";
  settings.m_strAnalyticsUrl = server.Base();
  settings.m_strTrackingID = L"UA-13579246-1";
  settings.m_strVersion = L"2.0.1";
  settings.m_strSourceID = L"1024";
  settings.m_strClientID = L"5E4D3C2B1A00";
  settings.m_strInstallDate = L"2009-03-07";
}

std::string ReportLine(const std::string& action, const std::string& label) {
  return "GET /report?a=" + action + "&v=2.0.1&s=1024&p=" + label + "&c=5E4D3C2B1A00 HTTP/1.0";
}

std::string HitLine(const std::string& action, const std::string& label, int z) {
  return "GET /collect?v=1&tid=UA-13579246-1&cid=5E4D3C2B1A00&t=event&ec=client&ea=" + action +
         "&el=" + label + "&z=" + std::to_string(z) +
         "&de=UTF-8&cd1=1024&cd2=2.0.1&cd3=2009-03-07 HTTP/1.0";
}

std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(ReportSenderTest, EachEventSendsTheReportAndTheHitWithTheRuntimeSequence) {
  RequestLineServer server(RequestLineServer::Mode::kAnswer);
  ASSERT_NE(server.port(), 0);
  report::ReportSettings settings;
  PointAt(settings, server);

  // A thread of its own starts with the generator's state of a new run.
  std::thread ui([&] {
    report::StartReport(settings, L"open", L"main");
    report::StartReport(settings, L"click", L"menu");
    report::StartReport(settings, L"close", L"main");
  });
  ui.join();

  ASSERT_TRUE(server.WaitForRequests(6, 20000));
  EXPECT_EQ(Sorted(server.RequestLines()), Sorted({
                                               ReportLine("open", "main"),
                                               ReportLine("click", "menu"),
                                               ReportLine("close", "main"),
                                               HitLine("open", "main", 41),
                                               HitLine("click", "menu", 18467),
                                               HitLine("close", "main", 6334),
                                           }));
  EXPECT_TRUE(WaitUntilIdle(settings, 20000));
}

TEST(ReportSenderTest, OnlyTheEscapingVariantEscapesItsArguments) {
  RequestLineServer server(RequestLineServer::Mode::kAnswer);
  ASSERT_NE(server.port(), 0);
  report::ReportSettings settings;
  PointAt(settings, server);

  report::StartReport(settings, L"a&b=1", L"x");
  ASSERT_TRUE(server.WaitForRequests(2, 20000));
  report::StartReportZh(settings, L"a b&c=1%2", L"\u4e2d\u6587");
  ASSERT_TRUE(server.WaitForRequests(4, 20000));

  std::vector<std::string> reports;
  for (const std::string& line : server.RequestLines()) {
    if (line.rfind("GET /report?", 0) == 0) reports.push_back(line);
  }
  EXPECT_EQ(Sorted(reports), Sorted({
                                 // Sent as it is: the receiving side sees a broken query.
                                 ReportLine("a&b=1", "x"),
                                 ReportLine("a%20b%26c%3d1%2", "%e4%b8%ad%e6%96%87"),
                             }));
  EXPECT_TRUE(WaitUntilIdle(settings, 20000));
}

TEST(ReportSenderTest, InitReportSetsTheValuesAndSwitchesBothSchemes) {
  const struct {
    const wchar_t* report_url;
    const wchar_t* analytics_url;
    bool use_https;
    const wchar_t* expected_report_url;
    const wchar_t* expected_analytics_url;
  } cases[] = {
      {L"http://r.test/report", L"http://a.test", true, L"https://r.test/report",
       L"https://a.test"},
      {L"https://r.test/report", L"https://a.test", false, L"http://r.test/report",
       L"http://a.test"},
      {L"https://r.test/report", L"http://a.test", true, L"https://r.test/report",
       L"https://a.test"},
      {L"http://r.test/report", L"https://a.test", false, L"http://r.test/report",
       L"http://a.test"},
  };
  for (const auto& c : cases) {
    report::ReportSettings settings;
    settings.m_strAnalyticsUrl = c.analytics_url;
    report::InitReport(settings, L"3.1", L"77", L"UA-1-2", c.report_url, c.use_https);
    EXPECT_EQ(settings.m_strVersion, L"3.1");
    EXPECT_EQ(settings.m_strSourceID, L"77");
    EXPECT_EQ(settings.m_strTrackingID, L"UA-1-2");
    EXPECT_EQ(settings.m_strReportUrl, c.expected_report_url);
    EXPECT_EQ(settings.m_strAnalyticsUrl, c.expected_analytics_url);
  }

  // With plain http both requests of the next event reach a plain server.
  RequestLineServer server(RequestLineServer::Mode::kAnswer);
  ASSERT_NE(server.port(), 0);
  report::ReportSettings settings;
  PointAt(settings, server);
  const std::wstring https_base = L"https://127.0.0.1:" + std::to_wstring(server.port());
  settings.m_strAnalyticsUrl = https_base;
  report::InitReport(settings, L"2.0.1", L"1024", L"UA-13579246-1", https_base + L"/report", false);
  report::StartReport(settings, L"go", L"now");
  ASSERT_TRUE(server.WaitForRequests(2, 20000));
  const std::vector<std::string> lines = Sorted(server.RequestLines());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], ReportLine("go", "now"));
  EXPECT_EQ(lines[0].rfind("GET /collect?v=1&tid=UA-13579246-1&", 0), 0u) << lines[0];
  EXPECT_TRUE(WaitUntilIdle(settings, 20000));
}

TEST(ReportSenderTest, WaitLooksOnceWhenIdleAndAtMostTenTimesWhileRequestsHang) {
  report::ReportSettings idle;
  EXPECT_EQ(report::WaitForReports(idle, 10), 1);

  RequestLineServer server(RequestLineServer::Mode::kHold);
  ASSERT_NE(server.port(), 0);
  report::ReportSettings settings;
  PointAt(settings, server);
  report::StartReport(settings, L"hang", L"x");
  // Each worker raises the count before it connects, so both are counted by now.
  ASSERT_TRUE(server.WaitForRequests(2, 20000));
  EXPECT_EQ(settings.m_pChannel->active, 2);
  EXPECT_EQ(report::WaitForReports(settings, 10), report::kReportWaitLooks);

  server.Stop();
  EXPECT_TRUE(WaitUntilIdle(settings, 30000));
  EXPECT_EQ(report::WaitForReports(settings, 10), 1);
}

// The process record as the program starts, read before any test can change it: the 32-bit
// tier runs all tests of a program in one process.
struct RecordAtStart {
  std::wstring version, source_id, tracking_id, report_url, analytics_url, install_date,
      client_id;
  bool without_session;
};
RecordAtStart ReadRecordAtStart() {
  const report::ReportSettings& s = report::TheReportSettings();
  return {s.m_strVersion,     s.m_strSourceID,    s.m_strTrackingID, s.m_strReportUrl,
          s.m_strAnalyticsUrl, s.m_strInstallDate, s.m_strClientID,
          s.m_pChannel->session.get() == nullptr};
}
// Puts the process record's values back when a test that changed them ends: the tests that
// follow in the same process see the record as the program started with it.
class ProcessRecordGuard {
 public:
  ProcessRecordGuard() : saved_(ReadRecordAtStart()) {}
  ProcessRecordGuard(const ProcessRecordGuard&) = delete;
  ProcessRecordGuard& operator=(const ProcessRecordGuard&) = delete;
  ~ProcessRecordGuard() {
    report::ReportSettings& s = report::TheReportSettings();
    s.m_strVersion = saved_.version;
    s.m_strSourceID = saved_.source_id;
    s.m_strTrackingID = saved_.tracking_id;
    s.m_strReportUrl = saved_.report_url;
    s.m_strAnalyticsUrl = saved_.analytics_url;
    s.m_strInstallDate = saved_.install_date;
    s.m_strClientID = saved_.client_id;
  }

 private:
  const RecordAtStart saved_;
};

TEST(ReportSenderTest, ReportWaitServiceWaitsForTheReportsOfTheProcessRecord) {
  const ProcessRecordGuard keep;
  CBaseDHtmlPgDlg window(L"a.html", L".container", nullptr);
  report::ReportSettings& settings = report::TheReportSettings();
  ASSERT_EQ(settings.m_pChannel->active, 0);
  services::ReportWait(window);
  EXPECT_EQ(settings.m_pChannel->active, 0);

  // Two requests hang until the server lets go of them, which it does while the page waits.
  RequestLineServer server(RequestLineServer::Mode::kHold);
  ASSERT_NE(server.port(), 0);
  PointAt(settings, server);
  services::StartReport(window, L"bye", L"x");
  ASSERT_TRUE(server.WaitForRequests(2, 20000));
  ASSERT_EQ(settings.m_pChannel->active, 2);
  std::thread release([&] {
    ::Sleep(1500);
    server.Stop();
  });
  services::ReportWait(window);
  const std::int32_t in_progress = settings.m_pChannel->active;
  release.join();
  EXPECT_EQ(in_progress, 0) << "the wait ended while reports were in progress";
}

TEST(ReportSenderTest, WorkersStillRunningAtReleaseKeepTheSessionUntilTheyEnd) {
  RequestLineServer server(RequestLineServer::Mode::kHold);
  ASSERT_NE(server.port(), 0);
  auto settings = std::make_unique<report::ReportSettings>();
  PointAt(*settings, server);
  report::StartReport(*settings, L"exit", L"x");
  ASSERT_TRUE(server.WaitForRequests(2, 20000));

  const std::weak_ptr<report::ReportChannel> channel = settings->m_pChannel;
  settings.reset();  // what process exit does to the record
  const std::shared_ptr<report::ReportChannel> still = channel.lock();
  ASSERT_TRUE(still);
  EXPECT_NE(still->session.get(), nullptr);
  EXPECT_EQ(still->active, 2);

  server.Stop();
  const ULONGLONG deadline = ::GetTickCount64() + 30000;
  while (still->active != 0 && ::GetTickCount64() < deadline) ::Sleep(10);
  EXPECT_EQ(still->active, 0);
}

// A key of its own below the machine's uninstall entries, removed afterwards.
class UninstallEntryTest : public ::testing::Test {
 protected:
  static constexpr wchar_t kProduct[] = L"MiravoltReportTest";
  static constexpr wchar_t kSubKey[] =
      L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\MiravoltReportTest";

  void SetUp() override { ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kSubKey); }
  void TearDown() override { ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kSubKey); }

  void Store(const wchar_t* name, const wchar_t* text) {
    fixtures::StoreRegistryString(HKEY_LOCAL_MACHINE, kSubKey, name, text);
  }
};

TEST_F(UninstallEntryTest, VersionAndSourceIdComeFromTheEntryEvenWhenEmpty) {
  const struct {
    const wchar_t* source;   // null: no value
    const wchar_t* version;  // null: no value
    const wchar_t* expected_source;
    const wchar_t* expected_version;
  } cases[] = {
      {L"setup_1024", L"2.3.4", L"1024", L"2.3.4"},
      {L"ch_9", nullptr, L"9", L""},
      {L"D:\\down\\setup", L"1.0", L"0", L"1.0"},
      {nullptr, nullptr, L"", L""},
  };
  for (const auto& c : cases) {
    SetUp();
    if (c.source) Store(L"SourceID", c.source);
    if (c.version) Store(L"DisplayVersion", c.version);
    report::ReportSettings settings;
    report::LoadUninstallEntry(settings, kProduct);
    EXPECT_EQ(settings.m_strSourceID, c.expected_source) << (c.source ? c.source : L"(none)");
    EXPECT_EQ(settings.m_strVersion, c.expected_version) << (c.source ? c.source : L"(none)");
  }
  // The entry is opened in create mode: a missing one now exists.
  fx::UniqueKey key;
  EXPECT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSubKey, 0, KEY_READ, key.put()), ERROR_SUCCESS);
}

TEST_F(UninstallEntryTest, MainWindowValuesReplaceWhatInitReportSet) {
  Store(L"SourceID", L"pkg_A7x-9");
  Store(L"DisplayVersion", L"5.0");
  report::ReportSettings settings;
  report::InitReport(settings, L"9.9", L"x", L"UA-0", L"https://elsewhere/report", true);
  report::ApplyMainWindowReportValues(settings, kProduct);
  EXPECT_EQ(settings.m_strVersion, L"5.0");
  EXPECT_EQ(settings.m_strSourceID, L"A7x");
  EXPECT_EQ(settings.m_strTrackingID, L"UA-13579246-2");
  EXPECT_EQ(settings.m_strReportUrl, report::MainWindowReportUrl());
  EXPECT_EQ(settings.m_strAnalyticsUrl, report::DefaultAnalyticsUrl());
}

const RecordAtStart g_record_at_start = ReadRecordAtStart();

TEST(ReportSettingsTest, TheProcessRecordStartsWithItsDefaults) {
  const RecordAtStart& settings = g_record_at_start;
  EXPECT_EQ(settings.version, L"1.0");
  EXPECT_EQ(settings.source_id, L"0");
  EXPECT_EQ(settings.tracking_id, L"UA-13579246-1");
  EXPECT_EQ(settings.report_url, report::DefaultReportUrl());
  EXPECT_EQ(settings.analytics_url, report::DefaultAnalyticsUrl());
  EXPECT_EQ(settings.install_date, ProgramCreationDate());
  EXPECT_EQ(settings.client_id, MachineClientId());
  EXPECT_TRUE(settings.without_session);

  // Both report endpoints have the form "http://" + host + "/report", with different hosts.
  for (const std::wstring& url : {report::DefaultReportUrl(), report::MainWindowReportUrl()}) {
    EXPECT_EQ(url.rfind(L"http://", 0), 0u);
    EXPECT_EQ(url.substr(url.size() - 7), L"/report");
    EXPECT_EQ(url.find(L'/', 7), url.size() - 7);
  }
  EXPECT_NE(report::DefaultReportUrl(), report::MainWindowReportUrl());
  const std::wstring analytics = report::DefaultAnalyticsUrl();
  EXPECT_EQ(analytics.rfind(L"http://", 0), 0u);
  EXPECT_EQ(analytics.find(L'/', 7), std::wstring::npos);
}

// Adapter records linked as GetAdaptersInfo links them.
struct AdapterList {
  explicit AdapterList(std::initializer_list<report::HardwareAddress> addresses)
      : records(addresses.size()) {
    std::size_t i = 0;
    for (const report::HardwareAddress& address : addresses) {
      std::fill(std::begin(records[i].Address), std::end(records[i].Address), BYTE{0x77});
      std::copy(address.begin(), address.end(), records[i].Address);
      records[i].AddressLength = 0;  // never consulted
      records[i].Next = i + 1 < records.size() ? &records[i + 1] : nullptr;
      ++i;
    }
  }
  std::vector<IP_ADAPTER_INFO> records;
};

TEST(ClientIdTest, TheFirstAdapterWithAnAddressNamesTheMachine) {
  const AdapterList list({{0, 0, 0, 0, 0, 0},
                          {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E},
                          {0x11, 0x22, 0x33, 0x44, 0x55, 0x66}});
  EXPECT_EQ(report::ClientIdFromAdapterList(ERROR_SUCCESS, list.records.data()), L"5E4D3C2B1A00");

  const AdapterList none({{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}});
  EXPECT_EQ(report::ClientIdFromAdapterList(ERROR_SUCCESS, none.records.data()), L"");

  // A list that did not fit the buffer is not read, whatever the buffer holds.
  EXPECT_EQ(report::ClientIdFromAdapterList(ERROR_BUFFER_OVERFLOW, list.records.data()), L"");
  EXPECT_EQ(report::ClientIdFromAdapterList(ERROR_NO_DATA, list.records.data()), L"");
}

TEST(ClientIdTest, TheMachineIdIsTheFirstAdapterAddressReversed) {
  const std::wstring expected = MachineClientId();
  EXPECT_EQ(report::ClientIdOfMachine(), expected);
  CBaseDHtmlPgDlg window(L"a.html", L".container", nullptr);
  EXPECT_EQ(services::GetClientID(window), expected);
}

// Noon UTC of a day.
FILETIME NoonOf(WORD year, WORD month, WORD day) {
  const SYSTEMTIME noon{year, month, 0, day, 12, 0, 0, 0};
  FILETIME time{};
  ::SystemTimeToFileTime(&noon, &time);
  return time;
}

// Wine cannot set a file's creation time (it reports another time in its place), so the file's
// times come from this stand-in for GetFileTime: three different days, so that reading any time
// but the creation time shows.
int g_file_time_calls = 0;
bool g_file_time_fails = false;
BOOL WINAPI AnswerFileTimes(HANDLE, FILETIME* created, FILETIME* accessed, FILETIME* written) {
  ++g_file_time_calls;
  if (g_file_time_fails) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (created) *created = NoonOf(2008, 6, 15);
  if (accessed) *accessed = NoonOf(2011, 3, 10);
  if (written) *written = NoonOf(2015, 1, 20);
  return TRUE;
}

// The creation date CreationDateOfFile gives for an existing file while GetFileTime answers
// through AnswerFileTimes.
std::wstring CreationDateWithFileTimes(const std::wstring& path, bool fails) {
  g_file_time_calls = 0;
  g_file_time_fails = fails;
  const fixtures::ImportPatch patch("GetFileTime", reinterpret_cast<const void*>(&AnswerFileTimes));
  EXPECT_TRUE(patch.patched());
  std::wstring date = report::CreationDateOfFile(path);
  EXPECT_EQ(g_file_time_calls, 1);
  return date;
}

TEST(InstallDateTest, TheCreationDateInLocalTime) {
  wchar_t directory[MAX_PATH];
  ASSERT_NE(::GetTempPathW(MAX_PATH, directory), 0u);
  const std::wstring path = std::wstring(directory) + L"miravolt_report_install_date.tmp";
  ASSERT_TRUE(fx::UniqueFile(
      ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr)));
  const std::wstring date = CreationDateWithFileTimes(path, false);
  const std::wstring unreadable = CreationDateWithFileTimes(path, true);
  ::DeleteFileW(path.c_str());

  // Noon UTC is the same calendar day in every zone less than twelve hours from UTC.
  TIME_ZONE_INFORMATION zone;
  ::GetTimeZoneInformation(&zone);
  if (zone.Bias > -10 * 60 && zone.Bias < 10 * 60) {
    EXPECT_EQ(date, L"2008-06-15");
  } else {
    EXPECT_EQ(date.substr(0, 8), L"2008-06-") << date;
  }
  EXPECT_EQ(unreadable, L"1990-04-12");

  EXPECT_EQ(report::CreationDateOfFile(path), L"1990-04-12");
  EXPECT_EQ(report::CreationDateOfFile(L""), L"1990-04-12");

  const std::wstring program_date = ProgramCreationDate();
  EXPECT_NE(program_date, L"1990-04-12");
  EXPECT_EQ(report::InstallDateOfProgram(), program_date);
  CBaseDHtmlPgDlg window(L"a.html", L".container", nullptr);
  EXPECT_EQ(services::GetInstallDate(window), program_date);
}

TEST(ReportCatalogueTest, TheEightServicesOpenTheCatalogueAndAnswerByName) {
  const wchar_t* const names[] = {L"GetVersion",  L"GetInstallDate", L"GetSourceID",
                                  L"GetClientID", L"StartReportZh",  L"StartReport",
                                  L"InitReport",  L"ReportWait"};
  const fx::DispatchTable& table = CBaseDHtmlPgDlg::kDispatch;
  ASSERT_GE(table.count, std::size(names));
  for (std::size_t i = 0; i < std::size(names); ++i) {
    EXPECT_STREQ(table.entries[i].name, names[i]) << "position " << i + 1;
  }

  CBaseDHtmlPgDlg window(L"a.html", L".container", nullptr);
  fx::DispatchObject dispatch(window);
  const ProcessRecordGuard keep;
  report::TheReportSettings().m_strVersion = L"4.5.6";
  const DISPID id = dispatch.get()->Lookup(L"getversion");
  ASSERT_NE(id, DISPID_UNKNOWN);
  DISPPARAMS none{};
  fx::UniqueVariant result;
  ASSERT_EQ(dispatch.get()->Invoke(id, IID_NULL, 1033, DISPATCH_METHOD, &none, result.get(),
                                   nullptr, nullptr),
            S_OK);
  ASSERT_EQ(result->vt, VT_BSTR);
  EXPECT_STREQ(result->bstrVal, L"4.5.6");
}

TEST(ReportCatalogueTest, TheServicesReportWithTheProcessRecord) {
  const ProcessRecordGuard keep;
  RequestLineServer server(RequestLineServer::Mode::kAnswer);
  ASSERT_NE(server.port(), 0);
  report::ReportSettings& settings = report::TheReportSettings();
  PointAt(settings, server);
  CBaseDHtmlPgDlg window(L"a.html", L".container", nullptr);
  services::InitReport(window, L"2.0.1", L"1024", L"UA-13579246-1", server.Base() + L"/report",
                       false);
  EXPECT_EQ(services::GetVersion(window), L"2.0.1");
  EXPECT_EQ(services::GetSourceID(window), L"1024");

  // A thread of its own starts with the generator's state of a new run.
  bool sent = false;
  std::thread ui([&] {
    services::StartReportZh(window, L"\u4e2d", L"a b");
    if (!server.WaitForRequests(2, 20000)) return;
    services::StartReport(window, L"x", L"y");
    sent = server.WaitForRequests(4, 20000);
  });
  ui.join();
  ASSERT_TRUE(sent);
  const std::vector<std::string> lines = Sorted(server.RequestLines());
  EXPECT_EQ(lines, Sorted({ReportLine("%e4%b8%ad", "a%20b"), ReportLine("x", "y"),
                           HitLine("%e4%b8%ad", "a%20b", 41), HitLine("x", "y", 18467)}));
  services::ReportWait(window);
  EXPECT_TRUE(WaitUntilIdle(settings, 20000));
}

}  // namespace
