#include "cli/run_failure.hpp"

#include <cstring>
#include <utility>

#include "cli/frontend.hpp"
#include "run/checkpoint_file.hpp"
#include "run/json_output.hpp"
#include "run/ranks.hpp"
#include "run/run_policy.hpp"
#include "run/runner.hpp"

namespace quorbel::cli {

int report_run_failure(std::exception_ptr failure, const run_files& files, std::FILE* err) {
    const char* checkpoint = files.checkpoint.c_str();
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const run::checkpoint_refused& e) {
        std::fprintf(err, "Cannot resume from '%s': %s.\n", files.resume, e.what());
        return status_usage;
    } catch (const run::too_many_units&) {
        // Only a forged checkpoint can start a run so far along.
        if (files.resume != nullptr) {
            std::fprintf(err, "Cannot resume from '%s': %s.\n", files.resume,
                         run::describe(run::checkpoint_problem::corrupt));
            return status_usage;
        }
        std::fprintf(err, "Cannot finish the run: it needs more than 2^48 units.\n");
    } catch (const run::checkpoint_failed& e) {
        if (e.at_start) {
            // Nothing is computed yet, and no checkpoint of this run exists.
            std::fprintf(err, "Cannot write the checkpoint '%s': %s.\n", checkpoint,
                         std::strerror(e.error_number));
        } else {
            std::fprintf(err, "Cannot write the checkpoint '%s': %s; the last good one is kept.\n",
                         checkpoint, std::strerror(e.error_number));
        }
    } catch (const run::end_failed& e) {
        // The result is printed already; say what it did not reach.
        if (e.save_error != 0) {
            std::fprintf(err,
                         "Cannot write the final checkpoint '%s': %s; the result stands, and the "
                         "checkpoint keeps an earlier state of the run.\n",
                         checkpoint, std::strerror(e.save_error));
        }
        if (e.json_error != 0) {
            std::fprintf(err, "Cannot write '%s': %s.\n", files.json.c_str(),
                         std::strerror(e.json_error));
        }
    } catch (const run::rank_failed& e) {
        std::fprintf(err, "Rank %d of the job failed; the last good checkpoint is kept.\n", e.rank);
    } catch (const run::json_failed& e) {
        std::fprintf(err, "Cannot write '%s': %s.\n", files.json.c_str(),
                     std::strerror(e.error_number));
    }
    return status_failure;
}

}  // namespace quorbel::cli
