// The main window's decisions that need no system call: the start-up switch, the diagnostic
// text of the proxy methods and the way traffic counters cross the script interface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace network {

// True when the argument list (program path first, as CommandLineToArgvW splits it) has at
// least two elements and the second is exactly "tray", letter case included.
bool HasTraySwitch(const std::vector<std::u16string>& args);

// The lines the proxy query writes for the connection flags: "PROXY_TYPE_AUTO_PROXY_URL\n"
// for bit 4, then "PROXY_TYPE_AUTO_DETECT\n" for bit 8; empty when neither bit is set.
std::string ProxyFlagLines(std::uint32_t flags);

// "InternetQueryOption failed! (%d)\n" with the error code as a signed decimal number; the
// text of a failed query and of a failed set alike.
std::string ProxyFailureText(std::uint32_t error);

// A 32-bit counter as the signed I4 the script receives: the same 32 bits.
std::int32_t CounterAsI4(std::uint32_t counter);

}  // namespace network
