#include "network/proxy_control.h"

#include <cstdio>

#include "framework/application.h"
#include "framework/owner.h"
#include "framework/text.h"
#include "network/network_rules.h"

namespace network {

namespace {

class SystemOptions final : public InternetOptions {
 public:
  BOOL Query(DWORD option, void* buffer, DWORD* length) override {
    return ::InternetQueryOptionW(nullptr /*hInternet*/, option, buffer, length);
  }
  BOOL Set(DWORD option, void* buffer, DWORD length) override {
    return ::InternetSetOptionW(nullptr /*hInternet*/, option, buffer, length);
  }
};

void WriteOut(const std::string& text) {
  if (text.empty()) return;
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// The default connection (null name) with the given options.
template <std::size_t N>
INTERNET_PER_CONN_OPTION_LISTW DefaultConnection(INTERNET_PER_CONN_OPTIONW (&options)[N]) {
  INTERNET_PER_CONN_OPTION_LISTW list{};
  list.dwSize = sizeof(list);
  list.pszConnection = nullptr;
  list.dwOptionCount = static_cast<DWORD>(N);
  list.dwOptionError = 0;
  list.pOptions = options;
  return list;
}

// Sets the options; a failure is shown to the user. The system hears of the change and
// reloads its settings whatever the outcome.
template <std::size_t N>
void SetOptions(InternetOptions& api, INTERNET_PER_CONN_OPTIONW (&options)[N]) {
  INTERNET_PER_CONN_OPTION_LISTW list = DefaultConnection(options);
  if (!api.Set(INTERNET_OPTION_PER_CONNECTION_OPTION, &list, sizeof(list))) {
    const DWORD error = ::GetLastError();
    fx::AppMessageBox(fx::FromUtf8(ProxyFailureText(error)));
  }
  api.Set(INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0);
  api.Set(INTERNET_OPTION_REFRESH, nullptr, 0);
}

}  // namespace

InternetOptions& SystemInternetOptions() {
  static SystemOptions options;
  return options;
}

std::int32_t QueryProxyType(InternetOptions& api, std::wstring& auto_config_url,
                            std::uint32_t& flags) {
  INTERNET_PER_CONN_OPTIONW options[5] = {};
  options[0].dwOption = INTERNET_PER_CONN_AUTOCONFIG_URL;
  options[1].dwOption = INTERNET_PER_CONN_AUTODISCOVERY_FLAGS;
  options[2].dwOption = INTERNET_PER_CONN_FLAGS;
  options[3].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
  options[4].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
  INTERNET_PER_CONN_OPTION_LISTW list = DefaultConnection(options);
  DWORD length = sizeof(list);
  if (!api.Query(INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &length)) {
    const DWORD error = ::GetLastError();
    WriteOut(ProxyFailureText(error));
    // Nothing of the answer may be read or freed: the members keep what they held.
    return 0;
  }
  // The system allocated the three strings for us.
  fx::UniqueGlobal url(options[0].Value.pszValue);
  fx::UniqueGlobal bypass(options[3].Value.pszValue);
  fx::UniqueGlobal server(options[4].Value.pszValue);
  if (url) auto_config_url = options[0].Value.pszValue;
  const std::uint32_t reported = options[2].Value.dwValue;
  WriteOut(ProxyFlagLines(reported));
  flags = reported;
  return CounterAsI4(flags);
}

void SetDirectAccess(InternetOptions& api) {
  INTERNET_PER_CONN_OPTIONW options[1] = {};
  options[0].dwOption = INTERNET_PER_CONN_FLAGS;
  options[0].Value.dwValue = PROXY_TYPE_DIRECT;
  SetOptions(api, options);
}

void SetAutoConfigUrl(InternetOptions& api, const std::wstring& url) {
  // The platform takes writable strings; it only reads them.
  std::wstring url_text = url;
  std::wstring bypass = L"<local>";
  INTERNET_PER_CONN_OPTIONW options[3] = {};
  options[0].dwOption = INTERNET_PER_CONN_AUTOCONFIG_URL;
  options[0].Value.pszValue = url_text.data();
  options[1].dwOption = INTERNET_PER_CONN_FLAGS;
  options[1].Value.dwValue = PROXY_TYPE_DIRECT | PROXY_TYPE_AUTO_PROXY_URL;
  options[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
  options[2].Value.pszValue = bypass.data();
  SetOptions(api, options);
}

}  // namespace network
