// Writing a run's JSON document: to a file, or to standard output in place
// of the text lines. The document itself is the method's.
#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "run/context.hpp"
#include "run/method_parameters.hpp"
#include "run/request.hpp"

namespace quorbel::run {

// The JSON file could not be written; its errno.
struct json_failed : std::runtime_error {
    int error_number;
    explicit json_failed(int e) : std::runtime_error("JSON file failed"), error_number(e) {}
};

// What every method's document starts with: the program, the run asked for
// (with the method's own parameters, as `parameters` writes them after the
// order) and how it ran.
nlohmann::ordered_json json_header(const request& r, const char* method,
                                   const method_parameters& parameters, double wall_seconds);

// Writes doc to r.json_path ("-": ctx.out). Throws json_failed. A file-size
// limit is EFBIG, never SIGXFSZ. The file is opened without blocking: a pipe
// that no process reads is ENXIO; a reader that lags is waited for until a
// stop is asked for, which is EINTR.
void write_json(const std::string& path, const nlohmann::ordered_json& doc, context& ctx);

// The same, returning the errno of a failure, or 0.
int try_write_json(const std::string& path, const nlohmann::ordered_json& doc, context& ctx);

// Before a run: could the document be written at path? An existing file is
// opened for writing, not truncated; a new one is created and removed, so a
// missing or read-only folder is found now rather than at the end; a named
// pipe is taken as it is, unopened. 0 or the errno.
int check_json_writable(const std::string& path);

}  // namespace quorbel::run
