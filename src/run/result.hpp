// What a run computed, as a value rather than as lines of text: the library's
// answer to a request, whatever the method, with the JSON document that -J
// would write. Nothing here prints.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "run/context.hpp"

namespace quorbel::run {

// The implicit noexcept members of a struct holding a JSON document reach
// nlohmann's invariant checks, which clang-tidy cannot prove never throw.
struct result {                                   // NOLINT(bugprone-exception-escape)
    run_outcome outcome = run_outcome::finished;  // stopped: the samples and estimate so far
    std::string method;
    int order = 0;
    int dimension = 3;
    std::int32_t seed = 0;
    bool seed_from_clock = false;
    std::int64_t samples = 0;     // shots or configurations done
    double value = 0.0;           // B_n / b2^(n-1)
    double standard_error = 0.0;  // one standard error, same units
    double bar = 0.0;             // the printed bar, same units
    double b2 = 0.0;              // half the volume of the unit ball of the dimension
    double wall_seconds = 0.0;
    double cpu_seconds = 0.0;     // of the threads that evaluated the run's units
    nlohmann::ordered_json json;  // the document -J writes
};

// The result that a finished run's document states, with the b2 of its
// dimension: the values are the document's own, so they are equal bit for
// bit to what -J writes.
inline result result_of(const nlohmann::ordered_json& doc, double b2) {
    result r;
    r.method = doc["method"].get<std::string>();
    r.order = doc["order"].get<int>();
    r.dimension = doc["dimension"].get<int>();
    r.seed = doc["seed"].get<std::int32_t>();
    r.seed_from_clock = doc["seed_from_clock"].get<bool>();
    // Counts beyond 2^53 are written as strings of their digits.
    const nlohmann::ordered_json& done = doc["samples_done"];
    r.samples = done.is_string() ? std::stoll(done.get<std::string>()) : done.get<std::int64_t>();
    r.value = doc["result"]["value"]["b2"].get<double>();
    r.standard_error = doc["result"]["standard_error"]["b2"].get<double>();
    r.bar = doc["result"]["error"]["b2"].get<double>();
    r.b2 = b2;
    // A report of a checkpoint has no time of its own.
    r.wall_seconds = doc["wall_seconds"].is_null() ? 0.0 : doc["wall_seconds"].get<double>();
    r.json = doc;
    return r;
}

}  // namespace quorbel::run
