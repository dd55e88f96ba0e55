/*
 * Pure path rules for the directory services: the top-down order in which a path's directories are
 * created, and the directory and search pattern used to list one.
 */
#include "services/directory_rules.h"

#include <algorithm>

#include "framework/path_rules.h"

namespace services {

std::vector<std::u16string> DirectoryCreationOrder(std::u16string_view path) {
  std::vector<std::u16string> order;
  if (path.empty()) return order;
  order.emplace_back(path);
  // Climbs through fx::GetParentDirectory until it returns empty; the reversal then puts the
  // outermost parent first and the path itself last.
  for (std::u16string parent = fx::GetParentDirectory(path); !parent.empty();
       parent = fx::GetParentDirectory(parent)) {
    order.push_back(parent);
  }
  std::reverse(order.begin(), order.end());
  return order;
}

std::optional<DirectoryListing> DirectoryListingFor(std::u16string_view path) {
  std::u16string directory(path);
  std::replace(directory.begin(), directory.end(), u'/', u'\\');
  // A path with no separator, the empty path included, gives no listing, before back() is read.
  if (directory.find(u'\\') == std::u16string::npos) return std::nullopt;
  std::u16string pattern = directory;
  // "C:/a/" gives directory "C:\a\" and pattern "C:\a\*.*"; "C:\a" gives the same pattern.
  pattern += directory.back() == u'\\' ? u"*.*" : u"\\*.*";
  return DirectoryListing{std::move(directory), std::move(pattern)};
}

}  // namespace services
