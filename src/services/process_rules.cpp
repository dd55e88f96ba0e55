/*
 * Decides whether a start request passes the platform's length limits. Each string counts only up
 * to its first NUL, and the URL limit applies when the file begins with a scheme.
 */
#include "services/process_rules.h"

namespace services {
namespace {

std::u16string_view UpToNul(std::u16string_view s) { return s.substr(0, s.find(u'\0')); }

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// RFC 3986 scheme: a letter, then letters, digits, "+", "-" or ".".
bool HasUrlScheme(std::u16string_view file) {
  const std::size_t colon = file.find(u':');
  // colon < 2 keeps drive letters out: "C:\x" has its colon at 1 and stays a path, while "ab:x" is
  // a URL.
  if (colon == std::u16string_view::npos || colon < 2 || !IsAsciiLetter(file[0])) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    const char16_t c = file[i];
    if (!IsAsciiLetter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.') {
      return false;
    }
  }
  return true;
}

}  // namespace

StartRefusal CheckStartRequest(std::u16string_view file, std::u16string_view parameters) {
  file = UpToNul(file);
  parameters = UpToNul(parameters);
  // A URL may reach exactly 2083 characters; a path must stay at 259 or fewer.
  if (HasUrlScheme(file) ? file.size() > kMaxStartUrlChars : file.size() >= kMaxStartPathChars) {
    return StartRefusal::kFileTooLong;
  }
  // Two quotes around the file, one space, the NUL.
  if (file.size() + parameters.size() + 4 > kMaxCommandLineChars) {
    return StartRefusal::kCommandLineTooLong;
  }
  return StartRefusal::kNone;
}

}  // namespace services
