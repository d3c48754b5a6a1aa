// Control variates for the star content: where every labelled graph's value
// is tabled, each configuration's S / q is paired with N_j / q, N_j the
// number of copies of control graph j (2-connected and series-parallel)
// among the configuration's bonds. Under the mixture E[N_j / q] is the
// copies times the graph's own integral, known exactly, so
//   S / q - Σ_j c_j (N_j / q - E[N_j / q])
// has the same mean for any coefficients c_j (Owen and Zhou, J. Am. Stat.
// Assoc. 95, 135 (2000), for controls in importance sampling). The
// coefficients are fitted once, by least squares on a long run, and kept
// with the integrals in control_graphs.cpp (bench/control_table prints both).
// S itself is the signed sum over the graph's 2-connected spanning
// subgraphs, and its series-parallel part is what the controls take away.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quorbel::mayer {

struct control_graph {
    std::uint32_t bonds = 0;  // one labelled copy, by bond index
    double integral = 0.0;    // of its bond product, in units of V^(n-1)
    double coefficient = 0.0;
};

// The controls of an order and dimension; empty where there are none.
std::span<const control_graph> control_graphs(int order, int dimension);

// The distinct labelled copies of the n-point graph with these bonds (as
// bond indices), under every permutation of the points.
std::vector<std::uint32_t> labelled_copies(int n, std::uint32_t bonds);

// For every labelled graph of n points, by bond index, how many of the
// copies lie within its bonds: a sum over subsets, one bond at a time.
std::vector<std::uint16_t> copies_within(int n, const std::vector<std::uint32_t>& copies);

}  // namespace quorbel::mayer
