// Telling whether two names are one file (POSIX stat and realpath).
#include "cli/file_names.hpp"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "run/checkpoint_file.hpp"

namespace quorbel::cli {

namespace {

// The absolute path a name will have once it exists: its links followed,
// then its folder resolved; the name itself when its folder does not exist.
std::string resolved(const std::string& name) {
    std::string target = run::checkpoint_target(name);
    char buffer[PATH_MAX];
    if (::realpath(target.c_str(), buffer) != nullptr) return buffer;
    const std::size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string leaf = slash == std::string::npos ? target : target.substr(slash + 1);
    if (::realpath(folder.c_str(), buffer) == nullptr) return target;
    const std::string base = buffer;
    return base.back() == '/' ? base + leaf : base + "/" + leaf;
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0) {
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    }
    return resolved(a) == resolved(b);
}

}  // namespace quorbel::cli
