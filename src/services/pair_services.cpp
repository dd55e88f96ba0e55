/*
 * Forwards the page's pair reads and writes to the process's one store from ThePairStore(); the
 * window is unused.
 */
#include "services/pair_services.h"

#include "services/pair_store.h"

namespace services {

std::wstring GetPair(fx::CallingWindow&, const std::wstring& key) {
  return ThePairStore().Get(key);
}

void InsertPair(fx::CallingWindow&, const std::wstring& key, const std::wstring& value) {
  ThePairStore().Insert(key, value);
}

}  // namespace services
