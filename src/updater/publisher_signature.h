// Checks the publisher's ECDSA P-256 signature through the platform's CNG providers, so that
// the updater runs only what the holder of the publisher's private key has described.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "updater/update_rules.h"

namespace updater {

// Whether signature is a valid ECDSA signature by key over the SHA-256 digest of message.
// False as well when the platform cannot import the key or cannot verify at all: an update
// that cannot be checked is not trusted.
bool IsSignedByPublisher(const PublisherKey& key, std::string_view message,
                         const PublisherSignature& signature);

// Whether signature is valid by one of keys (none: false).
bool IsSignedByAnyPublisher(const std::vector<PublisherKey>& keys, std::string_view message,
                            const PublisherSignature& signature);

// The seconds since 1970-01-01T00:00:00Z of the system clock (UTC).
std::int64_t UtcNowSeconds();

// The values of a description that its signature covers, with the signature itself, as the
// platform's profile reader returns them (empty when missing).
struct DescriptionValues {
  std::wstring app_version;     // "AppVersion"
  std::wstring install_url;     // "InstallUrl"
  std::wstring install_sha256;  // "InstallSha256"
  std::wstring install_size;    // "InstallSize"
  std::wstring expires;         // "Expires"
  std::wstring signature;       // "Signature"
};

// Whether values carry a signature by one of keys over them for product_key, name a
// well-formed "InstallSha256" and "InstallSize", and have not expired at now_seconds ("Expires"
// later than now). False when a value is missing or malformed, and when no key is given.
bool IsDescriptionSigned(const DescriptionValues& values, std::wstring_view product_key,
                         const std::vector<PublisherKey>& keys, std::int64_t now_seconds);

// IsDescriptionSigned for the values of a description file (section "Update", read with the
// platform's profile reader as the update procedure reads it): whether it carries a signature by
// one of keys over its values for product_key, names a well-formed "InstallSha256" and
// "InstallSize", and has not expired at now_seconds ("Expires" later than now). False when the file
// cannot be read, when a value is missing or malformed, and when no key is given.
bool IsDescriptionFileSigned(const std::wstring& file, std::wstring_view product_key,
                             const std::vector<PublisherKey>& keys, std::int64_t now_seconds);

}  // namespace updater
