#include "cli/bad_values.hpp"

namespace quorbel::cli {

bool refuse_bad_value(const command_line& s, std::FILE* err) {
    if (s.bad_seed != nullptr) {
        std::fprintf(err, "Cannot use seed '%s'.\n", s.bad_seed);
    } else if (s.bad_shots != nullptr) {
        std::fprintf(err, "Cannot run '%s' shots.\n", s.bad_shots);
    } else if (s.bad_threads != nullptr) {
        std::fprintf(err, "Cannot use '%s' threads.\n", s.bad_threads);
    } else if (s.bad_target != nullptr && s.target_unread) {
        std::fprintf(err,
                     "Cannot read error '%s': write the error relative to the result as a "
                     "decimal number, 0.01 for 1%%.\n",
                     s.bad_target);
    } else if (s.bad_target != nullptr) {
        std::fprintf(err, "Cannot reach error '%s'.\n", s.bad_target);
    } else {
        return false;
    }
    return true;
}

}  // namespace quorbel::cli
