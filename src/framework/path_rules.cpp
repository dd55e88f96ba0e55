#include "framework/path_rules.h"

#include <algorithm>

namespace fx {

std::u16string GetParentDirectory(std::u16string_view path) {
  std::u16string p(path);
  std::replace(p.begin(), p.end(), u'/', u'\\');
  for (;;) {
    const auto last = p.rfind(u'\\');
    if (last == std::u16string::npos) return {};
    if (last + 1 == p.size()) {
      p.pop_back();
      continue;
    }
    return p.substr(0, last);
  }
}

}  // namespace fx
