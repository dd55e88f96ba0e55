#include "network/network_rules.h"

namespace network {

namespace {
constexpr std::uint32_t kAutoProxyUrl = 4;
constexpr std::uint32_t kAutoDetect = 8;
}  // namespace

bool HasTraySwitch(const std::vector<std::u16string>& args) {
  return args.size() >= 2 && args[1] == u"tray";
}

std::string ProxyFlagLines(std::uint32_t flags) {
  std::string lines;
  if (flags & kAutoProxyUrl) lines += "PROXY_TYPE_AUTO_PROXY_URL\n";
  if (flags & kAutoDetect) lines += "PROXY_TYPE_AUTO_DETECT\n";
  return lines;
}

std::string ProxyFailureText(std::uint32_t error) {
  return "InternetQueryOption failed! (" + std::to_string(CounterAsI4(error)) + ")\n";
}

std::int32_t CounterAsI4(std::uint32_t counter) {
  // Written out so that it does not depend on how a compiler narrows an unsigned value.
  if (counter <= 0x7FFFFFFFu) return static_cast<std::int32_t>(counter);
  return -static_cast<std::int32_t>(~counter) - 1;
}

}  // namespace network
