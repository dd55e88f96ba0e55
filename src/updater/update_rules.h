// The updater's string and number rules: work folder levels, the install directory taken from
// an uninstall command, file names taken from URLs, the declared length of a response and the
// progress percentage, version comparison, the installer's expected digest and size, the text the
// publisher signs, the floor under a download's rate and which reports the dialog acts on.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace updater {

// The folders to create, in order, so that every level of folder exists: for each backslash
// the text up to and including it, then the whole path (when it does not end in a backslash
// already). "C:\T\a\b" -> "C:\", "C:\T\", "C:\T\a\", "C:\T\a\b".
std::vector<std::u16string> FolderLevels(std::u16string_view folder);

// The directory part of an uninstall command: the text before its last backslash; without a
// backslash the text before its last "/", except that a "/" at the second position keeps the
// whole command; with neither character, empty. A command that begins with a double quote is
// first cut to the text inside the quotes (up to the next quote, or to its end without one),
// as installers quote a program path with blanks: "\"C:\A B\uninst.exe\" /S" -> "C:\A B".
std::u16string InstallDirectoryFromCommand(std::u16string_view command);

// The text after the last "/" of a URL (query and fragment included); the whole URL when it
// has no "/".
std::u16string FileNameFromUrl(std::u16string_view url);

// Whether name can be stored as a file directly inside the work folder, naming that file and no
// other: false for "", "." and "..", for a name with a path or drive separator ("\\", "/", ":"),
// a character the file system refuses (control characters, * ? " < > |), a trailing dot or
// blank (the platform would drop it), or a device name (CON, NUL, COM1, ... with or without an
// extension).
bool IsSafeInstallerName(std::u16string_view name);

// The declared length of a response from its Content-Length text, read as the runtime's
// wide-text-to-long conversion reads it (leading blanks, a sign, decimal digits up to the first
// other character, a 32-bit long that saturates) and then taken as an unsigned 32-bit count.
// Empty or unreadable text gives 0.
std::uint32_t DeclaredLengthFromText(std::u16string_view text);

// received / declared * 100 in double precision, truncated toward zero. Values above 100 are
// kept (a body longer than declared); a result beyond the 32-bit range is held at its top.
// With no declared length (0) nothing meaningful can be shown, and the result is 0.
std::int32_t ProgressPercent(std::uint32_t received, std::uint32_t declared);

// The most a description file may hold. A longer answer is no description: its download fails
// as soon as more arrives, and the file is removed.
constexpr std::uint64_t kMaxDescriptionBytes = 64 * 1024;

// The installer's size in bytes from the "InstallSize" text of a description: decimal digits
// only, without sign, blanks or leading zeros ("0" itself is allowed), so that one size has one
// spelling; at most 2^32 - 1, the largest count a download keeps. Empty for any other text.
std::optional<std::uint64_t> InstallSizeFromText(std::u16string_view text);

// The floor under a download's rate: a download that, over a whole period, receives fewer than
// bytes_per_second * period_ms / 1000 bytes of its body has failed.
struct RateFloor {
  std::uint32_t bytes_per_second = 1024;
  std::uint32_t period_ms = 60000;
};

// Follows one download against a floor. The first period starts when the body begins; each
// call says how far the body has come at a moment and whether the download may go on. Once a
// period has passed, the bytes since it began must reach the floor's rate over all the time
// since then; when they do, the next period starts at that moment.
class RateFloorCheck {
 public:
  RateFloorCheck(RateFloor floor, std::uint64_t start_ms) : floor_(floor), start_ms_(start_ms) {}
  // False once a whole period has passed with fewer bytes than the floor asks for.
  bool Allows(std::uint64_t now_ms, std::uint64_t total_bytes);

 private:
  RateFloor floor_;
  std::uint64_t start_ms_;
  std::uint64_t start_bytes_ = 0;
};

// Whether the dialog acts on a done or failed report (wParam report, lParam token): only while
// a download of its own is under way (downloading, with the token that download carries) and,
// for a done report, only for the stage that download belongs to. Anything else was posted by
// somebody else, or too late, and is ignored.
bool IsReportOfRunningDownload(bool downloading, std::int32_t stage, std::intptr_t token,
                               std::uintptr_t report, std::intptr_t report_token);

// The version value an "AppVersion" entry stands for: an empty entry counts as "1.0".
std::u16string EffectiveVersion(std::u16string_view app_version);

// Compares two dotted versions part by part as whole numbers: "1.10" is newer than "1.2", and
// "1.2" equals "1.2.0" because missing parts count as 0. A part stands for the number its
// leading decimal digits spell, however long ("07" is 7, "2rc1" is 2); a part that does not
// begin with a digit ("beta", "", " 1") counts as 0, so "1.0-beta" equals "1.0". Negative when a
// is older than b, 0 when they are equal, positive when a is newer.
int CompareVersions(std::u16string_view a, std::u16string_view b);

// A SHA-256 digest, most significant byte first (the order its hexadecimal text is written in).
using Sha256Digest = std::array<std::uint8_t, 32>;

// The digest spelt by exactly 64 hexadecimal digits of either letter case; nothing else is
// accepted (no blanks, prefix or separators). Empty for any other text.
std::optional<Sha256Digest> Sha256FromHex(std::u16string_view hex);

// Whether expected_hex spells digest. A malformed text never matches.
bool DigestMatchesHex(std::u16string_view expected_hex, const Sha256Digest& digest);

// The publisher's ECDSA P-256 public key: the point's X then Y coordinate, 32 bytes each, most
// significant byte first. Written as 128 hexadecimal digits (the key script prints it so).
using PublisherKey = std::array<std::uint8_t, 64>;
// An ECDSA P-256 signature: r then s, 32 bytes each, most significant byte first. A description
// carries it as 128 hexadecimal digits of either letter case in "Signature".
using PublisherSignature = std::array<std::uint8_t, 64>;

// Exactly 128 hexadecimal digits of either case; empty for any other text.
std::optional<PublisherKey> PublisherKeyFromHex(std::u16string_view hex);
std::optional<PublisherSignature> PublisherSignatureFromHex(std::u16string_view hex);

// The publisher keys an updater is built with: one key, or two separated by ";" (while keys are
// rotated, the current one and its successor), each spelt as PublisherKeyFromHex takes it.
// Empty for any other text: no key, more than two, an empty part, or a part that is no key.
std::vector<PublisherKey> PublisherKeysFromText(std::u16string_view text);

// "Expires": a UTC time written exactly YYYY-MM-DDTHH:MM:SSZ (upper-case T and Z), as seconds
// since 1970-01-01T00:00:00Z. Empty for any other text: another length or separator, a month,
// day, hour, minute or second out of range (February 29 only in leap years, no leap second),
// or a year before 1970.
std::optional<std::int64_t> ExpiryFromText(std::u16string_view text);

// The values of a description that its signature covers, as the profile reader returns them.
struct SignedValues {
  std::u16string_view product_key;     // argument 2: a description for one product only
  std::u16string_view app_version;     // "AppVersion", as written (empty stays empty)
  std::u16string_view install_url;     // "InstallUrl"
  std::u16string_view install_sha256;  // "InstallSha256", taken in lower case
  std::u16string_view install_size;    // "InstallSize", as written
  std::u16string_view expires;         // "Expires", as written
};

// The UTF-8 bytes the publisher signs (ECDSA P-256 over their SHA-256 digest): the line
// "miravolt-update-signature-2", then the product key, "AppVersion", "InstallUrl",
// "InstallSha256" in lower case, "InstallSize" and "Expires", each line ended by one LF, the
// last one too. A value holding a line break or an unpaired surrogate cannot be signed (two
// different values would share one text) and gives empty text, which no signature covers.
std::string SignedDescriptionText(const SignedValues& values);

}  // namespace updater
