// The updater's entry: the application object.
#include <windows.h>
#include <commctrl.h>

#include <cstdint>

#include "framework/application.h"
#include "framework/owner.h"
#include "updater/update_dialog.h"

// The publisher's public keys, from the CMake cache variable MIRAVOLT_UPDATE_PUBLIC_KEY by way
// of a header the build writes: 128 hexadecimal digits (X then Y of the ECDSA P-256 point), or
// two such keys separated by ";" while keys are rotated. An updater that follows unsigned
// descriptions is built only when MIRAVOLT_UNSIGNED_UPDATES asks for one.
#if defined(MIRAVOLT_HAS_UPDATE_PUBLIC_KEY)
#include "update_public_keys.h"
constexpr wchar_t kPublisherKeys[] = L"" MIRAVOLT_UPDATE_PUBLIC_KEY;
static_assert(sizeof kPublisherKeys > sizeof(wchar_t), "an empty key list would check nothing");
#elif defined(MIRAVOLT_UNSIGNED_UPDATES)
constexpr wchar_t kPublisherKeys[] = L"";
#else
#error "update.exe needs MIRAVOLT_UPDATE_PUBLIC_KEY, or MIRAVOLT_UNSIGNED_UPDATES for a test build"
#endif

// A test build may shorten the period over which a download slower than 1 KiB/s is given up
// (MIRAVOLT_UPDATE_RATE_PERIOD_MS), so that its tests need not wait a minute.
#ifdef MIRAVOLT_UPDATE_RATE_PERIOD_MS
constexpr std::uint32_t kRatePeriodMs = MIRAVOLT_UPDATE_RATE_PERIOD_MS;
#else
constexpr std::uint32_t kRatePeriodMs = updater::RateFloor{}.period_ms;
#endif

class CUpdateApp : public fx::Application {
 protected:
  BOOL InitInstance() override;
};

BOOL CUpdateApp::InitInstance() {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&controls);
  fx::Application::InitInstance();

  int count = 0;
  fx::UniqueLocal args(reinterpret_cast<HLOCAL>(::CommandLineToArgvW(::GetCommandLineW(), &count)));
  if (!args || count < 6) return FALSE;
  auto* argv = reinterpret_cast<wchar_t**>(args.get());
  CUpdateDlg dialog(argv[1], argv[2], argv[3], argv[4], argv[5]);
  dialog.RequirePublisherSignature(kPublisherKeys);
  updater::RateFloor floor;
  floor.period_ms = kRatePeriodMs;
  dialog.SetRateFloor(floor);
  dialog.DoModal();
  return FALSE;
}

CUpdateApp theApp;

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  fx::ComScope com;
  return theApp.Run();
}
