#include "updater/publisher_signature.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <bcrypt.h>

#include <cstring>
#include <vector>

#include "framework/owner.h"
#include "framework/text.h"

namespace updater {
namespace {

bool Succeeded(NTSTATUS status) { return BCRYPT_SUCCESS(status); }

std::optional<Sha256Digest> Sha256Of(std::string_view message) {
  // Declared before the hash so that the hash is destroyed first.
  fx::UniqueAlgorithm algorithm;
  if (!Succeeded(::BCryptOpenAlgorithmProvider(algorithm.put(), BCRYPT_SHA256_ALGORITHM,
                                               nullptr /* implementation */, 0 /* flags */))) {
    return std::nullopt;
  }
  fx::UniqueHash hash;
  Sha256Digest digest{};
  std::vector<UCHAR> bytes(message.begin(), message.end());
  if (!Succeeded(::BCryptCreateHash(algorithm.get(), hash.put(), nullptr /* object */, 0,
                                    nullptr /* secret */, 0, 0 /* flags */)) ||
      !Succeeded(::BCryptHashData(hash.get(), bytes.data(), static_cast<ULONG>(bytes.size()),
                                  0 /* flags */)) ||
      !Succeeded(::BCryptFinishHash(hash.get(), digest.data(), static_cast<ULONG>(digest.size()),
                                    0 /* flags */))) {
    return std::nullopt;
  }
  return digest;
}

// The reader's buffer: a value holds at most 1023 characters.
constexpr DWORD kProfileChars = 1024;

// A value of section "Update"; empty when the file or the key is missing.
std::wstring ReadDescriptionValue(const std::wstring& file, const wchar_t* key) {
  wchar_t buffer[kProfileChars] = {};
  const DWORD n = ::GetPrivateProfileStringW(L"Update", key, L"" /* default */, buffer,
                                             kProfileChars, file.c_str());
  return std::wstring(buffer, n);
}

}  // namespace

bool IsSignedByPublisher(const PublisherKey& key, std::string_view message,
                         const PublisherSignature& signature) {
  const std::optional<Sha256Digest> digest = Sha256Of(message);
  if (!digest) return false;
  fx::UniqueAlgorithm algorithm;
  if (!Succeeded(::BCryptOpenAlgorithmProvider(algorithm.put(), BCRYPT_ECDSA_P256_ALGORITHM,
                                               nullptr /* implementation */, 0 /* flags */))) {
    return false;
  }
  // A public key blob: its header, then X and Y.
  std::vector<UCHAR> blob(sizeof(BCRYPT_ECCKEY_BLOB) + key.size());
  BCRYPT_ECCKEY_BLOB header = {BCRYPT_ECDSA_PUBLIC_P256_MAGIC, static_cast<ULONG>(key.size() / 2)};
  std::memcpy(blob.data(), &header, sizeof header);
  std::memcpy(blob.data() + sizeof header, key.data(), key.size());
  fx::UniqueCngKey public_key;
  if (!Succeeded(::BCryptImportKeyPair(algorithm.get(), nullptr /* import key */,
                                       BCRYPT_ECCPUBLIC_BLOB, public_key.put(), blob.data(),
                                       static_cast<ULONG>(blob.size()), 0 /* flags */))) {
    return false;
  }
  Sha256Digest hashed = *digest;
  PublisherSignature signed_bytes = signature;
  return Succeeded(::BCryptVerifySignature(public_key.get(), nullptr /* padding */, hashed.data(),
                                           static_cast<ULONG>(hashed.size()), signed_bytes.data(),
                                           static_cast<ULONG>(signed_bytes.size()), 0 /* flags */));
}

bool IsSignedByAnyPublisher(const std::vector<PublisherKey>& keys, std::string_view message,
                            const PublisherSignature& signature) {
  for (const PublisherKey& key : keys) {
    if (IsSignedByPublisher(key, message, signature)) return true;
  }
  return false;
}

std::int64_t UtcNowSeconds() {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  // 100-ns intervals since 1601-01-01; 11644473600 s lie between 1601 and 1970.
  const std::uint64_t intervals =
      (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return static_cast<std::int64_t>(intervals / 10000000) - 11644473600LL;
}

bool IsDescriptionSigned(const DescriptionValues& values, std::wstring_view product_key,
                         const std::vector<PublisherKey>& keys, std::int64_t now_seconds) {
  // The installer is checked against digest and size later; signed values that cannot be a
  // digest or a size are refused now, before anything is fetched.
  if (!Sha256FromHex(fx::AsU16(values.install_sha256)) ||
      !InstallSizeFromText(fx::AsU16(values.install_size))) {
    return false;
  }
  // An expired description is one its publisher no longer vouches for: whoever serves it may be
  // holding users on an old release.
  const std::optional<std::int64_t> expiry = ExpiryFromText(fx::AsU16(values.expires));
  if (!expiry || now_seconds >= *expiry) return false;
  const std::optional<PublisherSignature> signature =
      PublisherSignatureFromHex(fx::AsU16(values.signature));
  if (!signature) return false;
  const std::string text =
      SignedDescriptionText({fx::AsU16(product_key), fx::AsU16(values.app_version),
                             fx::AsU16(values.install_url), fx::AsU16(values.install_sha256),
                             fx::AsU16(values.install_size), fx::AsU16(values.expires)});
  return !text.empty() && IsSignedByAnyPublisher(keys, text, *signature);
}

bool IsDescriptionFileSigned(const std::wstring& file, std::wstring_view product_key,
                             const std::vector<PublisherKey>& keys, std::int64_t now_seconds) {
  const DescriptionValues values{
      ReadDescriptionValue(file, L"AppVersion"),    ReadDescriptionValue(file, L"InstallUrl"),
      ReadDescriptionValue(file, L"InstallSha256"), ReadDescriptionValue(file, L"InstallSize"),
      ReadDescriptionValue(file, L"Expires"),       ReadDescriptionValue(file, L"Signature")};
  return IsDescriptionSigned(values, product_key, keys, now_seconds);
}

}  // namespace updater
