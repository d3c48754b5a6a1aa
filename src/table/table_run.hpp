// A table of tree runs from start to end: its entries as one run on the
// runner, each entry's result in the single run's form, and the table as
// aligned text and as one JSON document.
#pragma once

#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "run/checkpoint_file.hpp"
#include "run/context.hpp"
#include "run/result.hpp"
#include "table/table_units.hpp"

namespace quorbel::table {

// The seed of the entry of order n and dimension d in a table seeded with
// s: s + 100·d + n, wrapped to 32 bits, so that the entry can be run alone
// with that seed and the table's -N or -e.
std::int32_t entry_seed(std::int32_t table_seed, int order, int dimension);

struct request {
    std::vector<entry> entries;  // their seeds already derived
    std::int32_t seed = 0;       // the table's
    bool seed_from_clock = false;
    std::int64_t samples = 0;  // each entry's -N, or the most it may take with a target
    double target = 0.0;
    int threads = 1;
    std::string checkpoint_path;
    const run::checkpoint* resume = nullptr;
    std::string resume_path;
    std::string json_path;
    bool report_only = false;  // -p: the resumed table as it stands, computing nothing
};

// The checkpoint method name of a table.
inline constexpr const char* method_name = "table";

// The implicit noexcept members of a struct holding a JSON document reach
// nlohmann's invariant checks, which clang-tidy cannot prove never throw.
struct result {  // NOLINT(bugprone-exception-escape)
    run::run_outcome outcome = run::run_outcome::finished;
    std::vector<run::result> entries;  // in the table's order
    double wall_seconds = 0.0;
    nlohmann::ordered_json json;  // every entry's document, in the single run's form
    int final_save_error = 0;     // the final save's errno: reported after the table
    // Stopped while its entries were set up: nothing ran, and a new table's
    // checkpoint was never written (a resumed one is as it was).
    bool stopped_before_start = false;
};

// Runs the table, printing nothing but the progress line in verbose mode.
result compute_table(const request& r, run::context& ctx);

// The table as aligned text: order, dimension, B_n/b2^(n−1) with its
// standard error in the concise notation, the bar, the samples and the
// CPU seconds.
void print_table(std::FILE* out, const result& t);

}  // namespace quorbel::table
