// System proxy control: the per-user WinInet proxy options of the default (LAN) connection,
// read as connection flags and switched to an automatic-configuration URL or to direct
// access. What is set stays in force for every program after this one ends. The two WinInet
// calls go through InternetOptions, so a test can see each call. UI thread only.
#pragma once

#include <windows.h>
#include <wininet.h>

#include <cstdint>
#include <string>

namespace network {

// The record sizes come from sizeof: the list record is 20 bytes only in the 32-bit layout, and
// a 64-bit query given 20 fails with ERROR_INSUFFICIENT_BUFFER.
#if defined(_M_IX86) || defined(__i386__)
static_assert(sizeof(INTERNET_PER_CONN_OPTION_LISTW) == 20, "32-bit option list record");
#endif

// InternetQueryOptionW and InternetSetOptionW with the null internet handle.
class InternetOptions {
 public:
  virtual BOOL Query(DWORD option, void* buffer, DWORD* length) = 0;
  virtual BOOL Set(DWORD option, void* buffer, DWORD length) = 0;

 protected:
  ~InternetOptions() = default;
};

// The system's WinInet.
InternetOptions& SystemInternetOptions();

// Reads five options of the default connection and returns its connection flags, after writing
// the diagnostic lines the flags imply to standard output. Keeps a non-null auto-configuration
// URL in auto_config_url and the flags in flags. A failed query writes the failure line,
// returns 0 and changes neither.
std::int32_t QueryProxyType(InternetOptions& api, std::wstring& auto_config_url,
                            std::uint32_t& flags);

// Sets the flags to direct access only, then notifies the change and refreshes. A failed set
// shows the failure text in the application message box (the notifications still follow).
void SetDirectAccess(InternetOptions& api);

// Sets the auto-configuration URL, the flags direct | auto-proxy URL and the bypass "<local>",
// then notifies and refreshes as SetDirectAccess does.
void SetAutoConfigUrl(InternetOptions& api, const std::wstring& url);

}  // namespace network
