#include "updater/download_worker.h"

#include <wininet.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "framework/owner.h"
#include "framework/text.h"
#include "framework/thread.h"
#include "http/transfer_rules.h"
#include "http/url_rules.h"
#include "updater/update_rules.h"

namespace updater {
namespace {

constexpr DWORD_PTR kContext = 1;
constexpr DWORD kChunkBytes = 4000;

// The updater keeps nothing between runs and shares the platform's cookie store with the
// client's browser control: its requests neither send nor keep cookies, never answer an
// authentication challenge with stored credentials and never show a window of the platform's.
constexpr DWORD kPrivateRequestFlags = INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_AUTH |
                                       INTERNET_FLAG_NO_UI;

// kOutOfBounds: the body broke the request's size bounds; the target is removed.
enum class Outcome { kDone, kFailed, kOutOfBounds, kAbandoned };

// The text of a response header; empty when the response has none.
std::wstring QueryHeaderText(HINTERNET request, DWORD info) {
  std::wstring text(64, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    DWORD bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (::HttpQueryInfoW(request, info, text.data(), &bytes, nullptr /* index */)) {
      text.resize(bytes / sizeof(wchar_t));
      return text;
    }
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
    text.resize(bytes / sizeof(wchar_t) + 1);
  }
  return {};
}

DWORD QueryStatusCode(HINTERNET request) {
  DWORD status = 0;
  DWORD bytes = sizeof status;
  if (!::HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &bytes,
                        nullptr /* index */)) {
    return 0;
  }
  return status;
}

bool WriteAll(HANDLE file, const char* data, DWORD size) {
  while (size > 0) {
    DWORD written = 0;
    if (!::WriteFile(file, data, size, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

void SetTimeout(HINTERNET handle, DWORD option, DWORD milliseconds) {
  ::InternetSetOptionW(handle, option, &milliseconds, sizeof milliseconds);
}

// Every handle is owned here and closed on every path before the outcome is reported.
Outcome Download(const DownloadRequest& request) {
  const DownloadLink& link = *request.link;
  fx::UniqueInternet session(::InternetOpenW(request.agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG,
                                             nullptr /* proxy */, nullptr /* bypass */, 0));
  if (!session) return Outcome::kFailed;
  // The platform's documented defaults, set because Wine has none: a server that accepts and
  // never answers ends the download instead of holding the updater. A refused option leaves
  // the platform's own value.
  SetTimeout(session.get(), INTERNET_OPTION_CONNECT_TIMEOUT, http::kDefaultConnectTimeoutMs);
  SetTimeout(session.get(), INTERNET_OPTION_SEND_TIMEOUT, http::kDefaultSendTimeoutMs);
  SetTimeout(session.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, http::kDefaultReceiveTimeoutMs);

  // A URL that cannot be read leaves no server to connect to.
  const http::UrlParts parts = http::SplitUrl(fx::AsU16(request.url));
  if (!parts.valid) return Outcome::kFailed;
  const std::wstring server = fx::ToWide(parts.server);
  const std::wstring object = fx::ToWide(parts.object);

  fx::UniqueInternet connection(::InternetConnectW(session.get(), server.c_str(), parts.port,
                                                   nullptr /* user */, nullptr /* password */,
                                                   INTERNET_SERVICE_HTTP, 0, kContext));
  if (!connection) return Outcome::kFailed;

  // TLS by the port alone, as every GET of the system.
  const DWORD flags = http::RequestFlags(http::Transfer::kGet, parts.port) | kPrivateRequestFlags;
  fx::UniqueInternet http(::HttpOpenRequestW(connection.get(), L"GET", object.c_str(),
                                             nullptr /* version */, nullptr /* referrer */,
                                             nullptr /* accept types */, flags, kContext));
  if (!http) return Outcome::kFailed;
  // Wine's requests take no send or receive time-out from their session.
  SetTimeout(http.get(), INTERNET_OPTION_SEND_TIMEOUT, http::kDefaultSendTimeoutMs);
  SetTimeout(http.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, http::kDefaultReceiveTimeoutMs);

  // Servers with a certificate from an unknown authority or without reachable revocation data
  // are accepted; a plain request simply carries the flags unused, so a refusal is no error.
  DWORD security = 0;
  DWORD security_size = sizeof security;
  ::InternetQueryOptionW(http.get(), INTERNET_OPTION_SECURITY_FLAGS, &security, &security_size);
  security |= http::kRelaxedSecurityFlags;
  ::InternetSetOptionW(http.get(), INTERNET_OPTION_SECURITY_FLAGS, &security, sizeof security);

  if (!::HttpSendRequestW(http.get(), nullptr /* headers */, 0, nullptr /* body */, 0)) {
    return Outcome::kFailed;
  }
  const DWORD status = QueryStatusCode(http.get());
  const std::uint32_t declared =
      DeclaredLengthFromText(fx::AsU16(QueryHeaderText(http.get(), HTTP_QUERY_CONTENT_LENGTH)));

  // The target exists (empty) whatever the status turns out to be.
  fx::UniqueFile file(::CreateFileW(request.target.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                    nullptr /* security */, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                    nullptr /* template */));
  if (!file) return Outcome::kFailed;
  if (status != HTTP_STATUS_OK) return Outcome::kFailed;

  // A body announced beyond the bounds is not waited for.
  if (declared > request.max_bytes) return Outcome::kOutOfBounds;

  std::uint32_t received = 0;
  std::uint64_t total = 0;  // received without the 32-bit wrap, for the bounds
  std::int32_t shown = -1;  // the percentage last reported; none yet
  RateFloorCheck rate(request.rate_floor, ::GetTickCount64());
  for (;;) {
    // A chunk is filled from what has arrived, waiting each time (up to the receive time-out)
    // only until some bytes are there, however few: a read of a whole chunk would wait for all
    // of it, and a server that drips could hold it for ever between two looks at the rate.
    char chunk[kChunkBytes];
    DWORD filled = 0;
    bool ended = false;
    while (filled < kChunkBytes) {
      DWORD available = 0;
      if (!::InternetQueryDataAvailable(http.get(), &available, 0 /* flags */,
                                        0 /* context */)) {
        return Outcome::kFailed;
      }
      DWORD read = 0;
      if (available > 0 && !::InternetReadFile(http.get(), chunk + filled,
                                               std::min(available, kChunkBytes - filled),
                                               &read)) {
        return Outcome::kFailed;
      }
      if (read == 0) {
        ended = true;
        break;
      }
      filled += read;
      total += read;
      // Not one byte beyond the bound reaches the file.
      if (total > request.max_bytes) return Outcome::kOutOfBounds;
      if (link.window_gone) return Outcome::kAbandoned;
      if (!rate.Allows(::GetTickCount64(), total)) return Outcome::kFailed;
    }
    if (filled > 0) {
      if (!WriteAll(file.get(), chunk, filled)) return Outcome::kFailed;
      received += filled;
      // Each report waits for the window's thread; one that would not move the bar only slows
      // the download (several times over, under Wine).
      const std::int32_t percent = ProgressPercent(received, declared);
      if (percent != shown) {
        ::SendMessageW(request.window, WM_UPDATE_NOTIFY, kReportProgress,
                       static_cast<LPARAM>(percent));
        shown = percent;
      }
    }
    if (ended) break;
  }
  if (total < request.min_bytes) return Outcome::kOutOfBounds;
  return received < declared ? Outcome::kFailed : Outcome::kDone;  // cut short: not done
}

void RunWorker(const DownloadRequest& request) noexcept {
  Outcome outcome = Outcome::kFailed;
  try {
    outcome = Download(request);
  } catch (...) {
    // Out of memory while copying a string: the download has failed like any other.
  }
  // The file is closed by now. A body out of bounds is no description and no installer: it is
  // not left where it could be taken for one.
  if (outcome == Outcome::kOutOfBounds) ::DeleteFileW(request.target.c_str());
  if (outcome == Outcome::kAbandoned || request.link->window_gone) return;
  const WPARAM report =
      outcome == Outcome::kDone ? static_cast<WPARAM>(request.link->stage.load()) : kReportFailed;
  // The report carries no payload, so a post that fails (window gone) loses nothing.
  ::PostMessageW(request.window, WM_UPDATE_NOTIFY, report, request.token);
}

}  // namespace

bool StartDownloadWorker(DownloadRequest request) {
  if (!request.link) return false;
  // Nobody waits for a worker: its handle is closed at once and the thread runs on.
  return static_cast<bool>(
      fx::StartThread([request = std::move(request)]() noexcept { RunWorker(request); }));
}

}  // namespace updater
