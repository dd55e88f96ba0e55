// Which start requests the platform could never carry out: the shell services refuse them
// before the call, since some shells (Wine's among them) overrun a stack buffer on such names
// instead of failing.
#pragma once

#include <cstddef>
#include <string_view>

namespace services {

// MAX_PATH: the longest path the shell starts is one character shorter (room for the NUL).
constexpr std::size_t kMaxStartPathChars = 260;
// INTERNET_MAX_URL_LENGTH: scheme (32), "://" and the longest URL path (2048).
constexpr std::size_t kMaxStartUrlChars = 2083;
// CreateProcess takes a command line of at most 32,767 characters, its NUL included.
constexpr std::size_t kMaxCommandLineChars = 32767;

enum class StartRefusal {
  kNone,
  kFileTooLong,         // a path of MAX_PATH or more, or a URL beyond the URL limit
  kCommandLineTooLong,  // the quoted file, a space and the parameters exceed the limit
};

// The platform reads both strings up to their first NUL, so that is the length that counts.
// A file that begins with a scheme of two or more characters and a colon is a URL ("C:" is
// a drive).
StartRefusal CheckStartRequest(std::u16string_view file, std::u16string_view parameters);

}  // namespace services
