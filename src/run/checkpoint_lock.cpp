// Locking a checkpoint through the file beside it.
#include "run/checkpoint_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "run/checkpoint_file.hpp"
#include "run/sibling_name.hpp"

namespace quorbel::run {

namespace {

// ".NAME.lock" beside the file that path's saves replace.
std::string lock_path(const std::string& path) {
    const std::string target = checkpoint_target(path);
    const std::size_t slash = target.find_last_of('/');
    const std::string prefix = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    return prefix + "." + sibling_name(name, 240) + ".lock";
}

}  // namespace

checkpoint_lock::~checkpoint_lock() {
    if (fd_ >= 0) ::close(fd_);
}

int checkpoint_lock::acquire(const std::string& path) {
    const int fd = ::open(lock_path(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) return errno;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        if (e == EINTR) continue;
        ::close(fd);
        if (e == EWOULDBLOCK) return EWOULDBLOCK;
        return 0;  // no locks on this file system
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    return 0;
}

}  // namespace quorbel::run
