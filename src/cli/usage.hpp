// The usage text, the help and the version: one line for every option of
// the option table, in its order.
#pragma once

#include <string>

namespace quorbel::cli {

// The usage text, printed when the order is missing and by --help.
std::string usage_text();

// What --help prints on standard output: the usage text and where the rest is.
std::string help_text();

// What --version prints.
std::string version_text();

}  // namespace quorbel::cli
