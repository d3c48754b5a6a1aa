// The signed count S(H) of the 2-connected spanning subgraphs of an overlap
// graph H, each counted (-1)^(edges): for hard spheres, whose Mayer bond is
// -1 on overlap, the integrand of the virial coefficient at one configuration.
#pragma once

#include <cstdint>
#include <vector>

#include "mayer/overlap_graph.hpp"

namespace quorbel::mayer {

// Tables of 2^n entries, kept between graphs so that no sample allocates.
// The sums are taken modulo 2^64, where they are exact whenever S fits in 64
// bits, and no intermediate overflow can be undefined.
struct sum_scratch {
    std::vector<std::uint64_t> now;
    std::vector<std::uint64_t> next;
    std::vector<std::uint8_t> linked;       // subset induces a connected graph
    std::vector<std::uint8_t> independent;  // no two points of the subset overlap
    // Products in the processor's vector lanes where it has them (the same
    // sums; the tests turn them off to check the plain lanes too).
    bool wide_lanes = true;
};

// S by Wheatley's recursion over vertex subsets (R. J. Wheatley, Phys. Rev.
// Lett. 110, 200601 (2013)): connected sums first, then vertex by vertex the
// graphs in which that vertex is an articulation point are removed.
std::int64_t wheatley_sum(const graph& g, sum_scratch& s);

// S with exact reductions first, each checked against enumeration: zero
// unless H is 2-connected; zero when a bond or a triangle separates H (n >= 4);
// at a separation pair {a, b} that is not bonded, the product over the sides
// H_i of S(H_i) - S(H_i + ab), which for a degree-2 vertex v is
// S(H - v) - S(H - v + ab); Wheatley's recursion for what is left.
std::int64_t biconnected_sum(const graph& g, sum_scratch& s);

// True when some clique of g with at least two and at most n - 2 points
// separates it (n >= 4). Then S = 0: with G = G1 ∪ G2 glued along the
// clique, the subgraphs pair off with opposite signs, as for a separating
// bond (the result that Zhang and Pettitt, Mol. Phys. 112, 1427 (2014),
// use for their star contents); checked here against enumeration.
bool has_clique_separator(const graph& g);

// True when, for a 2-connected g, a clique separates it, so that S = 0
// without any recursion: a screen before anything costlier is spent on g.
bool zero_by_separator(const graph& g);

}  // namespace quorbel::mayer
