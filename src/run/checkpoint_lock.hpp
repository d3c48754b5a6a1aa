// The lock that keeps two runs from saving to one checkpoint, each
// overwriting the other's state: an advisory flock on a file beside the
// checkpoint, ".NAME.lock", held while the run lasts. It is beside the
// checkpoint rather than on it because every save replaces the checkpoint
// by another file; it is beside the end of a chain of symbolic links, so two
// links to one checkpoint share one lock. The lock file is left in place:
// removing it would let a third run lock a file that a second one is about
// to open. Relies on POSIX files and flock.
#pragma once

#include <string>

namespace quorbel::run {

class checkpoint_lock {
  public:
    checkpoint_lock() = default;
    checkpoint_lock(const checkpoint_lock&) = delete;
    checkpoint_lock& operator=(const checkpoint_lock&) = delete;
    ~checkpoint_lock();

    // Locks the checkpoint at path. 0 when it is locked, or when its file
    // system has no locks (the run then goes on unguarded); EWOULDBLOCK when
    // another run holds it; else the errno of creating the lock file.
    int acquire(const std::string& path);

  private:
    int fd_ = -1;
};

}  // namespace quorbel::run
