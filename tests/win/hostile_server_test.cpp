// Every transfer of the client and the updater against servers that break the protocol: bodies
// cut short or reset, dripping bytes, lengths that lie, a huge answer head, redirects in a loop
// or to other schemes, every status class and a server that accepts and never answers. Each
// transfer must give its failure result (or its success where the bytes are complete), never
// report a partial file as complete, and return.
#include <atomic>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fixtures/file_bytes.h"
#include "fixtures/loopback_http_server.h"
#include "fixtures/message_box_watcher.h"
#include "fixtures/message_pump.h"
#include "fixtures/report_workers.h"
#include "fixtures/update_notify_window.h"
#include "framework/owner.h"
#include "host/scripted_page_dialog.h"
#include "http/http_file.h"
#include "http/http_services.h"
#include "http/transfer_rules.h"
#include "report/report_sender.h"
#include "report/report_settings.h"
#include "updater/download_worker.h"

namespace {

using fixtures::HttpFault;
using fixtures::HttpRequestSeen;
using fixtures::HttpResponse;
using fixtures::LoopbackHttpServer;
using fixtures::WaitUntilIdle;

// Longer than the platform's receive time-out of 30 seconds, shorter than the test's own limit.
constexpr DWORD kReturnBoundMs = 90000;
constexpr char kUntouched[] = "keep me";

enum class Expect { kTrue, kFalse, kEither };

// Letters only: no line feed ends the first line early and every prefix is text.
std::string Pattern(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return s;
}

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

struct Case {
  const char* name;
  int status;
  HttpFault fault;
  std::size_t body_bytes;
  // Location of a redirect: "SELF" for the request's own target, PORT stands for the port.
  std::string location;
  Expect download;  // DownLoadFile, and done for the updater's download
  Expect upload;
};

// The bytes a correct reading of the answer yields: what the head announces.
std::string Announced(const Case& c, const std::string& body) {
  if (c.fault == HttpFault::kLengthSmaller) return body.substr(0, body.size() / 2);
  return body;
}

// Answers of status 200 whose body or head is broken.
const Case kBrokenAnswers[] = {
    {"whole body", 200, HttpFault::kNone, 20000, "", Expect::kTrue, Expect::kTrue},
    {"cut body", 200, HttpFault::kCutBody, 20000, "", Expect::kFalse, Expect::kTrue},
    {"reset mid-body", 200, HttpFault::kResetMidBody, 20000, "", Expect::kFalse, Expect::kEither},
    {"drip", 200, HttpFault::kDrip, 300, "", Expect::kTrue, Expect::kTrue},
    {"length larger", 200, HttpFault::kLengthLarger, 20000, "", Expect::kFalse, Expect::kTrue},
    {"length smaller", 200, HttpFault::kLengthSmaller, 20000, "", Expect::kTrue, Expect::kTrue},
    {"1 MiB head", 200, HttpFault::kHugeHead, 20000, "", Expect::kEither, Expect::kEither},
};

// Answers that are no success: redirects that lead nowhere and every other status class.
const Case kNoSuccess[] = {
    {"redirect loop", 302, HttpFault::kNone, 10, "SELF", Expect::kFalse, Expect::kFalse},
    {"redirect to https", 302, HttpFault::kNone, 10, "https://127.0.0.1:PORT/x", Expect::kFalse,
     Expect::kFalse},
    {"redirect to ftp", 302, HttpFault::kNone, 10, "ftp://127.0.0.1:PORT/x", Expect::kFalse,
     Expect::kFalse},
    {"redirect to file", 302, HttpFault::kNone, 10, "file:///C:/windows/win.ini", Expect::kFalse,
     Expect::kFalse},
    {"status 100", 100, HttpFault::kNone, 10, "", Expect::kFalse, Expect::kFalse},
    {"status 101", 101, HttpFault::kNone, 10, "", Expect::kFalse, Expect::kFalse},
    {"status 204", 204, HttpFault::kNone, 0, "", Expect::kFalse, Expect::kFalse},
    {"status 206", 206, HttpFault::kNone, 10, "", Expect::kFalse, Expect::kFalse},
    {"status 301 without Location", 301, HttpFault::kNone, 10, "", Expect::kFalse, Expect::kFalse},
    {"status 304", 304, HttpFault::kNone, 0, "", Expect::kFalse, Expect::kFalse},
    {"status 404", 404, HttpFault::kNone, 10, "", Expect::kFalse, Expect::kFalse},
    {"status 500", 500, HttpFault::kNone, 10, "", Expect::kFalse, Expect::kFalse},
    {"status 599", 599, HttpFault::kNone, 10, "", Expect::kFalse, Expect::kFalse},
};

// A server that answers every request as the case says.
class CaseServer {
 public:
  explicit CaseServer(const Case& c)
      : body_(Pattern(c.body_bytes)),
        server_([this, c](const HttpRequestSeen& request) { return Answer(c, request); }) {}

  unsigned short port() const { return server_.port(); }
  std::wstring Url() const { return server_.Url(L"/hostile/file.bin"); }
  const std::string& body() const { return body_; }
  std::size_t requests() const { return server_.requests().size(); }
  bool WaitForRequests(std::size_t count, DWORD timeout_ms) const {
    return server_.WaitForRequests(count, timeout_ms);
  }

 private:
  HttpResponse Answer(const Case& c, const HttpRequestSeen& request) const {
    HttpResponse response;
    response.status = c.status;
    response.fault = c.fault;
    response.body = body_;
    std::string location = c.location == "SELF" ? request.target : c.location;
    const std::size_t port_at = location.find("PORT");
    if (port_at != std::string::npos) location.replace(port_at, 4, std::to_string(port()));
    if (!location.empty()) response.extra_headers = "Location: " + location + "\r\n";
    return response;
  }

  const std::string body_;
  LoopbackHttpServer server_;
};

// Runs f on a thread of its own and waits for it up to timeout_ms. A call that has not
// returned by then cannot be abandoned safely (it works on the caller's objects), so the test
// program ends there with a failure.
void ExpectReturnWithin(DWORD timeout_ms, std::function<void()> f, const char* what) {
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    f();
    finished = true;
  });
  const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
  while (!finished && ::GetTickCount64() < deadline) ::Sleep(20);
  if (!finished) {
    std::fprintf(stderr, "FAILED: %s did not return within %lu ms\n", what,
                 static_cast<unsigned long>(timeout_ms));
    std::fflush(stderr);
    ::TerminateProcess(::GetCurrentProcess(), 1);
  }
  worker.join();
}

class HostileServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fixtures::TempFolder() + L"miravolt-hostile-" +
           std::to_wstring(::GetCurrentProcessId()) + L"\\";
    ::CreateDirectoryW(dir_.c_str(), nullptr);
    upload_source_ = dir_ + L"upload.bin";
    fixtures::WriteFileBytes(upload_source_, Pattern(5000));
  }
  void TearDown() override {
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW((dir_ + L"*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        ::DeleteFileW((dir_ + found.cFileName).c_str());
      } while (::FindNextFileW(search, &found));
      ::FindClose(search);
    }
    ::RemoveDirectoryW(dir_.c_str());
  }

  std::wstring Post(const std::wstring& url) {
    fx::UniqueBstr data(::SysAllocString(L"ab"));
    return services::PostDataToUrl(window_, url, data.get(), 4, L"");
  }
  bool Upload(CBaseHttpFile& transfer, const std::wstring& url) {
    return transfer.UploadFile(url, upload_source_, L"agent", L"XyZ", L"name=\"f\"");
  }
  // The four page transfers, each case against a server of its own: GET, POST, download and
  // upload.
  void CheckPageTransfers(const Case* first, const Case* last);

  std::wstring dir_;
  std::wstring upload_source_;
  CBaseDHtmlPgDlg window_{L"page.html", L".container", nullptr};
};

void ExpectOutcome(Expect expect, bool got, const char* what) {
  if (expect == Expect::kEither) return;
  EXPECT_EQ(got, expect == Expect::kTrue) << what;
}

void HostileServerTest::CheckPageTransfers(const Case* first, const Case* last) {
  fixtures::MessageBoxWatcher boxes;  // a POST that fails shows its error number
  for (const Case* at = first; at != last; ++at) {
    const Case& c = *at;
    SCOPED_TRACE(c.name);
    CaseServer server(c);
    ASSERT_NE(server.port(), 0);
    const std::string announced = Announced(c, server.body());
    const bool answered_200 = c.status == 200;

    // GET: one read of what arrived, never bytes that were not sent.
    const std::wstring text = services::GetStringFromUrl(window_, server.Url(), L"");
    if (answered_200) {
      EXPECT_TRUE(Wide(announced).rfind(text, 0) == 0) << "not a prefix of the body";
    } else {
      EXPECT_TRUE(text.empty()) << text.size() << " characters";
    }

    // POST: the answer has no line feed, so its first line is all of it or nothing.
    const std::wstring line = Post(server.Url());
    if (answered_200 && c.download == Expect::kTrue) {
      EXPECT_TRUE(line == fx::ToWide(http::FirstLineOfAnswer(announced))) << line.size();
    } else if (c.download == Expect::kFalse) {
      EXPECT_TRUE(line.empty()) << "a broken answer read as complete: " << line.size();
    }

    // Download: true only with every announced byte stored; no 200, no change to the file.
    const std::wstring target = dir_ + L"target.bin";
    fixtures::WriteFileBytes(target, kUntouched);
    const bool stored = services::DownLoadFile(window_, server.Url(), target);
    ExpectOutcome(c.download, stored, "download");
    const std::string file = fixtures::ReadFileBytes(target);
    if (stored) {
      EXPECT_TRUE(file == announced) << "stored " << file.size() << " of " << announced.size();
    } else if (!answered_200) {
      EXPECT_EQ(file, kUntouched);
    } else if (file != kUntouched) {
      EXPECT_TRUE(announced.rfind(file, 0) == 0) << "what was kept is not what arrived";
    }

    ExpectOutcome(c.upload, Upload(TheHttpFile(), server.Url()), "upload");
  }
}

TEST_F(HostileServerTest, PageTransfersOfABrokenAnswerGiveTheirFailureOrTheCompleteBytes) {
  CheckPageTransfers(std::begin(kBrokenAnswers), std::end(kBrokenAnswers));
}

TEST_F(HostileServerTest, PageTransfersFailOnRedirectsThatLeadNowhereAndOtherStatuses) {
  CheckPageTransfers(std::begin(kNoSuccess), std::end(kNoSuccess));
}

TEST_F(HostileServerTest, EveryPageTransferReturnsFromAServerThatNeverAnswers) {
  fixtures::MessageBoxWatcher boxes;
  const Case never{"never answers", 200,           HttpFault::kNeverAnswer, 10, "",
                   Expect::kFalse,  Expect::kFalse};
  // Four servers, so the four transfers wait at the same time.
  CaseServer get_server(never), post_server(never), download_server(never), upload_server(never);
  std::wstring text = L"unset";
  std::wstring line = L"unset";
  bool stored = true;
  bool uploaded = true;
  const std::wstring target = dir_ + L"never.bin";
  fixtures::WriteFileBytes(target, kUntouched);
  // Transfer objects of their own: the process-wide one serves one call at a time.
  auto download = std::make_shared<CBaseHttpFile>();
  auto upload = std::make_shared<CBaseHttpFile>();

  ExpectReturnWithin(
      kReturnBoundMs,
      [&] {
        std::vector<std::thread> transfers;
        transfers.emplace_back(
            [&] { text = services::GetStringFromUrl(window_, get_server.Url(), L""); });
        transfers.emplace_back([&] { line = Post(post_server.Url()); });
        transfers.emplace_back(
            [&] { stored = download->DownLoadFile(download_server.Url(), target); });
        transfers.emplace_back([&] { uploaded = Upload(*upload, upload_server.Url()); });
        for (std::thread& t : transfers) t.join();
      },
      "a transfer to a server that never answers");
  EXPECT_EQ(text, L"");
  EXPECT_EQ(line, L"");
  EXPECT_FALSE(stored);
  EXPECT_EQ(fixtures::ReadFileBytes(target), kUntouched);
  EXPECT_FALSE(uploaded);
}

// The broken answers, the answers that are no success, and a server that never answers: what
// the workers of the reports and of the updater meet alike.
std::vector<Case> EveryFailingAnswer() {
  std::vector<Case> cases(std::begin(kBrokenAnswers), std::end(kBrokenAnswers));
  cases.insert(cases.end(), std::begin(kNoSuccess), std::end(kNoSuccess));
  cases.push_back(
      {"never answers", 200, HttpFault::kNeverAnswer, 10, "", Expect::kFalse, Expect::kFalse});
  return cases;
}

TEST(HostileReportServerTest, ReportWorkersEndWhateverTheServerDoes) {
  for (const Case& c : EveryFailingAnswer()) {
    SCOPED_TRACE(c.name);
    CaseServer server(c);
    ASSERT_NE(server.port(), 0);
    report::ReportSettings settings;
    const std::wstring base = L"http://127.0.0.1:" + std::to_wstring(server.port());
    settings.m_strReportUrl = base + L"/report";
    settings.m_strAnalyticsUrl = base;
    report::StartReport(settings, L"open", L"main");
    // Each worker counts itself once it runs, so the count means something only after the
    // server has seen a request. A connection that the server never answers stays open until
    // the server is destroyed, so only the workers' own time-out ends them.
    ASSERT_TRUE(server.WaitForRequests(1, kReturnBoundMs));
    EXPECT_TRUE(WaitUntilIdle(settings, kReturnBoundMs)) << "a report worker never ended";
  }
}

// ---- the updater's download worker ----

TEST_F(HostileServerTest, TheUpdaterDownloadIsDoneOnlyWithEveryAnnouncedByte) {
  constexpr std::int32_t kStage = 2;
  for (const Case& c : EveryFailingAnswer()) {
    SCOPED_TRACE(c.name);
    CaseServer server(c);
    ASSERT_NE(server.port(), 0);
    fixtures::UpdateNotifyWindow window;
    auto link = std::make_shared<updater::DownloadLink>();
    link->stage = kStage;
    const std::wstring target = dir_ + L"update.bin";
    updater::DownloadRequest request;
    request.window = window.hwnd();
    request.url = server.Url();
    request.target = target;
    request.agent = L"update";
    request.link = link;
    ASSERT_TRUE(updater::StartDownloadWorker(std::move(request)));
    ASSERT_TRUE(window.PumpUntilEnd(kReturnBoundMs)) << "the download never ended";
    const long long ending = static_cast<long long>(window.Endings().back());
    ExpectOutcome(c.download, ending == kStage, "done");
    const std::string file = fixtures::ReadFileBytes(target);
    if (ending == kStage) {
      const std::string announced = Announced(c, server.body());
      EXPECT_TRUE(file == announced)
          << "done with " << file.size() << " of " << announced.size() << " bytes";
    } else {
      EXPECT_EQ(ending, static_cast<long long>(updater::kReportFailed));
    }
  }
}

}  // namespace
