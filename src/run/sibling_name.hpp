// A file's name as the files kept beside it (the temporaries of a save, the
// lock) hold it, within NAME_MAX whatever its length.
#pragma once

#include <cstddef>
#include <string>

namespace quorbel::run {

// The name whole when it has at most `longest` bytes; else its start and a
// hash of the whole name (FNV-1a), `longest` bytes in all, so that two long
// names that start alike still have siblings of their own.
std::string sibling_name(const std::string& name, std::size_t longest);

}  // namespace quorbel::run
