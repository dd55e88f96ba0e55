// description_check.exe KEYS PRODUCT FILE [PRODUCT FILE]...: checks each description FILE for
// PRODUCT as the keyed updater checks a downloaded one (same reader, same keys, the clock now)
// and prints one line per pair, "signed" or "refused". KEYS is the key list the updater is built
// with. Exit code 2 for a usage error, 0 otherwise.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/text.h"
#include "updater/publisher_signature.h"
#include "updater/update_rules.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 4 || argc % 2 != 0) {
    std::fputs("usage: description_check.exe KEYS PRODUCT FILE [PRODUCT FILE]...\n", stderr);
    return 2;
  }
  const std::vector<updater::PublisherKey> keys =
      updater::PublisherKeysFromText(fx::AsU16(argv[1]));
  for (int i = 2; i + 1 < argc; i += 2) {
    const bool signed_file =
        updater::IsDescriptionFileSigned(argv[i + 1], argv[i], keys, updater::UtcNowSeconds());
    std::puts(signed_file ? "signed" : "refused");
  }
  return 0;
}
