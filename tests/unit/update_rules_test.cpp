/*
 * Tests the updater's pure rules. They cover splitting folder paths, finding the install
 * directory, naming and vetting the downloaded installer, and parsing lengths, versions, install
 * sizes, expiry times, hex digests, keys and signatures. They also cover building the text that is
 * signed, and deciding when a slow download fails or a report is ignored. Parsers return
 * std::nullopt or an empty result for anything outside their one accepted spelling. Narrow only
 * makes failure messages readable for ASCII rows.
 */
#include "updater/update_rules.h"

#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace updater {
namespace {

std::string Narrow(std::u16string_view s) { return std::string(s.begin(), s.end()); }

// Every prefix that ends just after a backslash is listed, shortest first, followed by the whole
// text when it does not end in one. In the UNC row, each of the two leading backslashes yields its
// own level.
TEST(UpdateRules, FolderLevelsCreateEveryLevelLeftToRight) {
  const struct {
    std::u16string folder;
    std::vector<std::u16string> levels;
  } cases[] = {
      {u"C:\\Temp\\Corp\\Product",
       {u"C:\\", u"C:\\Temp\\", u"C:\\Temp\\Corp\\", u"C:\\Temp\\Corp\\Product"}},
      // An empty product key leaves the temporary folder's own trailing backslash.
      {u"C:\\Temp\\", {u"C:\\", u"C:\\Temp\\"}},
      {u"Product", {u"Product"}},
      {u"", {}},
      {u"\\\\server\\share\\x",
       {u"\\", u"\\\\", u"\\\\server\\", u"\\\\server\\share\\", u"\\\\server\\share\\x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(FolderLevels(c.folder), c.levels) << Narrow(c.folder);
}

// A backslash anywhere takes precedence, and the text before the last one is taken even when
// slashes come later. A leading quote limits the search to the quoted part, whether or not it is
// closed. A separator at the very start leaves an empty directory.
TEST(UpdateRules, InstallDirectoryIsTheTextBeforeTheLastSeparator) {
  const struct {
    std::u16string command;
    std::u16string directory;
  } cases[] = {
      {u"C:\\Program Files\\Miravolt\\uninst.exe", u"C:\\Program Files\\Miravolt"},
      {u"C:\\a/b\\c/uninst.exe", u"C:\\a/b"},  // a backslash wins over later slashes
      // A quoted program path counts without its quotes and what follows them.
      {u"\"C:\\Program Files\\Miravolt\\uninst.exe\" /S", u"C:\\Program Files\\Miravolt"},
      {u"\"C:\\Miravolt\\uninst.exe", u"C:\\Miravolt"},  // no closing quote
      {u"\"dir/sub/x\" /S", u"dir/sub"},
      {u"\"\" C:\\x\\uninst.exe", u""},
      // A quote elsewhere is text like any other.
      {u"C:\\Mira\"volt\\uninst.exe", u"C:\\Mira\"volt"},
      {u"a/b", u"a/b"},  // the slash stands at the second position
      {u"dir/sub/x", u"dir/sub"},
      {u"/x", u""},
      {u"x", u""},
      {u"", u""},
      {u"\\uninst.exe", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InstallDirectoryFromCommand(c.command), c.directory) << Narrow(c.command);
  }
}

// The query string stays in the name. IsSafeInstallerName then rejects such a name.
TEST(UpdateRules, FileNameIsEverythingAfterTheLastSlash) {
  const struct {
    std::u16string url;
    std::u16string name;
  } cases[] = {
      {u"http://h/files/setup.exe", u"setup.exe"},
      {u"http://h/files/setup.exe?v=2", u"setup.exe?v=2"},
      {u"http://h/files/", u""},
      {u"setup.exe", u"setup.exe"},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(FileNameFromUrl(c.url), c.name) << Narrow(c.url);
}

// Rejected: empty and dot-only names, path separators, drive or stream colons, wildcard and
// redirection characters, the double quote, control characters including NUL, a trailing dot or
// space, and reserved device names with or without an extension, in any case. console.exe passes
// because the name must match whole. COM0 passes while Com1.txt and LPT9 fail, so only the digits
// 1 to 9 make a port name reserved.
TEST(UpdateRules, OnlyAPlainFileNameCanNameTheInstaller) {
  const struct {
    std::u16string name;
    bool safe;
  } cases[] = {
      {u"setup.exe", true},
      {u"Miravolt Setup 2.0.exe", true},
      {u"安装.exe", true},
      {u"setup", true},
      {u"..setup.exe", true},
      {u"console.exe", true},
      {u"", false},
      {u".", false},
      {u"..", false},
      {u"..\\..\\..\\evil.exe", false},
      {u"x\\setup.exe", false},
      {u"C:evil.exe", false},
      {u"setup.exe:stream", false},
      {u"setup.exe?v=2", false},
      {u"set*up.exe", false},
      {u"a<b.exe", false},
      {u"a>b.exe", false},
      {u"a|b.exe", false},
      {u"a\"b.exe", false},
      {u"a\tb.exe", false},
      {std::u16string(u"a\0b.exe", 7), false},
      {u"setup.exe.", false},
      {u"setup.exe ", false},
      {u"...", false},
      {u"CON", false},
      {u"nul.exe", false},
      {u"Com1.txt", false},
      {u"LPT9", false},
      {u"COM0", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSafeInstallerName(c.name), c.safe) << Narrow(c.name);
}

// The text is read like a saturating 32-bit long conversion, and the result keeps its bits as
// unsigned. So -1 becomes 0xFFFFFFFF, the negative limit becomes 0x80000000, and any larger
// positive text stops at 2147483647.
TEST(UpdateRules, DeclaredLengthReadsLikeTheLongConversion) {
  const struct {
    std::u16string text;
    std::uint32_t length;
  } cases[] = {
      {u"", 0},
      {u"1234", 1234},
      {u"  42", 42},
      {u"+7", 7},
      {u"12abc", 12},
      {u"abc", 0},
      {u"-1", 0xFFFFFFFFu},
      {u"2147483647", 2147483647u},
      // A long saturates: a larger declared length cannot be expressed.
      {u"4294967296", 2147483647u},
      {u"99999999999999999999999", 2147483647u},
      {u"-99999999999", 0x80000000u},
  };
  for (const auto& c : cases) EXPECT_EQ(DeclaredLengthFromText(c.text), c.length) << Narrow(c.text);
}

// The percentage is received * 100 / declared, computed in double, truncated, then clamped to the
// int32 range. So 2 of 3 gives 66, and 4294967295 of 1 gives the maximum. A declared length of 0
// yields 0 instead of dividing.
TEST(UpdateRules, ProgressPercentTruncatesAndStaysInRange) {
  const struct {
    std::uint32_t received;
    std::uint32_t declared;
    std::int32_t percent;
  } cases[] = {
      {0, 100, 0},
      {4000, 10000, 40},
      {9999, 10000, 99},
      {10000, 10000, 100},
      {1, 3, 33},
      {2, 3, 66},
      {8000, 4000, 200},  // a body longer than declared
      // Products that would overflow 32-bit arithmetic are exact in double precision.
      {4000000000u, 4000000000u, 100},
      {4294967295u, 1, std::numeric_limits<std::int32_t>::max()},
      {4000, 0, 0},  // no declared length: nothing meaningful to show
      {0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProgressPercent(c.received, c.declared), c.percent)
        << c.received << " of " << c.declared;
  }
}

TEST(UpdateRules, AnEmptyVersionCountsAsOnePointZero) {
  EXPECT_EQ(EffectiveVersion(u""), u"1.0");
  EXPECT_EQ(EffectiveVersion(u"2.3.1"), u"2.3.1");
}

// Each dot-separated part is its leading run of digits, compared by value. Leading zeros are
// ignored and long runs are compared digit by digit, so no integer type can overflow. Missing
// parts and parts without a leading digit count as 0; a leading blank counts too, so " 2" is below
// "1". Each row is checked both ways, so swapping the arguments must flip the sign.
TEST(UpdateRules, VersionsCompareDottedPartsAsNumbers) {
  const struct {
    std::u16string a;
    std::u16string b;
    int order;  // sign of CompareVersions(a, b)
  } cases[] = {
      {u"1.10", u"1.2", 1},  // numbers, not text
      {u"1.2", u"1.2.0", 0},
      {u"1.2.0.0", u"1.2", 0},
      {u"1.2.1", u"1.2", 1},
      {u"2.0", u"1.99.99", 1},
      {u"1.0", u"1.0", 0},
      {u"01.002", u"1.2", 0},
      // Parts longer than any integer type still compare by value.
      {u"1.99999999999999999999999", u"1.99999999999999999999998", 1},
      {u"1.100000000000000000000", u"1.99999999999999999999", 1},
      // Leading digits count; the rest of a part is ignored.
      {u"2rc1", u"2", 0},
      {u"1.0-beta", u"1.0", 0},
      {u"1.3b", u"1.2z", 1},
      // A part that does not begin with a digit counts as 0.
      {u"v2.0", u"1.0", -1},
      {u"beta", u"0", 0},
      {u"1..2", u"1.0.2", 0},
      {u"1.", u"1", 0},
      {u"", u"0.0", 0},
      {u" 2", u"1", -1},
  };
  for (const auto& c : cases) {
    const int forward = CompareVersions(c.a, c.b);
    const int backward = CompareVersions(c.b, c.a);
    // Only the sign is compared, so any positive or negative magnitude is accepted.
    EXPECT_EQ((forward > 0) - (forward < 0), c.order) << Narrow(c.a) << " vs " << Narrow(c.b);
    EXPECT_EQ((backward > 0) - (backward < 0), -c.order) << Narrow(c.b) << " vs " << Narrow(c.a);
  }
}

// A digest text is exactly 64 hex digits of either case, with nothing before or after: no 0x,
// blanks or NUL. DigestMatchesHex must be false for every malformed text, even one whose digits
// would otherwise match.
TEST(UpdateRules, DigestsAreSpeltInSixtyFourHexDigitsOfEitherCase) {
  const std::u16string lower = u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  const std::u16string upper = u"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
  const Sha256Digest abc = {0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea, 0x41, 0x41, 0x40,
                            0xde, 0x5d, 0xae, 0x22, 0x23, 0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17,
                            0x7a, 0x9c, 0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};
  Sha256Digest other = abc;
  // Flipping the lowest bit of the last byte gives a digest that no row may match, the well-formed
  // ones included.
  other[31] ^= 1;
  const struct {
    std::u16string text;
    bool well_formed;
    bool matches_abc;
  } cases[] = {
      {lower, true, true},
      {upper, true, true},
      {u"Ba7816bF" + lower.substr(8), true, true},
      // The digit of another byte in a well-formed text.
      {lower.substr(0, 63) + u"e", true, false},
      {lower.substr(0, 63), false, false},
      {lower + u"0", false, false},
      {lower.substr(0, 63) + u"g", false, false},
      {u" " + lower.substr(1), false, false},
      {lower.substr(0, 62) + std::u16string(1, u'\0') + u"d", false, false},
      {u"0x" + lower.substr(2), false, false},
      {u"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sha256FromHex(c.text).has_value(), c.well_formed) << Narrow(c.text);
    EXPECT_EQ(DigestMatchesHex(c.text, abc), c.matches_abc) << Narrow(c.text);
    EXPECT_FALSE(DigestMatchesHex(c.text, other)) << Narrow(c.text);
  }
  EXPECT_EQ(Sha256FromHex(upper), abc);
}

TEST(UpdateRules, KeysAndSignaturesAreSpeltIn128HexDigits) {
  std::u16string hex;
  PublisherKey bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Bytes are i * 37 + 5 truncated to eight bits, so i = 1 gives 42. The text spells each byte
    // as two lower-case digits, high nibble first, so 42 becomes 2a.
    bytes[i] = static_cast<std::uint8_t>(i * 37 + 5);
    const char16_t* const kDigits = u"0123456789abcdef";
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 0xF];
  }
  std::u16string upper = hex;
  // Only a to f are shifted to upper case; digits stay as they are.
  for (char16_t& c : upper) c = c >= u'a' ? c - u'a' + u'A' : c;
  // Keys and signatures both need exactly 128 digits. Replacing the first two digits with 04 keeps
  // 128 and parses, while prepending 04 makes 130 and fails.
  const struct {
    std::u16string text;
    bool well_formed;
  } cases[] = {
      {hex, true},
      {upper, true},
      {hex.substr(1), false},
      {hex + u"0", false},
      {u"04" + hex.substr(2), true},
      {u"04" + hex, false},  // the point's 04 prefix is not part of the key text
      {hex.substr(0, 127) + u"x", false},
      {u"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PublisherKeyFromHex(c.text).has_value(), c.well_formed) << Narrow(c.text);
    EXPECT_EQ(PublisherSignatureFromHex(c.text).has_value(), c.well_formed) << Narrow(c.text);
  }
  // Both parsers must return the very bytes that built the text, whichever case it uses.
  EXPECT_EQ(PublisherKeyFromHex(upper), bytes);
  EXPECT_EQ(PublisherSignatureFromHex(hex), bytes);
}

// The signed text is a fixed header line followed by the six values, each on its own line ending
// in a newline, in UTF-8, with the digest lower-cased. A value holding CR or LF, or an unpaired or
// misordered surrogate, makes the whole result empty instead of being replaced or escaped.
TEST(UpdateRules, TheSignedTextNamesEveryValueOnALineOfItsOwn) {
  const std::u16string sha = u"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
  // Each array ends in 0 so it converts like a NUL-terminated string. The first is a valid
  // high-low pair, which becomes four UTF-8 bytes.
  const char16_t pair[] = {u'a', 0xD83D, 0xDE00, 0};
  const char16_t lone_high[] = {u'a', 0xD83D, u'b', 0};
  const char16_t lone_low[] = {0xDE00, 0};
  const char16_t high_at_end[] = {u'1', 0xD83D, 0};
  const char16_t reversed[] = {0xDE00, 0xD83D, 0};
  const struct {
    const char* name;
    SignedValues values;
    std::string text;
  } cases[] = {
      {"all values, digest lowered",
       {u"Miravolt", u"2.0", u"http://h/files/setup.exe", sha, u"1234", u"2026-01-02T03:04:05Z"},
       "miravolt-update-signature-2\nMiravolt\n2.0\nhttp://h/files/setup.exe\n"
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n1234\n"
       "2026-01-02T03:04:05Z\n"},
      // Empty values keep their line, so that no value can slide into another's place.
      {"empty values", {u"", u"", u"", u"", u"", u""}, "miravolt-update-signature-2\n\n\n\n\n\n\n"},
      {"UTF-8",
       {u"米拉", u"1.0", u"u", u"d", u"1", u"e"},
       "miravolt-update-signature-2\n\xE7\xB1\xB3\xE6\x8B\x89\n1.0\nu\nd\n1\ne\n"},
      {"surrogate pair",
       {u"k", u"1", pair, u"d", u"1", u"e"},
       "miravolt-update-signature-2\nk\n1\na\xF0\x9F\x98\x80\nd\n1\ne\n"},
      {"line break in a value", {u"Miravolt", u"2.0\n", u"u", u"d", u"1", u"e"}, ""},
      {"carriage return in a value", {u"Miravolt", u"2.0", u"u\rx", u"d", u"1", u"e"}, ""},
      {"line break in the size", {u"k", u"1", u"u", u"d", u"1\n", u"e"}, ""},
      {"line break in the expiry", {u"k", u"1", u"u", u"d", u"1", u"e\n"}, ""},
      // Each of these would be signed as U+FFFD, which another text spells as well.
      {"lone high surrogate", {u"k", u"1", lone_high, u"d", u"1", u"e"}, ""},
      {"lone low surrogate", {lone_low, u"1", u"u", u"d", u"1", u"e"}, ""},
      {"high surrogate at the end", {u"k", high_at_end, u"u", u"d", u"1", u"e"}, ""},
      {"pair in the wrong order", {u"k", u"1", u"u", u"d", u"1", reversed}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SignedDescriptionText(c.values), c.text) << c.name;
}

// The text must be exactly one key, or two keys joined by a single semicolon with no blanks. Any
// other shape yields no keys at all, not just the well-formed ones. That includes a third key, an
// empty part, a comma or a short key.
TEST(UpdateRules, OneOrTwoKeysSeparatedBySemicolons) {
  const std::u16string a(128, u'a');
  const std::u16string b(128, u'B');
  PublisherKey key_a;
  // 128 a or B digits parse to 64 bytes of 0xAA or 0xBB. The upper-case B shows that case is
  // ignored here too.
  key_a.fill(0xAA);
  PublisherKey key_b;
  key_b.fill(0xBB);
  const struct {
    std::u16string text;
    std::vector<PublisherKey> keys;
  } cases[] = {
      {a, {key_a}},
      {a + u";" + b, {key_a, key_b}},
      {b + u";" + a, {key_b, key_a}},
      {u"", {}},
      {a + u";", {}},
      {u";" + a, {}},
      {a + u";;" + b, {}},
      {a + u";" + b + u";" + a, {}},
      {a + u"; " + b, {}},
      {a + u"," + b, {}},
      {a.substr(1) + u";" + b, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(PublisherKeysFromText(c.text), c.keys) << Narrow(c.text);
}

// Only ASCII decimal digits are accepted, with no leading zero except in 0 itself, up to
// 4294967295. One more fails instead of wrapping, although the result type is 64-bit.
TEST(UpdateRules, AnInstallSizeIsPlainDecimalWithinThirtyTwoBits) {
  const struct {
    std::u16string text;
    std::optional<std::uint64_t> size;
  } cases[] = {
      {u"0", 0},
      {u"123456", 123456},
      {u"4294967295", 4294967295u},
      {u"4294967296", std::nullopt},
      {u"99999999999", std::nullopt},
      // One size, one spelling: no padding, sign, blanks or other digits.
      {u"0123", std::nullopt},
      {u"+12", std::nullopt},
      {u"-1", std::nullopt},
      {u" 12", std::nullopt},
      {u"12 ", std::nullopt},
      {u"12a", std::nullopt},
      {u"0x10", std::nullopt},
      {u"1e3", std::nullopt},
      {u"\uff11\uff12", std::nullopt},  // full-width digits
      {u"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(InstallSizeFromText(c.text), c.size) << Narrow(c.text);
}

// Only the form year-month-day T hour:minute:second Z, with upper-case T and Z and fixed field
// widths, is accepted, from the epoch onward. Dates are checked against the calendar, with
// 400-year and 100-year leap rules. Hour 24, second 60, offsets and fractions fail. The result is
// epoch seconds in 64 bits, so values past 2^31 stay intact.
TEST(UpdateRules, TheExpiryIsAUtcTimeInOneSpelling) {
  const struct {
    std::u16string_view text;
    std::optional<std::int64_t> seconds;
  } cases[] = {
      {u"1970-01-01T00:00:00Z", 0},
      {u"2001-09-09T01:46:40Z", 1000000000},
      {u"2038-01-19T03:14:08Z", 2147483648LL},  // past the 32-bit limit
      {u"2000-02-29T23:59:59Z", 951868799},     // a leap year by the 400-year rule
      {u"2024-02-29T12:00:00Z", 1709208000},
      {u"2024-03-01T00:00:00Z", 1709251200},
      {u"2026-12-31T23:59:59Z", 1798761599},
      {u"9999-12-31T23:59:59Z", 253402300799LL},
      {u"2100-02-29T00:00:00Z", std::nullopt},  // no leap year by the 100-year rule
      {u"2023-02-29T00:00:00Z", std::nullopt},
      {u"2026-04-31T00:00:00Z", std::nullopt},
      {u"2026-00-10T00:00:00Z", std::nullopt},
      {u"2026-13-10T00:00:00Z", std::nullopt},
      {u"2026-01-00T00:00:00Z", std::nullopt},
      {u"2026-01-01T24:00:00Z", std::nullopt},
      {u"2026-01-01T00:60:00Z", std::nullopt},
      {u"2016-12-31T23:59:60Z", std::nullopt},
      {u"1969-12-31T23:59:59Z", std::nullopt},
      {u"2026-01-01t00:00:00Z", std::nullopt},
      {u"2026-01-01T00:00:00z", std::nullopt},
      {u"2026-01-01 00:00:00Z", std::nullopt},
      {u"2026-01-01T00:00:00", std::nullopt},
      {u"2026-01-01T00:00:00+00:00", std::nullopt},
      {u"2026-01-01T00:00:00.5Z", std::nullopt},
      {u"2026-1-01T00:00:00Z", std::nullopt},
      {u"+026-01-01T00:00:00Z", std::nullopt},
      {u" 2026-01-01T00:00:00Z", std::nullopt},
      {u"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpiryFromText(c.text), c.seconds) << Narrow(c.text);
}

TEST(UpdateRules, ARateFloorFailsADownloadOnlyAfterAWholePeriodBelowIt) {
  // 1000 bytes a second over 10 s periods, from 5000 ms on. Each case is a series of
  // (moment, bytes so far) and the answer to its last one; the earlier ones all allow.
  using Step = std::pair<std::uint64_t, std::uint64_t>;
  const struct {
    const char* name;
    std::vector<Step> steps;
    bool allowed;
  } cases[] = {
      {"nothing yet, period not over", {{14999, 0}}, true},
      {"nothing in a whole period", {{15000, 0}}, false},
      {"just enough", {{15000, 10000}}, true},
      {"one byte short", {{15000, 9999}}, false},
      // A check that comes late asks for the bytes of all the time since the period began.
      {"late check, one period's bytes", {{35000, 10000}}, false},
      {"late check, enough for all of it", {{35000, 30000}}, true},
      // A passed period starts the next one where it was checked: what came before does not
      // count for it.
      {"fast first period, then nothing", {{15000, 50000}, {24999, 50000}, {25000, 50000}}, false},
      {"fast first period, then enough", {{15000, 50000}, {25000, 60000}}, true},
      // A clock that seems to run backwards decides nothing.
      {"earlier than the start", {{1000, 0}}, true},
  };
  // The bytes needed are the floor rate times the time since the period began. At 15000 ms, 10 s
  // have passed and 10000 bytes are due; at 35000 ms, 30000 are due. A passed check restarts the
  // period at its own moment and byte count, so 50000 bytes again at 25000 adds none of the 10000
  // needed. A fresh check per row keeps this state from carrying over.
  for (const auto& c : cases) {
    RateFloorCheck check({1000, 10000}, 5000);
    // Every step but the last must be allowed; only the last step's answer differs between rows.
    for (std::size_t i = 0; i + 1 < c.steps.size(); ++i) {
      EXPECT_TRUE(check.Allows(c.steps[i].first, c.steps[i].second)) << c.name;
    }
    EXPECT_EQ(check.Allows(c.steps.back().first, c.steps.back().second), c.allowed) << c.name;
  }
}

// A report is acted on only while a download is running and its token equals the running one. The
// report value must equal the current stage, or be 0, which the rows treat as failure for any
// stage. A report for another or a later stage is ignored.
TEST(UpdateRules, OnlyTheRunningDownloadsOwnReportsAreActedOn) {
  // Any fixed value serves; rows vary only whether the report's token equals it.
  constexpr std::intptr_t kToken = 0x5a17c3e1;
  const struct {
    const char* name;
    bool downloading;
    std::int32_t stage;
    std::uintptr_t report;
    std::intptr_t token;
    bool acted_on;
  } cases[] = {
      {"description done", true, 2, 2, kToken, true},
      {"installer done", true, 3, 3, kToken, true},
      {"failed", true, 3, 0, kToken, true},
      {"done for another stage", true, 2, 3, kToken, false},
      {"done for a later stage", true, 3, 4, kToken, false},
      {"another token", true, 3, 3, kToken + 1, false},
      {"no token", true, 2, 2, 0, false},
      {"failed, another token", true, 2, 0, 0, false},
      {"nothing under way", false, 3, 3, kToken, false},
      {"failed, nothing under way", false, 3, 0, kToken, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsReportOfRunningDownload(c.downloading, c.stage, kToken, c.report, c.token),
              c.acted_on)
        << c.name;
  }
}

}  // namespace
}  // namespace updater
