#include "cli/bad_values.hpp"

#include <string>

#include "cli/warnings.hpp"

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

bool refuse_partial_count(const command_line& s, std::FILE* err) {
    if (s.shots_text == nullptr || number_warning("-N", s.shots_text).empty()) return false;
    const std::string meant = meant_number(s.shots_text);
    std::fprintf(
        err, "Cannot run '%s' configurations: the tree method reads -N as digits alone%s.\n",
        s.shots_text, meant.empty() ? "" : ("; write " + meant + " for " + s.shots_text).c_str());
    return true;
}

}  // namespace quorbel::cli
