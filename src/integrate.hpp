// The shot loop: N shots, each one random configuration of the moving points
// tested against every diagram of the order, and the signed integrals.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

namespace quorbel {

struct engine_options {
    int threads = 1;
    // Test-only: false tests every bond afresh instead of taking outcomes
    // from the memo; the results are the same.
    bool memo = true;
    // Where the progress line goes (gated by vflag).
    std::FILE* out = stdout;
};

// Set (to the signal number) by a signal handler to end a run early.
extern std::atomic<int> stop_signal;

// Fills integrals[0 .. D) and leaves the process-wide generator where the
// plain loop would. Returns false when stop_signal, or a progress line that
// could not be written, ended the run first (the integrals are then not
// written). Bond lists, f-bond counts and bounds are
// those of compile_matrix and get_bounds.
bool multi_integrate(std::int16_t D, float* integrals, std::int64_t N, std::int16_t P,
                     const std::uint16_t* const* lists, const std::int16_t* nf,
                     const std::int16_t* bounds, const engine_options& opt = {});

// The hit count of every diagram over N shots, into hits[0 .. D); false when
// stop_signal ended the run first. multi_integrate is this plus the integrals.
bool count_hits(std::int16_t D, std::int64_t* hits, std::int64_t N, std::int16_t P,
                const std::uint16_t* const* lists, const std::int16_t* nf,
                const std::int16_t* bounds, const engine_options& opt = {});

// The same counts from the plain loop, bond by bond, drawing points through
// get_vectors from the process-wide generator, with a memo of 256 rows
// stamped by shot index. count_hits falls back on it for bond lists it cannot
// compile.
bool count_hits_plain(std::int16_t D, std::int64_t* hits, std::int64_t N, std::int16_t P,
                      const std::uint16_t* const* lists, const std::int16_t* nf,
                      const std::int16_t* bounds, const engine_options& opt = {});

// Integral of one diagram: volume times the signed hit fraction, in extended
// precision, the sign put on the count so that no hits give +0.
float signed_integral(float volume, std::int64_t hits, std::int16_t nf, std::int64_t shots);

// The number of processors this process may run on.
int available_processors();

}  // namespace quorbel
