// The files a command line names, checked against each other before a run:
// no option may name a file that another one writes or reads.
#pragma once

#include <string>

namespace quorbel::cli {

// True when a and b name one file: the same device and inode where both
// exist, else the same path once links and "." and ".." are resolved.
bool same_file(const std::string& a, const std::string& b);

}  // namespace quorbel::cli
