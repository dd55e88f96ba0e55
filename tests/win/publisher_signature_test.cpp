// The publisher's signature check against key pairs the platform makes for each run: only the
// signature of one of the built-in keys over that very text passes, and a description file
// only while it has not expired.
#include "updater/publisher_signature.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <bcrypt.h>

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "fixtures/file_bytes.h"
#include "framework/owner.h"
#include "framework/text.h"

namespace {

using updater::PublisherKey;
using updater::PublisherSignature;

// A fresh P-256 key pair, its public half as X then Y, and a signer for it.
class KeyPair {
 public:
  // Any failure is an EXPECT, not an ASSERT, so a broken key pair makes the checks that use it
  // fail instead of ending the test early.
  KeyPair() {
    EXPECT_TRUE(BCRYPT_SUCCESS(
        ::BCryptOpenAlgorithmProvider(algorithm_.put(), BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0)));
    EXPECT_TRUE(BCRYPT_SUCCESS(::BCryptGenerateKeyPair(algorithm_.get(), key_.put(), 256, 0)));
    // The generated key can only be exported or used once it has been finalized.
    EXPECT_TRUE(BCRYPT_SUCCESS(::BCryptFinalizeKeyPair(key_.get(), 0)));
    // The public export is a BCRYPT_ECCKEY_BLOB header followed by X and then Y; the size check
    // confirms that PublisherKey holds exactly that many bytes.
    std::vector<UCHAR> blob(sizeof(BCRYPT_ECCKEY_BLOB) + public_key_.size());
    ULONG size = 0;
    EXPECT_TRUE(
        BCRYPT_SUCCESS(::BCryptExportKey(key_.get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, blob.data(),
                                         static_cast<ULONG>(blob.size()), &size, 0)));
    EXPECT_EQ(size, blob.size());
    std::memcpy(public_key_.data(), blob.data() + sizeof(BCRYPT_ECCKEY_BLOB), public_key_.size());
  }

  const PublisherKey& public_key() const { return public_key_; }

  // Signs the SHA-256 digest of the message's bytes rather than the text itself; the size check
  // confirms the signature fills PublisherSignature exactly.
  PublisherSignature Sign(const std::string& message) const {
    UCHAR digest[32] = {};
    fx::UniqueAlgorithm sha256;
    EXPECT_TRUE(BCRYPT_SUCCESS(
        ::BCryptOpenAlgorithmProvider(sha256.put(), BCRYPT_SHA256_ALGORITHM, nullptr, 0)));
    // A copy as unsigned bytes, because BCryptHashData takes a non-const byte pointer.
    std::vector<UCHAR> bytes(message.begin(), message.end());
    fx::UniqueHash hash;
    EXPECT_TRUE(
        BCRYPT_SUCCESS(::BCryptCreateHash(sha256.get(), hash.put(), nullptr, 0, nullptr, 0, 0)));
    EXPECT_TRUE(BCRYPT_SUCCESS(
        ::BCryptHashData(hash.get(), bytes.data(), static_cast<ULONG>(bytes.size()), 0)));
    EXPECT_TRUE(BCRYPT_SUCCESS(::BCryptFinishHash(hash.get(), digest, sizeof digest, 0)));
    PublisherSignature signature{};
    ULONG size = 0;
    // No padding information is passed, as ECDSA signing uses none; the output is r followed by s.
    EXPECT_TRUE(BCRYPT_SUCCESS(::BCryptSignHash(key_.get(), nullptr, digest, sizeof digest,
                                                signature.data(),
                                                static_cast<ULONG>(signature.size()), &size, 0)));
    EXPECT_EQ(size, signature.size());
    return signature;
  }

 private:
  fx::UniqueAlgorithm algorithm_;
  fx::UniqueCngKey key_;
  PublisherKey public_key_{};
};

TEST(PublisherSignature, OnlyThatKeysSignatureOverThatTextPasses) {
  const KeyPair publisher;
  const KeyPair stranger;
  const std::string text =
      "miravolt-update-signature-2\nMiravolt\n2.0\nhttp://h/setup.exe\nab\n3\n"
      "2030-01-01T00:00:00Z\n";
  const PublisherSignature good = publisher.Sign(text);
  // Byte 5 falls in r and byte 40 in s (32 bytes each for P-256), so each case damages only one of
  // the two halves.
  PublisherSignature r_changed = good;
  r_changed[5] ^= 1;
  PublisherSignature s_changed = good;
  s_changed[40] ^= 0x80;
  std::string other_version = text;
  // The first "2.0" is the version line; the header line ends in "2\n", not "2.0".
  other_version.replace(other_version.find("2.0"), 3, "3.0");
  const PublisherKey no_point{};  // (0, 0) lies on no curve
  const struct {
    const char* name;
    PublisherKey key;
    std::string message;
    PublisherSignature signature;
    bool valid;
  } cases[] = {
      {"signed text", publisher.public_key(), text, good, true},
      {"another version", publisher.public_key(), other_version, good, false},
      {"text cut short", publisher.public_key(), text.substr(0, text.size() - 1), good, false},
      {"r changed", publisher.public_key(), text, r_changed, false},
      {"s changed", publisher.public_key(), text, s_changed, false},
      {"another key's signature", publisher.public_key(), text, stranger.Sign(text), false},
      {"checked with another key", stranger.public_key(), text, good, false},
      {"a key that is no point", no_point, text, good, false},
      {"an empty signature", publisher.public_key(), text, PublisherSignature{}, false},
  };
  // Each case differs from the valid one in a single respect, so any case that passes shows which
  // part of the check is not being made.
  for (const auto& c : cases) {
    EXPECT_EQ(updater::IsSignedByPublisher(c.key, c.message, c.signature), c.valid) << c.name;
  }
}

TEST(PublisherSignature, EitherOfTwoKeysVerifies) {
  const KeyPair current;
  const KeyPair next;
  const KeyPair stranger;
  const std::string text = "any text";
  const struct {
    const char* name;
    std::vector<PublisherKey> keys;
    PublisherSignature signature;
    bool valid;
  } cases[] = {
      {"the first key's", {current.public_key(), next.public_key()}, current.Sign(text), true},
      {"the second key's", {current.public_key(), next.public_key()}, next.Sign(text), true},
      {"a third key's", {current.public_key(), next.public_key()}, stranger.Sign(text), false},
      {"no key built in", {}, current.Sign(text), false},
  };
  // A signature passes if any key in the list verifies it, and an empty list passes nothing.
  for (const auto& c : cases) {
    EXPECT_EQ(updater::IsSignedByAnyPublisher(c.keys, text, c.signature), c.valid) << c.name;
  }
}

// Two lowercase digits per byte, high nibble first: 0xAB becomes "ab", so a 64-byte signature
// becomes 128 digits.
std::string Hex(const std::uint8_t* bytes, std::size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (std::size_t i = 0; i < size; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 15];
  }
  return hex;
}

// The values a test description carries, and the text its signature is made over.
struct Description {
  std::string app_version = "2.0";
  std::string install_url = "http://h/files/setup.exe";
  // Uppercase digits; the old-format text below uses lowercase ones.
  std::string install_sha256 = std::string(64, 'A');
  std::string install_size = "1234";
  std::string expires = "2030-01-01T00:00:00Z";

  // Converts each UTF-8 field to UTF-16 and passes the product key first, followed by the fields
  // in the order File writes them.
  std::string SignedText(const std::string& product_key) const {
    const std::u16string values[] = {
        fx::ToU16(fx::FromUtf8(product_key)),  fx::ToU16(fx::FromUtf8(app_version)),
        fx::ToU16(fx::FromUtf8(install_url)),  fx::ToU16(fx::FromUtf8(install_sha256)),
        fx::ToU16(fx::FromUtf8(install_size)), fx::ToU16(fx::FromUtf8(expires))};
    return updater::SignedDescriptionText(
        {values[0], values[1], values[2], values[3], values[4], values[5]});
  }

  // Writes an INI [Update] section with CRLF line ends; the signature line is always present, even
  // when its hex text is empty.
  std::string File(const std::string& signature_hex) const {
    return "[Update]\r\nAppVersion=" + app_version + "\r\nInstallUrl=" + install_url +
           "\r\nInstallSha256=" + install_sha256 + "\r\nInstallSize=" + install_size +
           "\r\nExpires=" + expires + "\r\nSignature=" + signature_hex + "\r\n";
  }
};

TEST(PublisherSignature, ADescriptionFileIsFollowedOnlySignedAndBeforeItExpires) {
  const KeyPair current;
  const KeyPair next;
  const std::vector<PublisherKey> keys = {current.public_key(), next.public_key()};
  // 2030-01-01T00:00:00Z
  constexpr std::int64_t kExpiry = 1893456000;
  const Description plain;
  Description bad_size = plain;
  // Not a plain count of digits, although it reads as a number.
  bad_size.install_size = "1e3";
  Description no_size = plain;
  no_size.install_size = "";
  Description bad_digest = plain;
  // One digit short of the 64 that a SHA-256 digest gives.
  bad_digest.install_sha256 = std::string(63, 'a');
  Description bad_expiry = plain;
  // The same instant written with an offset instead of Z.
  bad_expiry.expires = "2030-01-01T00:00:00+00:00";
  Description no_expiry = plain;
  no_expiry.expires = "";
  // A text in the first signature format, with its own header and lowercase digest and no size or
  // expiry; a signature over it must not pass for this file.
  const std::string format_1 =
      "miravolt-update-signature-1\nMiravolt\n2.0\n"
      "http://h/files/setup.exe\n" +
      std::string(64, 'a') + "\n";
  // Signs the given text, which need not match what the file holds; the cases rely on this to
  // build mismatches.
  const auto signed_file = [](const KeyPair& key, const Description& d, const std::string& text) {
    const PublisherSignature signature = key.Sign(text);
    return d.File(Hex(signature.data(), signature.size()));
  };
  const struct {
    const char* name;
    std::string file;
    std::int64_t now;
    bool valid;
  } cases[] = {
      {"signed by the current key", signed_file(current, plain, plain.SignedText("Miravolt")),
       kExpiry - 1, true},
      {"signed by the next key", signed_file(next, plain, plain.SignedText("Miravolt")),
       kExpiry - 1, true},
      {"at its expiry", signed_file(current, plain, plain.SignedText("Miravolt")), kExpiry, false},
      {"after its expiry", signed_file(current, plain, plain.SignedText("Miravolt")),
       kExpiry + 86400, false},
      {"for another product", signed_file(current, plain, plain.SignedText("Other")), kExpiry - 1,
       false},
      {"the old format's text", signed_file(current, plain, format_1), kExpiry - 1, false},
      {"size not a plain count", signed_file(current, bad_size, bad_size.SignedText("Miravolt")),
       kExpiry - 1, false},
      {"no size", signed_file(current, no_size, no_size.SignedText("Miravolt")), kExpiry - 1,
       false},
      {"digest not 64 digits", signed_file(current, bad_digest, bad_digest.SignedText("Miravolt")),
       kExpiry - 1, false},
      {"expiry in another spelling",
       signed_file(current, bad_expiry, bad_expiry.SignedText("Miravolt")), 0, false},
      {"no expiry", signed_file(current, no_expiry, no_expiry.SignedText("Miravolt")), 0, false},
      {"no signature", plain.File(""), kExpiry - 1, false},
  };
  const std::wstring folder = fixtures::TempFolder() + L"MiravoltSignatureTest";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring path = folder + L"\\Update.ini";
  for (const auto& c : cases) {
    // Each case overwrites the same file, so no earlier content can leak into a later case.
    fixtures::WriteFileBytes(path, c.file);
    EXPECT_EQ(updater::IsDescriptionFileSigned(path, L"Miravolt", keys, c.now), c.valid) << c.name;
  }
  // A file that passes with the keys must still fail when no key is built in.
  fixtures::WriteFileBytes(path, signed_file(current, plain, plain.SignedText("Miravolt")));
  EXPECT_FALSE(updater::IsDescriptionFileSigned(path, L"Miravolt", {}, kExpiry - 1))
      << "no key built in";
  EXPECT_FALSE(
      updater::IsDescriptionFileSigned(folder + L"\\missing.ini", L"Miravolt", keys, kExpiry - 1))
      << "no file";
}

}  // namespace
