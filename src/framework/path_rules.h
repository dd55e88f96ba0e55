// Path arithmetic shared by the page host and the services below it: rules with no
// operating-system call.
#pragma once

#include <string>
#include <string_view>

namespace fx {

// The parent directory without a trailing backslash; slashes count as backslashes.
std::u16string GetParentDirectory(std::u16string_view path);

}  // namespace fx
