// The JSON document of a run, written with the distribution's JSON library,
// which escapes every string itself.
#include "run/json_output.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "run/file_size_signal.hpp"
#include "run/saved_state.hpp"

namespace quorbel::run {

nlohmann::ordered_json json_header(const request& r, const char* method,
                                   const method_parameters& parameters, double wall_seconds) {
    nlohmann::ordered_json doc;
    doc["program"] = "quorbel";
    doc["version"] = QUORBEL_VERSION;
    doc["method"] = method;
    doc["order"] = r.order;
    parameters.json(r.parameters, doc);
    doc["seed"] = r.seed;
    doc["seed_from_clock"] = r.seed_from_clock;
    // A run of a target without a count asks for no number of samples.
    const bool unbounded = r.target > 0.0 && r.samples >= unbounded_samples;
    doc["samples_asked"] = unbounded ? nlohmann::ordered_json() : exact_count(r.samples);
    // A report computes nothing: the threads and times of the run saved are
    // not in its checkpoint, and this process's would pass for them.
    doc["threads"] = r.report_only ? nlohmann::ordered_json() : nlohmann::ordered_json(r.threads);
    doc["wall_seconds"] =
        r.report_only ? nlohmann::ordered_json() : nlohmann::ordered_json(wall_seconds);
    if (r.target > 0.0) doc["target_relative_error"] = r.target;
    return doc;
}

namespace {

// How long one wait for a slow reader lasts before the stop request is
// looked at again.
constexpr int reader_wait_ms = 100;

// Writes text to fd, opened without blocking: while a pipe's reader lags,
// waits for room, and gives up with EINTR once a stop is asked for. 0 or
// the errno.
int write_waiting(int fd, std::string_view text, const context& ctx) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n > 0) {
            text.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return errno;
        if (ctx.stop_requested() != 0) return EINTR;
        pollfd room{fd, POLLOUT, 0};
        ::poll(&room, 1, reader_wait_ms);
    }
    return 0;
}

}  // namespace

void write_json(const std::string& path, const nlohmann::ordered_json& doc, context& ctx) {
    const std::string text = doc.dump(2) + "\n";
    if (path == "-") {
        std::fputs(text.c_str(), ctx.out);
        return;
    }
    const file_size_signal_held held;
    // Without blocking: a pipe that no process reads is ENXIO at once, never
    // a wait that only SIGKILL ends.
    const int fd = ::open(path.c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) throw json_failed(errno);
    const int written = write_waiting(fd, text, ctx);
    const int closed = ::close(fd) == 0 ? 0 : errno;
    if (written != 0 || closed != 0) throw json_failed(written != 0 ? written : closed);
}

int try_write_json(const std::string& path, const nlohmann::ordered_json& doc, context& ctx) {
    try {
        write_json(path, doc, ctx);
    } catch (const json_failed& e) {
        return e.error_number;
    }
    return 0;
}

int check_json_writable(const std::string& path) {
    if (path == "-") return 0;
    // A named pipe is never opened here: its reader, perhaps waiting already,
    // would take the close for the end of the document. It is opened once,
    // when the run ends.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) return 0;
    // Non-blocking, as a device or socket might otherwise wait.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
        ::close(fd);
        return 0;
    }
    if (errno != ENOENT) return errno;
    const int created = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (created < 0) return errno;
    ::close(created);
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

}  // namespace quorbel::run
