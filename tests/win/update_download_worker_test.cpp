// The updater's download worker against a loopback server: what lands in the target file, the
// reports and their order, and the worker's behaviour once its dialog's window is gone.
#include <windows.h>
#include <wininet.h>

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/file_bytes.h"
#include "fixtures/loopback_http_server.h"
#include "fixtures/message_pump.h"
#include "fixtures/update_notify_window.h"
#include "updater/download_worker.h"

namespace {

using updater::kReportFailed;
using updater::kReportProgress;

// Bounds every wait on the worker or the server, so a worker that never ends fails its test
// instead of hanging the run.
constexpr DWORD kReportTimeoutMs = 20000;

using Report = fixtures::UpdateReport;
using ReportWindow = fixtures::UpdateNotifyWindow;

// Every test uses a fixed name in the shared temporary folder. Looped cases reuse one name, so
// each case overwrites the file the previous case left.
std::wstring TempFile(const wchar_t* name) {
  return fixtures::TempFolder() + L"update_worker_" + name;
}

std::string Pattern(std::size_t size) {
  std::string s(size, '\0');
  // This is 'a' + ((i * 7) % 26); for example, i = 4 gives 28 % 26 = 2, which is 'c'. Because 7
  // and 26 share no factor, each run of 26 bytes holds every letter. A shifted, dropped or
  // repeated chunk therefore changes the file, and the whole-body comparisons catch it.
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + i * 7 % 26);
  return s;
}

// A server handler answering every request with status 200 and body, holding all but its
// first hold_after bytes until the server's Release().
fixtures::LoopbackHttpServer::Handler AnswerWith(std::string body,
                                                 std::size_t hold_after = std::string::npos) {
  // The body is moved into the handler, which hands a copy to every request. With the default npos
  // nothing is held back. With 100 and a 6000-byte body, 100 bytes go out and the remaining 5900
  // wait for Release().
  return [body = std::move(body), hold_after](const fixtures::HttpRequestSeen&) {
    fixtures::HttpResponse response;
    response.body = body;
    response.hold_after = hold_after;
    return response;
  };
}

// link_ is the same DownloadLink that Request puts into each request. A test that writes
// link_->stage or link_->window_gone after starting changes what the running worker sees.
class DownloadWorkerTest : public ::testing::Test {
 protected:
  // Starts one download to target, reporting to window, with the dialog's stage at stage.
  void StartFor(const ReportWindow& window, const std::wstring& url, const std::wstring& target,
                std::int32_t stage = 2) {
    // Looped cases pass their own window but still share the fixture's link_.
    StartWith(window, Request(url, target), stage);
  }
  updater::DownloadRequest Request(const std::wstring& url, const std::wstring& target) {
    updater::DownloadRequest request;
    request.url = url;
    request.target = target;
    request.agent = L"update-test-agent";
    request.link = link_;
    return request;
  }
  void StartWith(const ReportWindow& window, updater::DownloadRequest request,
                 std::int32_t stage = 2) {
    // The stage is written before the worker starts. An ASSERT inside this helper ends only the
    // helper, so the caller goes on and its own waits and checks then fail.
    link_->stage = stage;
    // The window is set here over anything the caller put in the request, so reports go to the
    // window whose messages the test pumps.
    request.window = window.hwnd();
    ASSERT_TRUE(updater::StartDownloadWorker(std::move(request)));
  }
  void Start(const std::wstring& url, const std::wstring& target, std::int32_t stage = 2) {
    StartFor(window_, url, target, stage);
  }

  ReportWindow window_;
  std::shared_ptr<updater::DownloadLink> link_ = std::make_shared<updater::DownloadLink>();
};

TEST_F(DownloadWorkerTest, WritesTheBodyAndReportsProgressPerChunkThenDone) {
  const std::string body = Pattern(10000);
  fixtures::LoopbackHttpServer server(AnswerWith(body));
  const std::wstring target = TempFile(L"body.bin");
  // Stage 3 differs from the default of 2, so the ending below shows the stage really travels in
  // the done report.
  Start(server.Url(L"/files/Update.ini?channel=beta"), target, 3);
  ASSERT_TRUE(window_.PumpUntilEnd(kReportTimeoutMs));

  EXPECT_EQ(fixtures::ReadFileBytes(target), body);
  // The done report carries the stage and comes last, once; progress is sent, never posted.
  EXPECT_EQ(window_.Endings(), std::vector<WPARAM>{3});
  EXPECT_EQ(window_.reports().back().kind, 3u);
  EXPECT_FALSE(window_.reports().back().sent);
  // One report per chunk of 4000 bytes: 4000, 8000, then the last 2000.
  EXPECT_EQ(window_.Progress(), (std::vector<LPARAM>{40, 80, 100}));
  for (const Report& r : window_.reports()) {
    if (r.kind == kReportProgress) {
      EXPECT_TRUE(r.sent);
    }
  }

  // The path and query must reach the server unchanged. The rfind at offset 0 checks that the
  // request head starts with "GET ".
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/files/Update.ini?channel=beta");
  EXPECT_NE(requests[0].head.find("User-Agent: update-test-agent"), std::string::npos)
      << requests[0].head;
  EXPECT_EQ(requests[0].head.rfind("GET ", 0), 0u);
}

TEST_F(DownloadWorkerTest, StatusOtherThan200LeavesAnEmptyFileAndFails) {
  fixtures::LoopbackHttpServer server([](const fixtures::HttpRequestSeen&) {
    fixtures::HttpResponse response;
    response.status = 404;
    response.body = "not here";
    return response;
  });
  const std::wstring target = TempFile(L"missing.bin");
  // The old content shows the target is truncated even when the status is refused, rather than
  // left as it was.
  fixtures::WriteFileBytes(target, "old content");
  Start(server.Url(L"/missing"), target);
  ASSERT_TRUE(window_.PumpUntilEnd(kReportTimeoutMs));

  EXPECT_TRUE(fixtures::PathExists(target));
  EXPECT_EQ(fixtures::ReadFileBytes(target), "");
  EXPECT_EQ(window_.Endings(), std::vector<WPARAM>{kReportFailed});
  EXPECT_TRUE(window_.Progress().empty());
}

TEST_F(DownloadWorkerTest, AnEmptyBodyGivesAnEmptyFileAndDoneWithoutProgress) {
  // A default-constructed response ends in done (2) below, so its defaults amount to a successful,
  // empty answer.
  fixtures::LoopbackHttpServer server(
      [](const fixtures::HttpRequestSeen&) { return fixtures::HttpResponse{}; });
  const std::wstring target = TempFile(L"empty.bin");
  fixtures::WriteFileBytes(target, "old content");
  Start(server.Url(L"/empty"), target);
  ASSERT_TRUE(window_.PumpUntilEnd(kReportTimeoutMs));

  EXPECT_EQ(fixtures::ReadFileBytes(target), "");
  // Here 2 is only the default stage that Start hands on.
  EXPECT_EQ(window_.Endings(), std::vector<WPARAM>{2});
  EXPECT_TRUE(window_.Progress().empty());
}

TEST_F(DownloadWorkerTest, ProgressFollowsTheDeclaredLengthWhateverTheBodyHolds) {
  const std::string body = Pattern(9000);
  const struct {
    const char* name;
    bool chunked;
    bool content_length;
    std::string extra_headers;
    LPARAM last;  // the last progress value
  } cases[] = {
      // A chunked body with a Content-Length header that declares less than it holds.
      {"longer than declared", true, false, "Content-Length: 3000\r\n", 300},
      // Without a declared length there is nothing to measure against: the bar stays at 0.
      {"no declared length", false, false, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReportWindow window;
    // The handler captures c and body by reference. That is sound because the server lives only
    // for this iteration.
    fixtures::LoopbackHttpServer server([&](const fixtures::HttpRequestSeen&) {
      fixtures::HttpResponse response;
      response.body = body;
      response.chunked = c.chunked;
      response.content_length = c.content_length;
      response.extra_headers = c.extra_headers;
      return response;
    });
    const std::wstring target = TempFile(L"declared.bin");
    StartFor(window, server.Url(L"/body"), target);
    ASSERT_TRUE(window.PumpUntilEnd(kReportTimeoutMs));
    EXPECT_EQ(fixtures::ReadFileBytes(target), body);
    EXPECT_EQ(window.Endings(), std::vector<WPARAM>{2});
    const std::vector<LPARAM> progress = window.Progress();
    // Even without a declared length, progress reports are still sent; they only carry 0.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), c.last);
  }
}

TEST_F(DownloadWorkerTest, OnlyThePortChoosesTls) {
  // An https URL on a port other than 443 is requested in the clear.
  fixtures::LoopbackHttpServer server(AnswerWith("plain"));
  const std::wstring target = TempFile(L"plain.bin");
  // The URL says https but carries the loopback server's port, and the plain body still arrives.
  Start(server.Url(L"/plain", L"https"), target);
  ASSERT_TRUE(window_.PumpUntilEnd(kReportTimeoutMs));
  EXPECT_EQ(window_.Endings(), std::vector<WPARAM>{2});
  EXPECT_EQ(fixtures::ReadFileBytes(target), "plain");
}

TEST_F(DownloadWorkerTest, EveryErrorEndsInExactlyOneFailedReport) {
  // The folder in this path does not exist, so only the creation of the target can fail in that
  // case.
  const std::wstring no_folder = TempFile(L"no_such_folder\\x.bin");
  const std::wstring target = TempFile(L"unreachable.bin");
  ::DeleteFileW(target.c_str());
  fixtures::LoopbackHttpServer server(AnswerWith("body"));
  const struct {
    const char* name;
    std::wstring url;
    std::wstring target;
  } cases[] = {
      {"nothing listens",
       L"http://127.0.0.1:" + std::to_wstring(fixtures::LoopbackHttpServer::UnusedPort()) + L"/x",
       target},
      {"unreadable URL", L"not a url", target},
      {"empty URL", L"", target},
      {"target cannot be created", server.Url(L"/x"), no_folder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReportWindow window;
    StartFor(window, c.url, c.target);
    ASSERT_TRUE(window.PumpUntilEnd(kReportTimeoutMs));
    // After the first ending arrives, pumping a while longer lets a duplicate ending reach
    // Endings.
    fixtures::PumpMessagesFor(200);  // a second report would arrive with the first
    EXPECT_EQ(window.Endings(), std::vector<WPARAM>{kReportFailed});
    EXPECT_TRUE(window.Progress().empty());
  }
  // Nothing is created when no response arrived.
  EXPECT_FALSE(fixtures::PathExists(target));
}

TEST_F(DownloadWorkerTest, TheDoneReportCarriesTheStageReadWhenTheDownloadEnds) {
  const std::string body = Pattern(6000);
  // Only the first 100 bytes go out, so the worker is mid-download when the stage changes.
  fixtures::LoopbackHttpServer server(AnswerWith(body, 100));
  const std::wstring target = TempFile(L"stage.bin");
  Start(server.Url(L"/held"), target, 2);
  // Waiting for the request ensures the worker has started with stage 2 before the stage moves to
  // 3.
  ASSERT_TRUE(server.WaitForRequests(1, kReportTimeoutMs));
  link_->stage = 3;
  server.Release();
  ASSERT_TRUE(window_.PumpUntilEnd(kReportTimeoutMs));
  EXPECT_EQ(window_.Endings(), std::vector<WPARAM>{3});
  EXPECT_EQ(fixtures::ReadFileBytes(target), body);
}

TEST_F(DownloadWorkerTest, AWorkerReportsNothingOnceTheWindowIsGone) {
  // Far more than one chunk, and nothing of it sent until the window is marked gone.
  const std::string body = Pattern(400000);
  // With hold_after at 0 no byte is sent before Release(). No chunk can arrive before window_gone
  // is set.
  fixtures::LoopbackHttpServer server(AnswerWith(body, 0));
  const std::wstring target = TempFile(L"abandoned.bin");
  Start(server.Url(L"/held"), target);
  ASSERT_TRUE(server.WaitForRequests(1, kReportTimeoutMs));
  // As the dialog does when its window is destroyed. The window itself stays, so a report the
  // worker still made would be seen here.
  link_->window_gone = true;
  server.Release();
  // The worker stops at its next chunk and closes its connection.
  ASSERT_TRUE(server.WaitForFinishedConnections(1, kReportTimeoutMs));
  fixtures::PumpMessagesFor(300);
  EXPECT_TRUE(window_.reports().empty());
  EXPECT_LT(fixtures::ReadFileBytes(target).size(), body.size());
}

TEST_F(DownloadWorkerTest, ProgressIsReportedOncePerPercentage) {
  // 200 chunks of 4000 bytes, two to each percent: the bar gets every value from 0 to 100 once.
  const std::string body = Pattern(800000);
  fixtures::LoopbackHttpServer server(AnswerWith(body));
  const std::wstring target = TempFile(L"percent.bin");
  Start(server.Url(L"/large"), target);
  ASSERT_TRUE(window_.PumpUntilEnd(kReportTimeoutMs));
  EXPECT_EQ(fixtures::ReadFileBytes(target), body);
  std::vector<LPARAM> every_percent(101);
  for (LPARAM i = 0; i <= 100; ++i) every_percent[i] = i;
  EXPECT_EQ(window_.Progress(), every_percent);
}

TEST_F(DownloadWorkerTest, ABodyOutsideItsSizeBoundsFailsAndLeavesNoFile) {
  constexpr std::size_t kBound = 20000;
  const struct {
    const char* name;
    std::size_t body_bytes;
    bool chunked;  // no declared length: only the bytes that arrive tell
    std::uint64_t min_bytes;
    std::uint64_t max_bytes;
    bool done;
  } cases[] = {
      {"exactly the size", kBound, false, kBound, kBound, true},
      {"exactly the size, undeclared", kBound, true, kBound, kBound, true},
      {"within a cap", kBound - 1, false, 0, kBound, true},
      {"one byte more than the size", kBound + 1, false, kBound, kBound, false},
      {"one byte more, undeclared", kBound + 1, true, kBound, kBound, false},
      {"far more than a cap, undeclared", 2000000, true, 0, kBound, false},
      {"one byte less than the size", kBound - 1, false, kBound, kBound, false},
      {"one byte less, undeclared", kBound - 1, true, kBound, kBound, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReportWindow window;
    const std::string body = Pattern(c.body_bytes);
    fixtures::LoopbackHttpServer server([&](const fixtures::HttpRequestSeen&) {
      fixtures::HttpResponse response;
      response.body = body;
      response.chunked = c.chunked;
      return response;
    });
    const std::wstring target = TempFile(L"bounded.bin");
    // On a bounds failure even this older file is gone, not merely left untouched.
    fixtures::WriteFileBytes(target, "old content");
    updater::DownloadRequest request = Request(server.Url(L"/bounded"), target);
    request.min_bytes = c.min_bytes;
    request.max_bytes = c.max_bytes;
    StartWith(window, std::move(request));
    ASSERT_TRUE(window.PumpUntilEnd(kReportTimeoutMs));
    // WPARAM{2} gives both branches of the conditional the same type as kReportFailed.
    EXPECT_EQ(window.Endings(), std::vector<WPARAM>{c.done ? WPARAM{2} : kReportFailed});
    if (c.done) {
      EXPECT_EQ(fixtures::ReadFileBytes(target), body);
    } else {
      EXPECT_FALSE(fixtures::PathExists(target));
    }
  }
}

TEST_F(DownloadWorkerTest, ABodyThatStaysBelowTheRateFloorFails) {
  // The server sends one byte about every 10 ms: some 100 bytes a second.
  const struct {
    const char* name;
    updater::RateFloor floor;
    WPARAM ending;
  } cases[] = {
      {"1000 bytes a second over 300 ms", {1000, 300}, kReportFailed},
      // The updater's own floor looks only after a minute; the body is there long before.
      {"the default floor", {}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReportWindow window;
    const std::string body = Pattern(300);
    fixtures::LoopbackHttpServer server([&](const fixtures::HttpRequestSeen&) {
      fixtures::HttpResponse response;
      response.body = body;
      response.fault = fixtures::HttpFault::kDrip;
      return response;
    });
    const std::wstring target = TempFile(L"drip.bin");
    updater::DownloadRequest request = Request(server.Url(L"/drip"), target);
    request.rate_floor = c.floor;
    StartWith(window, std::move(request));
    ASSERT_TRUE(window.PumpUntilEnd(kReportTimeoutMs));
    EXPECT_EQ(window.Endings(), std::vector<WPARAM>{c.ending});
    if (c.ending == kReportFailed) {
      // Unlike a bounds failure, a slow body leaves its partial file behind.
      EXPECT_LT(fixtures::ReadFileBytes(target).size(), body.size());
    } else {
      EXPECT_EQ(fixtures::ReadFileBytes(target), body);
    }
  }
}

TEST_F(DownloadWorkerTest, TheDoneAndFailedReportsCarryTheDownloadsToken) {
  constexpr LPARAM kToken = 0x2bad5eed;
  // A single server answers both paths; only /missing gets the 404.
  fixtures::LoopbackHttpServer server([](const fixtures::HttpRequestSeen& seen) {
    fixtures::HttpResponse response;
    response.body = "[Update]\r\n";
    if (seen.target == "/missing") response.status = 404;
    return response;
  });
  for (const wchar_t* path : {L"/found", L"/missing"}) {
    ReportWindow window;
    // Both passes reuse one target, and the second overwrites the first.
    updater::DownloadRequest request = Request(server.Url(path), TempFile(L"token.bin"));
    request.token = kToken;
    StartWith(window, std::move(request));
    ASSERT_TRUE(window.PumpUntilEnd(kReportTimeoutMs));
    ASSERT_FALSE(window.reports().empty());
    // The token is expected in the value of the last report, whether it ends as done or as failed.
    EXPECT_EQ(window.reports().back().value, kToken) << path;
  }
}

TEST_F(DownloadWorkerTest, RequestsNeitherSendNorKeepCookies) {
  fixtures::LoopbackHttpServer server([](const fixtures::HttpRequestSeen&) {
    fixtures::HttpResponse response;
    response.body = "[Update]\r\n";
    response.extra_headers = "Set-Cookie: fromserver=1; Path=/\r\n";
    return response;
  });
  const std::wstring url = server.Url(L"/cookies/Update.ini");
  // As the client's browser control would have left one in the shared store.
  ASSERT_TRUE(::InternetSetCookieW(url.c_str(), nullptr, L"frombrowser=1; path=/"));
  Start(url, TempFile(L"cookies.bin"));
  ASSERT_TRUE(window_.PumpUntilEnd(kReportTimeoutMs));
  EXPECT_EQ(window_.Endings(), std::vector<WPARAM>{2});
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].head.find("Cookie:"), std::string::npos) << requests[0].head;
  wchar_t stored[1024] = {};
  DWORD chars = 1024;
  // InternetGetCookieW fails when the store has no cookie for the URL. This ASSERT therefore also
  // requires the browser's cookie to still be there after the download.
  ASSERT_TRUE(::InternetGetCookieW(url.c_str(), nullptr, stored, &chars));
  EXPECT_EQ(std::wstring(stored).find(L"fromserver"), std::wstring::npos) << stored;
}

}  // namespace
