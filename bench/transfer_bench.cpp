// transfer_bench: times the page download and upload services against plain WinInet loops
// with buffers of chosen sizes, on one file, and reports the process's peak working set.
//   transfer_bench.exe --download-url URL --upload-url URL --file PATH --out PATH [--runs N]
//                      [--blocks KIB,KIB,...]
// The download URL must serve the bytes of --file; --out is overwritten and removed at the end.
// --blocks lists the loops' buffer sizes in KiB (default 8,64), each run in its own loop.
// Output, one "name value" pair per line (seconds are medians over the runs):
//   ours_download_s, ours_upload_s, then for each block K: wininet_Kk_download_s,
//   wininet_Kk_upload_s; peak_ws_start_bytes (before any transfer), peak_ws_bytes (after our
//   untimed download and upload, before the loops ran), ok (1 when every transfer succeeded
//   and every download was complete). The timed runs go round by round, each transfer once a
//   round, downloads first, each round starting one further down the list.
// Exit codes: 0 all transfers succeeded; 1 one failed; 2 usage error.
#include <windows.h>
// psapi.h and wininet.h need the base types of windows.h.
#include <psapi.h>
#include <wininet.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_util.h"
#include "framework/browser_script.h"
#include "framework/owner.h"
#include "framework/text.h"
#include "host/scripted_page_dialog.h"
#include "http/http_services.h"
#include "http/multipart_rules.h"
#include "http/url_rules.h"

namespace {

// Above this a loop's buffer would no longer be a plausible copy block.
constexpr int kMaxBlockKib = 64 * 1024;
constexpr wchar_t kBoundary[] = L"----MiravoltBenchBoundary7d93a1";
constexpr wchar_t kDisposition[] = L"name=\"file\"; filename=\"bench.bin\"";
constexpr wchar_t kUserAgent[] = L"transfer_bench";

struct Options {
  std::wstring download_url;
  std::wstring upload_url;
  std::wstring file;
  std::wstring out;
  int runs = 3;
  std::vector<int> block_kib = {8, 64};
};

// "8,64,1024": sizes in KiB, each 1 to kMaxBlockKib; false on anything else.
bool ParseBlocks(const std::wstring& text, std::vector<int>* blocks) {
  blocks->clear();
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(L',', start);
    const std::wstring item =
        text.substr(start, comma == std::wstring::npos ? comma : comma - start);
    if (item.empty() || item.size() > 5 ||
        item.find_first_not_of(L"0123456789") != std::wstring::npos) {
      return false;
    }
    const int kib = _wtoi(item.c_str());
    if (kib < 1 || kib > kMaxBlockKib) return false;
    blocks->push_back(kib);
    if (comma == std::wstring::npos) return true;
    start = comma + 1;
  }
}

bool ParseOptions(int argc, wchar_t** argv, Options* options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::wstring name = argv[i];
    const std::wstring value = argv[i + 1];
    if (name == L"--download-url") {
      options->download_url = value;
    } else if (name == L"--upload-url") {
      options->upload_url = value;
    } else if (name == L"--file") {
      options->file = value;
    } else if (name == L"--out") {
      options->out = value;
    } else if (name == L"--runs") {
      options->runs = _wtoi(value.c_str());
    } else if (name == L"--blocks") {
      if (!ParseBlocks(value, &options->block_kib)) return false;
    } else {
      return false;
    }
  }
  return argc % 2 == 1 && !options->download_url.empty() && !options->upload_url.empty() &&
         !options->file.empty() && !options->out.empty() && options->runs > 0;
}

SIZE_T PeakWorkingSet() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof(counters);
  if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof(counters))) return 0;
  return counters.PeakWorkingSetSize;
}

// One timed transfer and the wall times of its runs in seconds.
struct Timed {
  std::string name;
  std::function<bool()> transfer;
  std::vector<double> seconds;
};

// Runs every transfer once per round for runs rounds: a drift in the machine's load or in its
// file cache then reaches all of them alike. Each round starts one further down the list, so
// that no transfer always follows the same one (and, say, always meets the file cache busy
// writing out the large file of the one before). *ok turns false when any run failed.
void RunRounds(int runs, std::vector<Timed>* timed, bool* ok) {
  LARGE_INTEGER frequency;
  ::QueryPerformanceFrequency(&frequency);
  const size_t count = timed->size();
  for (int i = 0; i < runs; ++i) {
    for (size_t k = 0; k < count; ++k) {
      Timed& t = (*timed)[(k + static_cast<size_t>(i)) % count];
      LARGE_INTEGER start, stop;
      ::QueryPerformanceCounter(&start);
      const bool done = t.transfer();
      ::QueryPerformanceCounter(&stop);
      if (!done) *ok = false;
      t.seconds.push_back(static_cast<double>(stop.QuadPart - start.QuadPart) /
                          static_cast<double>(frequency.QuadPart));
    }
  }
}

// The baseline: the requests our services make (same verbs, flags and protocol version, the
// same multipart body), copied through one buffer of the given size. With the services' own
// block it shows what they add to the platform; with others, what the block size alone does.
class WinInetLoop {
 public:
  explicit WinInetLoop(DWORD block_bytes) : block_(block_bytes) {}

  bool Download(const std::wstring& url, const std::wstring& path) {
    fx::UniqueInternet session, connection, request;
    if (!Open(url, L"GET", INTERNET_FLAG_RELOAD, &session, &connection, &request)) return false;
    if (!::HttpSendRequestW(request.get(), nullptr, 0, nullptr, 0)) return false;
    if (Status(request.get()) != HTTP_STATUS_OK) return false;
    fx::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr /*template*/));
    if (!file) return false;
    for (;;) {
      DWORD read = 0;
      if (!::InternetReadFile(request.get(), block_.data(), static_cast<DWORD>(block_.size()),
                              &read)) {
        return false;
      }
      if (read == 0) return true;
      DWORD written = 0;
      if (!::WriteFile(file.get(), block_.data(), read, &written, nullptr) || written != read) {
        return false;
      }
    }
  }

  bool Upload(const std::wstring& url, const std::wstring& path) {
    fx::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr /*template*/));
    if (!file) return false;
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(file.get(), &size)) return false;
    const std::string head = http::PartHead(fx::AsU16(kBoundary), fx::AsU16(kDisposition));
    const std::string tail = http::PartTail(fx::AsU16(kBoundary));
    const std::wstring headers =
        fx::ToWide(http::UploadHeaderText(fx::AsU16(kBoundary), fx::AsU16(kUserAgent)));

    fx::UniqueInternet session, connection, request;
    if (!Open(url, L"POST", INTERNET_FLAG_EXISTING_CONNECT, &session, &connection, &request)) {
      return false;
    }
    if (!::HttpAddRequestHeadersW(request.get(), headers.c_str(),
                                  static_cast<DWORD>(headers.size()),
                                  HTTP_ADDREQ_FLAG_ADD_IF_NEW)) {
      return false;
    }
    INTERNET_BUFFERSW buffers = {};
    buffers.dwStructSize = sizeof(buffers);
    buffers.dwBufferTotal =
        static_cast<DWORD>(head.size() + static_cast<ULONGLONG>(size.QuadPart) + tail.size());
    if (!::HttpSendRequestExW(request.get(), &buffers, nullptr, HSR_INITIATE, 1 /*context*/)) {
      return false;
    }
    if (!Write(request.get(), head.data(), static_cast<DWORD>(head.size()))) return false;
    for (;;) {
      DWORD read = 0;
      if (!::ReadFile(file.get(), block_.data(), static_cast<DWORD>(block_.size()), &read,
                      nullptr)) {
        return false;
      }
      if (read == 0) break;
      if (!Write(request.get(), block_.data(), read)) return false;
    }
    if (!Write(request.get(), tail.data(), static_cast<DWORD>(tail.size()))) return false;
    if (!::HttpEndRequestW(request.get(), nullptr, 0 /*flags*/, 1 /*context*/)) return false;
    return Status(request.get()) == HTTP_STATUS_OK;
  }

 private:
  static bool Open(const std::wstring& url, const wchar_t* verb, DWORD flags,
                   fx::UniqueInternet* session, fx::UniqueInternet* connection,
                   fx::UniqueInternet* request) {
    const http::UrlParts parts = http::SplitUrl(fx::AsU16(url));
    session->reset(::InternetOpenW(kUserAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr /*proxy*/,
                                   nullptr /*bypass*/, 0 /*flags*/));
    if (!*session) return false;
    connection->reset(::InternetConnectW(session->get(), fx::ToWide(parts.server).c_str(),
                                         parts.port, nullptr /*user*/, nullptr /*password*/,
                                         INTERNET_SERVICE_HTTP, 0 /*flags*/, 1 /*context*/));
    if (!*connection) return false;
    request->reset(::HttpOpenRequestW(connection->get(), verb, fx::ToWide(parts.object).c_str(),
                                      L"HTTP/1.0", nullptr /*referrer*/, nullptr /*accept*/, flags,
                                      1 /*context*/));
    return static_cast<bool>(*request);
  }

  static bool Write(HINTERNET request, const void* data, DWORD bytes) {
    DWORD written = 0;
    return ::InternetWriteFile(request, data, bytes, &written) && written == bytes;
  }

  static DWORD Status(HINTERNET request) {
    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!::HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                          nullptr /*index*/)) {
      return 0;
    }
    return status;
  }

  std::vector<char> block_;
};

void PrintValue(const char* name, double value) {
  std::printf("%s %.6f\n", name, value);
  std::fflush(stdout);
}

}  // namespace

namespace fx {
// The window is never created, so its browser never runs; the lightest one will do.
std::unique_ptr<Browser> NewBrowser() { return std::make_unique<ScriptBrowser>(); }
}  // namespace fx

int wmain(int argc, wchar_t** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: transfer_bench --download-url URL --upload-url URL --file PATH "
                 "--out PATH [--runs N] [--blocks KIB,KIB,...]\n");
    return 2;
  }
  const ULONGLONG file_bytes = bench::FileBytes(options.file);
  if (file_bytes == ~0ULL) {
    std::fprintf(stderr, "transfer_bench: cannot read the size of --file\n");
    return 2;
  }
  // A download only counts when the whole file arrived.
  auto complete = [&](bool done) { return done && bench::FileBytes(options.out) == file_bytes; };

  CBaseDHtmlPgDlg window(L"bench.html", L".container", nullptr /*parent*/);
  bool ok = true;
  std::printf("peak_ws_start_bytes %llu\n", static_cast<unsigned long long>(PeakWorkingSet()));

  auto ours_download = [&] {
    return complete(services::DownLoadFile(window, options.download_url, options.out));
  };
  auto ours_upload = [&] {
    return services::UploadFile(window, options.upload_url, options.file, kUserAgent, kBoundary,
                                kDisposition);
  };
  // Warm-up, untimed: loads the internet and socket libraries and opens the first connection.
  // No loop has run yet: the peak after it belongs to our transfers and start-up.
  ok &= ours_download();
  ok &= ours_upload();
  std::printf("peak_ws_bytes %llu\n", static_cast<unsigned long long>(PeakWorkingSet()));

  std::vector<std::unique_ptr<WinInetLoop>> loops;
  std::vector<Timed> downloads = {{"ours_download_s", ours_download, {}}};
  std::vector<Timed> uploads = {{"ours_upload_s", ours_upload, {}}};
  for (const int kib : options.block_kib) {
    loops.push_back(std::make_unique<WinInetLoop>(static_cast<DWORD>(kib) * 1024));
    WinInetLoop* loop = loops.back().get();
    const std::string prefix = "wininet_" + std::to_string(kib) + "k_";
    downloads.push_back(
        {prefix + "download_s",
         [&, loop] { return complete(loop->Download(options.download_url, options.out)); },
         {}});
    uploads.push_back({prefix + "upload_s",
                       [&, loop] { return loop->Upload(options.upload_url, options.file); },
                       {}});
  }
  RunRounds(options.runs, &downloads, &ok);
  RunRounds(options.runs, &uploads, &ok);
  for (const auto* group : {&downloads, &uploads}) {
    for (const Timed& t : *group) PrintValue(t.name.c_str(), bench::Median(t.seconds));
  }

  ::DeleteFileW(options.out.c_str());
  std::printf("ok %d\n", ok ? 1 : 0);
  return ok ? 0 : 1;
}
