// progress_bench: what the updater's progress reports cost. Downloads one URL with the
// updater's download worker (4000-byte chunks and the progress reports it sends to the window,
// the window moving a shown progress bar as the update dialog does) and with the same
// requests and chunks on a worker thread that reports nothing; the window's thread pumps
// messages in both.
//   progress_bench.exe --url URL --out PATH --bytes N [--runs N]
// --bytes is the size the URL serves; --out is overwritten and removed at the end.
// Output, one "name value" pair per line (seconds are medians over the runs):
//   updater_reports_s, updater_plain_s, reports (progress reports the window received in the
//   last reporting run), ok (1 when every download succeeded and was complete).
// Exit codes: 0 all downloads succeeded; 1 one failed; 2 usage error.
#include <windows.h>
// commctrl.h and wininet.h need the base types of windows.h.
#include <commctrl.h>
#include <wininet.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_util.h"
#include "framework/owner.h"
#include "framework/text.h"
#include "framework/thread.h"
#include "http/transfer_rules.h"
#include "http/url_rules.h"
#include "updater/download_worker.h"

namespace {

constexpr std::int32_t kStage = 2;       // any stage: the done report carries it back
constexpr DWORD kChunkBytes = 4000;      // the download worker's chunk
constexpr UINT kPlainDone = WM_APP + 1;  // wParam 1 when the plain download succeeded
constexpr ULONGLONG kWaitLimitMs = 15 * 60 * 1000;

struct Options {
  std::wstring url;
  std::wstring out;
  ULONGLONG bytes = 0;
  int runs = 3;
};

bool ParseOptions(int argc, wchar_t** argv, Options* options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::wstring name = argv[i];
    const std::wstring value = argv[i + 1];
    if (name == L"--url") {
      options->url = value;
    } else if (name == L"--out") {
      options->out = value;
    } else if (name == L"--bytes") {
      options->bytes = _wcstoui64(value.c_str(), nullptr, 10);
    } else if (name == L"--runs") {
      options->runs = _wtoi(value.c_str());
    } else {
      return false;
    }
  }
  return argc % 2 == 1 && !options->url.empty() && !options->out.empty() && options->bytes > 0 &&
         options->runs > 0;
}

// What the window saw of the current run. UI thread only.
struct RunState {
  HWND progress = nullptr;
  int reports = 0;
  int outcome = -1;  // -1 running, 0 failed, 1 done
};
RunState g_state;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == updater::WM_UPDATE_NOTIFY) {
    if (wparam == updater::kReportProgress) {
      ++g_state.reports;
      // As the update dialog does with each report.
      ::SendMessageW(g_state.progress, PBM_SETPOS, static_cast<WPARAM>(lparam), 0);
    } else {
      g_state.outcome = wparam == static_cast<WPARAM>(kStage) ? 1 : 0;
    }
    return 0;
  }
  if (message == kPlainDone) {
    g_state.outcome = wparam == 1 ? 1 : 0;
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

// Pumps the window's messages until the run has an outcome; false when none came in time.
bool PumpUntilDone() {
  const ULONGLONG deadline = ::GetTickCount64() + kWaitLimitMs;
  while (g_state.outcome < 0) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    if (g_state.outcome >= 0) break;
    const ULONGLONG now = ::GetTickCount64();
    if (now >= deadline) return false;
    ::MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(deadline - now), QS_ALLINPUT,
                                  MWMO_INPUTAVAILABLE);
  }
  return g_state.outcome == 1;
}

// The download worker's requests and chunks without its reports.
bool PlainDownload(const std::wstring& url, const std::wstring& path) {
  fx::UniqueInternet session(::InternetOpenW(L"progress_bench", INTERNET_OPEN_TYPE_PRECONFIG,
                                             nullptr /*proxy*/, nullptr /*bypass*/, 0));
  if (!session) return false;
  const http::UrlParts parts = http::SplitUrl(fx::AsU16(url));
  if (!parts.valid) return false;
  fx::UniqueInternet connection(::InternetConnectW(
      session.get(), fx::ToWide(parts.server).c_str(), parts.port, nullptr /*user*/,
      nullptr /*password*/, INTERNET_SERVICE_HTTP, 0, 1 /*context*/));
  if (!connection) return false;
  fx::UniqueInternet request(
      ::HttpOpenRequestW(connection.get(), L"GET", fx::ToWide(parts.object).c_str(),
                         nullptr /*version*/, nullptr /*referrer*/, nullptr /*accept types*/,
                         http::RequestFlags(http::Transfer::kGet, parts.port), 1 /*context*/));
  if (!request) return false;
  if (!::HttpSendRequestW(request.get(), nullptr, 0, nullptr, 0)) return false;
  fx::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr /*template*/));
  if (!file) return false;
  for (;;) {
    char chunk[kChunkBytes];
    DWORD read = 0;
    if (!::InternetReadFile(request.get(), chunk, kChunkBytes, &read)) return false;
    if (read == 0) return true;
    DWORD written = 0;
    if (!::WriteFile(file.get(), chunk, read, &written, nullptr) || written != read) return false;
  }
}

double Seconds(const LARGE_INTEGER& start, const LARGE_INTEGER& stop) {
  LARGE_INTEGER frequency;
  ::QueryPerformanceFrequency(&frequency);
  return static_cast<double>(stop.QuadPart - start.QuadPart) /
         static_cast<double>(frequency.QuadPart);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr, "usage: progress_bench --url URL --out PATH --bytes N [--runs N]\n");
    return 2;
  }
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_PROGRESS_CLASS};
  ::InitCommonControlsEx(&controls);
  WNDCLASSW window_class = {};
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"progress_bench";
  if (!::RegisterClassW(&window_class)) return 1;
  HWND window = ::CreateWindowExW(0, L"progress_bench", L"progress_bench", WS_OVERLAPPEDWINDOW,
                                  CW_USEDEFAULT, CW_USEDEFAULT, 400, 120, nullptr /*parent*/,
                                  nullptr /*menu*/, window_class.hInstance, nullptr /*param*/);
  if (!window) return 1;
  g_state.progress =
      ::CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_CHILD | WS_VISIBLE, 10, 10, 360, 20, window,
                        nullptr /*menu*/, window_class.hInstance, nullptr /*param*/);
  ::ShowWindow(window, SW_SHOW);
  ::UpdateWindow(window);

  auto complete = [&](bool done) { return done && bench::FileBytes(options.out) == options.bytes; };
  auto with_reports = [&] {
    g_state.outcome = -1;
    g_state.reports = 0;
    auto link = std::make_shared<updater::DownloadLink>();
    link->stage = kStage;
    updater::DownloadRequest request{window, options.url, options.out, L"progress_bench", link};
    if (!updater::StartDownloadWorker(std::move(request))) return false;
    return complete(PumpUntilDone());
  };
  auto plain = [&] {
    g_state.outcome = -1;
    const std::wstring url = options.url;
    const std::wstring out = options.out;
    fx::UniqueHandle thread = fx::StartThread([window, url, out] {
      ::PostMessageW(window, kPlainDone, PlainDownload(url, out) ? 1 : 0, 0);
    });
    if (!thread) return false;
    return complete(PumpUntilDone());
  };

  bool ok = true;
  // Warm-up, untimed: loads the internet and socket libraries.
  ok &= plain();
  std::vector<double> reported, unreported;
  // Alternating the two evens out drifts in the machine's load.
  for (int i = 0; i < options.runs && ok; ++i) {
    LARGE_INTEGER start, stop;
    ::QueryPerformanceCounter(&start);
    ok &= with_reports();
    ::QueryPerformanceCounter(&stop);
    reported.push_back(Seconds(start, stop));
    ::QueryPerformanceCounter(&start);
    ok &= plain();
    ::QueryPerformanceCounter(&stop);
    unreported.push_back(Seconds(start, stop));
  }
  std::printf("updater_reports_s %.6f\n", bench::Median(reported));
  std::printf("updater_plain_s %.6f\n", bench::Median(unreported));
  std::printf("reports %d\n", g_state.reports);
  ::DestroyWindow(window);
  ::DeleteFileW(options.out.c_str());
  std::printf("ok %d\n", ok ? 1 : 0);
  return ok ? 0 : 1;
}
