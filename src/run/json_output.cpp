// The JSON document of a run, written with the distribution's JSON library,
// which escapes every string itself.
#include "run/json_output.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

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

void write_json(const std::string& path, const nlohmann::ordered_json& doc, context& ctx) {
    const std::string text = doc.dump(2) + "\n";
    if (path == "-") {
        std::fputs(text.c_str(), ctx.out);
        return;
    }
    const file_size_signal_held held;
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) throw json_failed(errno);
    errno = 0;
    const bool written = std::fputs(text.c_str(), f) >= 0 && std::fflush(f) == 0;
    const int e = errno;
    if (std::fclose(f) != 0 || !written) throw json_failed(e != 0 ? e : EIO);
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
    // Non-blocking so that a pipe without a reader cannot hang the check.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
        ::close(fd);
        return 0;
    }
    if (errno == ENXIO) return 0;  // a pipe, read once the run ends
    if (errno != ENOENT) return errno;
    const int created = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (created < 0) return errno;
    ::close(created);
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

}  // namespace quorbel::run
