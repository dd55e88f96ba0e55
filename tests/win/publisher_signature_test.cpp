// The publisher's signature check against key pairs the platform makes for each run: only the
// signature of that key over that very text passes.
#include "updater/publisher_signature.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <bcrypt.h>

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "framework/owner.h"

namespace {

using updater::PublisherKey;
using updater::PublisherSignature;

// A fresh P-256 key pair, its public half as X then Y, and a signer for it.
class KeyPair {
 public:
  KeyPair() {
    EXPECT_TRUE(BCRYPT_SUCCESS(
        ::BCryptOpenAlgorithmProvider(algorithm_.put(), BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0)));
    EXPECT_TRUE(BCRYPT_SUCCESS(::BCryptGenerateKeyPair(algorithm_.get(), key_.put(), 256, 0)));
    EXPECT_TRUE(BCRYPT_SUCCESS(::BCryptFinalizeKeyPair(key_.get(), 0)));
    std::vector<UCHAR> blob(sizeof(BCRYPT_ECCKEY_BLOB) + public_key_.size());
    ULONG size = 0;
    EXPECT_TRUE(
        BCRYPT_SUCCESS(::BCryptExportKey(key_.get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, blob.data(),
                                         static_cast<ULONG>(blob.size()), &size, 0)));
    EXPECT_EQ(size, blob.size());
    std::memcpy(public_key_.data(), blob.data() + sizeof(BCRYPT_ECCKEY_BLOB), public_key_.size());
  }

  const PublisherKey& public_key() const { return public_key_; }

  PublisherSignature Sign(const std::string& message) const {
    UCHAR digest[32] = {};
    fx::UniqueAlgorithm sha256;
    EXPECT_TRUE(BCRYPT_SUCCESS(
        ::BCryptOpenAlgorithmProvider(sha256.put(), BCRYPT_SHA256_ALGORITHM, nullptr, 0)));
    std::vector<UCHAR> bytes(message.begin(), message.end());
    fx::UniqueHash hash;
    EXPECT_TRUE(
        BCRYPT_SUCCESS(::BCryptCreateHash(sha256.get(), hash.put(), nullptr, 0, nullptr, 0, 0)));
    EXPECT_TRUE(BCRYPT_SUCCESS(
        ::BCryptHashData(hash.get(), bytes.data(), static_cast<ULONG>(bytes.size()), 0)));
    EXPECT_TRUE(BCRYPT_SUCCESS(::BCryptFinishHash(hash.get(), digest, sizeof digest, 0)));
    PublisherSignature signature{};
    ULONG size = 0;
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
  const std::string text = "miravolt-update-signature-1\nMiravolt\n2.0\nhttp://h/setup.exe\nab\n";
  const PublisherSignature good = publisher.Sign(text);
  PublisherSignature r_changed = good;
  r_changed[5] ^= 1;
  PublisherSignature s_changed = good;
  s_changed[40] ^= 0x80;
  std::string other_version = text;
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
  for (const auto& c : cases) {
    EXPECT_EQ(updater::IsSignedByPublisher(c.key, c.message, c.signature), c.valid) << c.name;
  }
}

}  // namespace
