// Checks the publisher's ECDSA P-256 signature through the platform's CNG providers, so that
// the updater runs only what the holder of the publisher's private key has described.
#pragma once

#include <string_view>

#include "updater/update_rules.h"

namespace updater {

// Whether signature is a valid ECDSA signature by key over the SHA-256 digest of message.
// False as well when the platform cannot import the key or cannot verify at all: an update
// that cannot be checked is not trusted.
bool IsSignedByPublisher(const PublisherKey& key, std::string_view message,
                         const PublisherSignature& signature);

}  // namespace updater
