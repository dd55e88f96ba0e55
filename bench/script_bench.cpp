// script_bench: how fast page script calls the page window's methods. A page window with the
// script-only browser runs loops of calls from JScript into its dispatch object (external) and,
// as the baseline, into a minimal hand-written IDispatch with one method, in the same engine
// and the same run; an empty loop gives the loop's own cost.
//   script_bench.exe [--calls N] [--runs N]
// Output, one line per case: "case NAME SECONDS_PER_CALL" (the median over the runs of the
// loop's time divided by its calls), then "ok 1" when every loop ran without a script error.
// The four-argument method is SendMessage with WM_NULL to the page window itself: a direct call
// of its window procedure. The method writes a line on standard output each time, so standard
// output goes to NUL while the loops run and the records are written to the original one.
// Exit codes: 0 all loops ran; 1 a loop or the window failed; 2 usage error.
#include <windows.h>
// fcntl.h and io.h: redirecting the C runtime's standard output.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "bench_util.h"
#include "framework/browser_script.h"
#include "framework/owner.h"
#include "host/scripted_page_dialog.h"

namespace {

// The baseline: the least an IDispatch can be. Its one method, Ping, returns 1.
class PlainDispatch final : public IDispatch {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
      *object = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    if (!names || !ids || count == 0) return E_INVALIDARG;
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    if (!names[0] || _wcsicmp(names[0], L"Ping") != 0) return DISP_E_UNKNOWNNAME;
    ids[0] = kPing;
    return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*,
                                   VARIANT* result, EXCEPINFO*, UINT*) override {
    if (id != kPing || !(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    if (result) {
      ::VariantInit(result);
      result->vt = VT_I4;
      result->lVal = 1;
    }
    return S_OK;
  }

 private:
  static constexpr DISPID kPing = 1;
  std::atomic<ULONG> references_{1};
};

PlainDispatch* g_plain = nullptr;  // lives for the whole run of main

struct Case {
  const char* name;
  const wchar_t* call;  // one statement; %HWND% stands for the page window's handle
};

// The order is the order of the output lines.
const Case kCases[] = {
    {"empty_loop", L""},
    {"plain_dispatch", L"plain.Ping();"},
    {"GetVersion", L"external.GetVersion();"},
    {"getversion_other_case", L"external.getversion();"},
    {"InsertPair", L"external.InsertPair('bench-key', 'bench-value');"},
    {"GetPair", L"external.GetPair('bench-key');"},
    {"SendMessage_4_arguments", L"external.SendMessage(%HWND%, 0, 0, 0);"},
};

std::wstring LoopText(const Case& c, int calls, HWND window) {
  std::wstring call = c.call;
  const size_t at = call.find(L"%HWND%");
  if (at != std::wstring::npos) {
    call.replace(at, 6, std::to_wstring(static_cast<long long>(reinterpret_cast<INT_PTR>(window))));
  }
  return L"for (var i = 0; i < " + std::to_wstring(calls) + L"; i++) { " + call + L" }";
}

}  // namespace

namespace fx {
std::unique_ptr<Browser> NewBrowser() {
  auto browser = std::make_unique<ScriptBrowser>();
  if (g_plain) browser->AddGlobalObject(L"plain", g_plain);
  return browser;
}
}  // namespace fx

int wmain(int argc, wchar_t** argv) {
  int calls = 100000;
  int runs = 3;
  for (int i = 1; i < argc; i += 2) {
    const std::wstring name = argv[i];
    if (i + 1 >= argc) return 2;
    if (name == L"--calls") {
      calls = _wtoi(argv[i + 1]);
    } else if (name == L"--runs") {
      runs = _wtoi(argv[i + 1]);
    } else {
      std::fprintf(stderr, "usage: script_bench [--calls N] [--runs N]\n");
      return 2;
    }
  }
  if (calls <= 0 || runs <= 0) return 2;

  // Standard output to NUL while the loops run; the records go to the original.
  std::fflush(stdout);
  const int records_fd = _dup(1);
  const int nul = _open("NUL", _O_WRONLY);
  if (records_fd < 0 || nul < 0 || _dup2(nul, 1) != 0) return 1;
  _close(nul);
  FILE* records = _fdopen(records_fd, "w");
  if (!records) return 1;

  fx::ComScope com;
  g_plain = new PlainDispatch;
  bool ok = true;
  {
    CBaseDHtmlPgDlg window(L"bench.html", L".container", nullptr /*parent*/);
    if (!window.Create(nullptr) || !window.browser()) {
      std::fprintf(stderr, "script_bench: cannot create the page window or its engine\n");
      ok = false;
    }
    auto* browser = ok ? static_cast<fx::ScriptBrowser*>(window.browser()) : nullptr;
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    for (const Case& c : kCases) {
      if (!ok) break;
      const std::wstring text = LoopText(c, calls, window.hwnd());
      std::vector<double> per_call;
      // One untimed run first: the engine compiles the loop and the names resolve once.
      for (int run = 0; run <= runs && ok; ++run) {
        LARGE_INTEGER start, stop;
        ::QueryPerformanceCounter(&start);
        const HRESULT hr = browser->engine().Execute(text);
        ::QueryPerformanceCounter(&stop);
        if (FAILED(hr)) {
          std::fprintf(stderr, "script_bench: %s failed: 0x%08lX\n", c.name,
                       static_cast<unsigned long>(hr));
          ok = false;
        }
        if (run > 0) {
          per_call.push_back(static_cast<double>(stop.QuadPart - start.QuadPart) /
                             static_cast<double>(frequency.QuadPart) / calls);
        }
      }
      std::fprintf(records, "case %s %.9f\n", c.name, bench::Median(per_call));
      std::fflush(records);
    }
  }
  g_plain->Release();
  g_plain = nullptr;
  std::fprintf(records, "ok %d\n", ok ? 1 : 0);
  std::fclose(records);
  return ok ? 0 : 1;
}
