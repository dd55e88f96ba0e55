/*
 * Tests CheckStartRequest, which refuses a file or parameters that are too long for the platform
 * to start and names which limit was crossed. PathOf and UrlOf build inputs of an exact length, so
 * each row sits just inside or just past a limit.
 */
#include "services/process_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace services {
namespace {

std::u16string Chars(std::size_t n, char16_t c = u'a') { return std::u16string(n, c); }

// A path of exactly n characters.
std::u16string PathOf(std::size_t n) { return u"C:\\" + Chars(n - 3); }

// A URL of exactly n characters.
std::u16string UrlOf(std::size_t n) { return u"http://h/" + Chars(n - 9); }

TEST(ProcessRules, RefusesWhatThePlatformCannotStart) {
  using R = StartRefusal;
  // Ten characters, a NUL, then 1000 more. Measured whole, the text would exceed the path limit,
  // so the kNone result shows that only the text before the NUL is counted, for both the file and
  // the parameters.
  const std::u16string nul_tail = PathOf(10) + u'\0' + Chars(1000);
  const struct {
    const char* what;
    std::u16string file;
    std::u16string parameters;
    // A path must stay below 260 characters and an http URL within 2083. A leading run of letters,
    // digits, +, . or - before a colon counts as a scheme and lifts the limit, as the
    // 1000-character row shows. A one-letter drive, a digit first or an underscore does not lift
    // it. The command-line limit applies to URLs too.
    StartRefusal expected;
  } cases[] = {
      {"short path", PathOf(20), u"a b", R::kNone},
      {"empty", u"", u"", R::kNone},
      {"longest path", PathOf(259), u"", R::kNone},
      {"path of MAX_PATH", PathOf(260), u"", R::kFileTooLong},
      {"path of about 1000", PathOf(997), u"", R::kFileTooLong},
      {"relative name", Chars(260), u"", R::kFileTooLong},
      {"drive is no scheme", u"C:" + Chars(300), u"", R::kFileTooLong},
      {"longest URL", UrlOf(2083), u"", R::kNone},
      {"URL beyond the limit", UrlOf(2084), u"", R::kFileTooLong},
      {"other schemes", u"a+b.c-d:" + Chars(1000), u"", R::kNone},
      {"no scheme: digit first", u"1ab:" + Chars(1000), u"", R::kFileTooLong},
      {"no scheme: other character", u"a_b:" + Chars(1000), u"", R::kFileTooLong},
      // The quoted "C:\a" (6), a space, 32759 characters and the NUL make 32,767.
      {"longest command line", PathOf(4), Chars(32759), R::kNone},
      {"command line beyond the limit", PathOf(4), Chars(32760), R::kCommandLineTooLong},
      {"1 MiB parameters", PathOf(4), Chars(1 << 20), R::kCommandLineTooLong},
      {"a URL's parameters count too", UrlOf(2000), Chars(31000), R::kCommandLineTooLong},
      // The platform reads up to the first NUL.
      {"text after a NUL", nul_tail, nul_tail, R::kNone},
      {"parameters cut at a NUL", PathOf(4), u"x" + std::u16string(1, u'\0') + Chars(40000),
       R::kNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckStartRequest(c.file, c.parameters), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace services
