#include "cli/run_failure.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <utility>

#include "cli/exit_status.hpp"
#include "run/checkpoint_file.hpp"
#include "run/json_output.hpp"
#include "run/ranks.hpp"
#include "run/run_policy.hpp"
#include "run/runner.hpp"

namespace quorbel::cli {

namespace {

// Adds a line of the message, formatted as printf does.
[[gnu::format(printf, 2, 3)]] void say(run_failure& f, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (size > 0) {
        std::string line(static_cast<std::size_t>(size) + 1, '\0');
        std::vsnprintf(line.data(), line.size(), format, again);
        line.pop_back();
        f.message += line;
    }
    va_end(again);
}

// Why the JSON document at path could not be written. A named pipe without
// a reader (ENXIO of a FIFO, not of a device or socket), a reader that went
// away and a stop while a reader lagged are said in words.
const char* json_reason(int e, const std::string& path) {
    struct stat st {};
    if (e == ENXIO && ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
        return "no process reads the pipe";
    }
    if (e == EPIPE) return "the reader closed the pipe";
    if (e == EINTR) return "the run was stopped while the reader lagged";
    return std::strerror(e);
}

}  // namespace

run_failure describe_run_failure(std::exception_ptr failure, const run_files& files) {
    const char* checkpoint = files.checkpoint.c_str();
    run_failure f;
    f.status = status_failure;
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const run::checkpoint_refused& e) {
        say(f, "Cannot resume from '%s': %s.\n", files.resume, e.what());
        f.status = status_usage;
    } catch (const run::too_many_units&) {
        // Only a forged checkpoint can start a run so far along.
        if (files.resume != nullptr) {
            say(f, "Cannot resume from '%s': %s.\n", files.resume,
                run::describe(run::checkpoint_problem::corrupt));
            f.status = status_usage;
        } else {
            say(f, "Cannot finish the run: it needs more than 2^48 units.\n");
        }
    } catch (const run::checkpoint_failed& e) {
        if (e.at_start) {
            // Nothing is computed yet, and no checkpoint of this run exists.
            say(f, "Cannot write the checkpoint '%s': %s.\n", checkpoint,
                std::strerror(e.error_number));
        } else {
            say(f, "Cannot write the checkpoint '%s': %s; the last good one is kept.\n", checkpoint,
                std::strerror(e.error_number));
        }
        f.error_number = e.error_number;
    } catch (const run::end_failed& e) {
        // The result is printed already; say what it did not reach.
        if (e.save_error != 0) {
            say(f,
                "Cannot write the final checkpoint '%s': %s; the result stands, and the "
                "checkpoint keeps an earlier state of the run.\n",
                checkpoint, std::strerror(e.save_error));
        }
        if (e.json_error != 0) {
            say(f, "Cannot write '%s': %s.\n", files.json.c_str(),
                json_reason(e.json_error, files.json));
        }
        f.error_number = e.save_error != 0 ? e.save_error : e.json_error;
    } catch (const run::rank_failed& e) {
        say(f, "Rank %d of the job failed; the last good checkpoint is kept.\n", e.rank);
    } catch (const run::json_failed& e) {
        say(f, "Cannot write '%s': %s.\n", files.json.c_str(),
            json_reason(e.error_number, files.json));
        f.error_number = e.error_number;
    }
    return f;
}

int report_run_failure(std::exception_ptr failure, const run_files& files, std::FILE* err) {
    const run_failure f = describe_run_failure(std::move(failure), files);
    std::fputs(f.message.c_str(), err);
    return f.status;
}

}  // namespace quorbel::cli
