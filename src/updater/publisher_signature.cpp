#include "updater/publisher_signature.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <bcrypt.h>

#include <cstring>
#include <vector>

#include "framework/owner.h"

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

}  // namespace updater
