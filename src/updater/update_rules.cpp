#include "updater/update_rules.h"

#include <cmath>
#include <limits>

#include "http/utf8_rules.h"

namespace updater {
namespace {

bool IsBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The leading digits of a version part without their leading zeros: as long as it is, so that
// no part is too large to compare.
std::u16string_view PartNumber(std::u16string_view part) {
  std::size_t end = 0;
  while (end < part.size() && IsDigit(part[end])) ++end;
  std::size_t start = 0;
  while (start < end && part[start] == u'0') ++start;
  return part.substr(start, end - start);
}

// The part of version that starts at *position, moving *position past its dot; an empty part
// once the version is used up.
std::u16string_view NextPart(std::u16string_view version, std::size_t* position) {
  if (*position >= version.size()) return {};
  const std::size_t dot = version.find(u'.', *position);
  const std::size_t end = dot == std::u16string_view::npos ? version.size() : dot;
  const std::u16string_view part = version.substr(*position, end - *position);
  *position = dot == std::u16string_view::npos ? version.size() : dot + 1;
  return part;
}

int HexValue(char16_t c) {
  if (IsDigit(c)) return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The bytes spelt by exactly 2 * N hexadecimal digits of either case.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> BytesFromHex(std::u16string_view hex) {
  std::array<std::uint8_t, N> bytes{};
  if (hex.size() != N * 2) return std::nullopt;
  for (std::size_t i = 0; i < N; ++i) {
    const int high = HexValue(hex[2 * i]);
    const int low = HexValue(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return bytes;
}

char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c; }

bool IsDeviceName(std::u16string_view name) {
  // The device is named by the text before the first dot, whatever the extension.
  std::u16string stem(name.substr(0, name.find(u'.')));
  for (char16_t& c : stem) c = AsciiLower(c);
  static const char16_t* const kDevices[] = {u"con", u"prn", u"aux", u"nul"};
  for (const char16_t* device : kDevices) {
    if (stem == device) return true;
  }
  return stem.size() == 4 && (stem.compare(0, 3, u"com") == 0 || stem.compare(0, 3, u"lpt") == 0) &&
         stem[3] >= u'1' && stem[3] <= u'9';
}

bool HasUnpairedSurrogate(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      ++i;  // a pair
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<std::u16string> FolderLevels(std::u16string_view folder) {
  std::vector<std::u16string> levels;
  for (std::size_t i = 0; i < folder.size(); ++i) {
    if (folder[i] == u'\\') levels.emplace_back(folder.substr(0, i + 1));
  }
  if (!folder.empty() && folder.back() != u'\\') levels.emplace_back(folder);
  return levels;
}

std::u16string InstallDirectoryFromCommand(std::u16string_view command) {
  if (!command.empty() && command.front() == u'"') {
    command.remove_prefix(1);
    command = command.substr(0, command.find(u'"'));
  }
  const std::size_t backslash = command.rfind(u'\\');
  if (backslash != std::u16string_view::npos) return std::u16string(command.substr(0, backslash));
  const std::size_t slash = command.rfind(u'/');
  if (slash == std::u16string_view::npos) return {};
  // "a/b": a slash in the second position is taken for part of a drive-like name.
  if (slash == 1) return std::u16string(command);
  return std::u16string(command.substr(0, slash));
}

std::u16string FileNameFromUrl(std::u16string_view url) {
  const std::size_t slash = url.rfind(u'/');
  if (slash == std::u16string_view::npos) return std::u16string(url);
  return std::u16string(url.substr(slash + 1));
}

bool IsSafeInstallerName(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  for (const char16_t c : name) {
    if (c < 0x20 || std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos) {
      return false;
    }
  }
  if (name.back() == u'.' || name.back() == u' ') return false;
  return !IsDeviceName(name);
}

std::uint32_t DeclaredLengthFromText(std::u16string_view text) {
  // A long is 32 bits on Windows; the conversion saturates at its limits.
  constexpr std::int64_t kLongMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int64_t kLongMin = std::numeric_limits<std::int32_t>::min();
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    if (value > kLongMax + 1) break;  // already out of range either way
  }
  if (negative) value = -value;
  if (value > kLongMax) value = kLongMax;
  if (value < kLongMin) value = kLongMin;
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
}

std::int32_t ProgressPercent(std::uint32_t received, std::uint32_t declared) {
  if (declared == 0) return 0;
  const double percent = std::trunc(static_cast<double>(received) / declared * 100.0);
  constexpr double kTop = std::numeric_limits<std::int32_t>::max();
  return percent >= kTop ? std::numeric_limits<std::int32_t>::max()
                         : static_cast<std::int32_t>(percent);
}

std::optional<std::uint64_t> InstallSizeFromText(std::u16string_view text) {
  // Ten digits hold every value up to the limit; more can only be beyond it or padded.
  if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == u'0')) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char16_t c : text) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - u'0');
  }
  if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return value;
}

bool RateFloorCheck::Allows(std::uint64_t now_ms, std::uint64_t total_bytes) {
  if (now_ms < start_ms_ || now_ms - start_ms_ < floor_.period_ms) return true;
  // Measured over the whole time since the period began: a check that comes late (a read
  // that waited long) asks for the bytes of all that time.
  const std::uint64_t wanted = floor_.bytes_per_second * (now_ms - start_ms_) / 1000;
  if (total_bytes - start_bytes_ < wanted) return false;
  start_ms_ = now_ms;
  start_bytes_ = total_bytes;
  return true;
}

bool IsReportOfRunningDownload(bool downloading, std::int32_t stage, std::intptr_t token,
                               std::uintptr_t report, std::intptr_t report_token) {
  if (!downloading || report_token != token) return false;
  // 0 is the failed report; any other is done, and names the stage it was read in.
  return report == 0 || report == static_cast<std::uintptr_t>(stage);
}

std::u16string EffectiveVersion(std::u16string_view app_version) {
  return app_version.empty() ? std::u16string(u"1.0") : std::u16string(app_version);
}

int CompareVersions(std::u16string_view a, std::u16string_view b) {
  std::size_t in_a = 0;
  std::size_t in_b = 0;
  while (in_a < a.size() || in_b < b.size()) {
    const std::u16string_view number_a = PartNumber(NextPart(a, &in_a));
    const std::u16string_view number_b = PartNumber(NextPart(b, &in_b));
    // Without leading zeros the longer number is the larger; equal lengths compare digit by
    // digit.
    if (number_a.size() != number_b.size()) return number_a.size() < number_b.size() ? -1 : 1;
    const int order = number_a.compare(number_b);
    if (order != 0) return order < 0 ? -1 : 1;
  }
  return 0;
}

std::optional<Sha256Digest> Sha256FromHex(std::u16string_view hex) {
  return BytesFromHex<std::tuple_size<Sha256Digest>::value>(hex);
}

bool DigestMatchesHex(std::u16string_view expected_hex, const Sha256Digest& digest) {
  const std::optional<Sha256Digest> expected = Sha256FromHex(expected_hex);
  return expected && *expected == digest;
}

std::optional<PublisherKey> PublisherKeyFromHex(std::u16string_view hex) {
  return BytesFromHex<std::tuple_size<PublisherKey>::value>(hex);
}

std::optional<PublisherSignature> PublisherSignatureFromHex(std::u16string_view hex) {
  return BytesFromHex<std::tuple_size<PublisherSignature>::value>(hex);
}

std::vector<PublisherKey> PublisherKeysFromText(std::u16string_view text) {
  constexpr std::size_t kMostKeys = 2;
  std::vector<PublisherKey> keys;
  while (true) {
    const std::size_t separator = text.find(u';');
    const std::optional<PublisherKey> key = PublisherKeyFromHex(text.substr(0, separator));
    if (!key || keys.size() == kMostKeys) return {};
    keys.push_back(*key);
    if (separator == std::u16string_view::npos) return keys;
    text.remove_prefix(separator + 1);
  }
}

std::optional<std::int64_t> ExpiryFromText(std::u16string_view text) {
  // Positions of the separators in YYYY-MM-DDTHH:MM:SSZ; every other character is a digit.
  static constexpr char16_t kPattern[] = u"0000-00-00T00:00:00Z";
  constexpr std::size_t kLength = sizeof kPattern / sizeof kPattern[0] - 1;
  if (text.size() != kLength) return std::nullopt;
  for (std::size_t i = 0; i < kLength; ++i) {
    if (kPattern[i] == u'0' ? !IsDigit(text[i]) : text[i] != kPattern[i]) return std::nullopt;
  }
  const auto number = [text](std::size_t at, std::size_t digits) {
    std::int64_t value = 0;
    for (std::size_t i = at; i < at + digits; ++i) value = value * 10 + (text[i] - u'0');
    return value;
  };
  const std::int64_t year = number(0, 4);
  const std::int64_t month = number(5, 2);
  const std::int64_t day = number(8, 2);
  const std::int64_t hour = number(11, 2);
  const std::int64_t minute = number(14, 2);
  const std::int64_t second = number(17, 2);
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  static constexpr int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1970 || month < 1 || month > 12 || hour > 23 || minute > 59 || second > 59) {
    return std::nullopt;
  }
  const std::int64_t month_days = kDaysInMonth[month - 1] + (month == 2 && leap ? 1 : 0);
  if (day < 1 || day > month_days) return std::nullopt;
  // Days since 1970-01-01 of a date in the proleptic Gregorian calendar, counted in years that
  // begin on March 1 so that the leap day ends a year.
  const std::int64_t y = month <= 2 ? year - 1 : year;
  const std::int64_t era = y / 400;
  const std::int64_t year_of_era = y - era * 400;
  const std::int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  const std::int64_t days = era * 146097 + day_of_era - 719468;
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

std::string SignedDescriptionText(const SignedValues& values) {
  std::u16string sha256(values.install_sha256);
  for (char16_t& c : sha256) c = AsciiLower(c);
  const std::u16string_view lines[] = {u"miravolt-update-signature-2",
                                       values.product_key,
                                       values.app_version,
                                       values.install_url,
                                       sha256,
                                       values.install_size,
                                       values.expires};
  std::u16string text;
  for (const std::u16string_view line : lines) {
    // A line break inside a value would let two different descriptions share one text, and so
    // would an unpaired surrogate, which the conversion turns into U+FFFD like any other.
    if (line.find_first_of(u"\r\n") != std::u16string_view::npos || HasUnpairedSurrogate(line)) {
      return {};
    }
    text.append(line);
    text += u'\n';
  }
  return http::Utf8FromUtf16(text);
}

}  // namespace updater
