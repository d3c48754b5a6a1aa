// Spanning trees and Hamiltonian cycles of wide overlap graphs.
#include "mayer/graphs/reference_counts.hpp"

#include <array>
#include <cstddef>

namespace quorbel::mayer::graphs {

template <class M>
double spanning_tree_count(const wide_graph<M>& g, tree_scratch& s) {
    const int n = g.n;
    if (n <= 1) return n == 1 ? 1.0 : 0.0;
    const auto stride = static_cast<std::size_t>(n);
    s.weight.assign(stride * stride, 0.0);
    const auto w = [&](int a, int b) -> double& {
        return s.weight[static_cast<std::size_t>(a) * stride + static_cast<std::size_t>(b)];
    };
    std::array<M, static_cast<std::size_t>(wide_graph<M>::capacity)> adj{};
    for (int v = 0; v < n; ++v) {
        adj[static_cast<std::size_t>(v)] = g.adj[static_cast<std::size_t>(v)];
        for (M m = adj[static_cast<std::size_t>(v)]; m != 0; m &= m - 1)
            w(v, lowest(m)) = 1.0;
    }
    M alive = first_points<M>(n);
    double factor = 1.0;
    // Reduce points of one or two bonds, lowest first, until none is left or
    // one point remains; a reduction can make a neighbour reducible, so the
    // scan starts again from the lowest point after each.
    for (bool reduced = true; reduced && count(alive) > 1;) {
        reduced = false;
        for (M left = alive; left != 0; left &= left - 1) {
            const int v = lowest(left);
            const M nb = adj[static_cast<std::size_t>(v)];
            const int k = count(nb);
            if (k == 0) return 0.0;  // cut off from the rest
            if (k > 2) continue;
            const int a = lowest(nb);
            const double x = w(v, a);
            if (k == 1) {
                factor *= x;
            } else {
                const int b = lowest(static_cast<M>(nb & (nb - 1)));
                const double y = w(v, b);
                factor *= x + y;
                const double series = x * y / (x + y);
                w(a, b) += series;
                w(b, a) += series;
                adj[static_cast<std::size_t>(a)] |= single<M>(b);
                adj[static_cast<std::size_t>(b)] |= single<M>(a);
            }
            for (M m = nb; m != 0; m &= m - 1)
                adj[static_cast<std::size_t>(lowest(m))] &= ~single<M>(v);
            adj[static_cast<std::size_t>(v)] = 0;
            alive &= ~single<M>(v);
            reduced = true;
            break;
        }
    }
    const int k = count(alive);
    if (k == 1) return factor;
    // The kernel's points in increasing order; the first is struck out.
    std::array<int, static_cast<std::size_t>(wide_graph<M>::capacity)> at{};
    int m = 0;
    for (M left = alive; left != 0; left &= left - 1)
        at[static_cast<std::size_t>(m++)] = lowest(left);
    const auto size = static_cast<std::size_t>(k - 1);
    s.minor.assign(size * size, 0.0);
    const auto a = [&](std::size_t i, std::size_t j) -> double& { return s.minor[i * size + j]; };
    for (std::size_t i = 0; i < size; ++i) {
        const int u = at[i + 1];
        double diagonal = 0.0;
        for (M nb = adj[static_cast<std::size_t>(u)]; nb != 0; nb &= nb - 1)
            diagonal += w(u, lowest(nb));
        a(i, i) = diagonal;
        for (std::size_t j = 0; j < size; ++j)
            if (j != i) a(i, j) = -w(u, at[j + 1]);
    }
    double det = 1.0;
    for (std::size_t p = 0; p < size; ++p) {
        const double pivot = a(p, p);
        if (!(pivot > 0.0)) return 0.0;  // not connected
        det *= pivot;
        for (std::size_t i = p + 1; i < size; ++i) {
            const double f = a(i, p) / pivot;
            if (f == 0.0) continue;
            for (std::size_t j = p + 1; j < size; ++j)
                a(i, j) -= f * a(p, j);
        }
    }
    return factor * det;
}

namespace {

// The search's state: the path from point 0 to its head, the points not yet
// on it, and the budget.
template <class M>
struct cycle_search {
    const wide_graph<M>& g;
    std::uint64_t budget;
    const run::unit_stop* stop;
    cycle_count result;
    bool ended = false;

    const M& adj(int v) const { return g.adj[static_cast<std::size_t>(v)]; }

    // True when every point left can still be passed through: two usable
    // bonds each (to points left, the head or point 0), and all of them
    // reachable from the head through points left.
    bool can_close(int head, M left) const {
        const M ends = single<M>(head) | single<M>(0);
        for (M m = left; m != 0; m &= m - 1) {
            const M usable = adj(lowest(m)) & (left | ends);
            if (at_most_one(usable)) return false;
        }
        return (left & ~spread(g, left, single<M>(head))) == 0;
    }

    // True when the neighbours of the old head that are left keep two
    // usable bonds once the path has moved on from it to u.
    bool still_passable(int head, int u, M rest) const {
        const M ends = single<M>(u) | single<M>(0);
        for (M m = adj(head) & rest; m != 0; m &= m - 1)
            if (at_most_one(static_cast<M>(adj(lowest(m)) & (rest | ends)))) return false;
        return true;
    }

    void extend(int head, M left) {
        if (ended) return;
        if (left == 0) {
            if ((adj(head) & single<M>(0)) != 0) result.cycles += 1.0;
            return;
        }
        if (++result.steps > budget ||
            (stop != nullptr && (result.steps & 4095) == 0 && stop->requested())) {
            ended = true;
            result.complete = false;
            return;
        }
        const M ends = single<M>(head) | single<M>(0);
        M next = adj(head) & left;
        // A neighbour whose only other usable bond is its second one must be
        // entered from the head now. Not from point 0, whose second bond is
        // the closing one: there the cycle may end through that neighbour.
        M forced = 0;
        for (M m = head != 0 ? next : M{0}; m != 0; m &= m - 1) {
            const int u = lowest(m);
            if (count(static_cast<M>(adj(u) & (left | ends))) == 2) forced |= single<M>(u);
        }
        if (!at_most_one(forced)) return;
        if (forced != 0) next = forced;
        // The whole check of what is left costs a pass over the points: it
        // is made only where the search branches. A step it must take
        // anyway needs only the local one: the head's other neighbours lose
        // the head as a way through.
        const bool branching = !at_most_one(next);
        for (; next != 0; next &= next - 1) {
            const int u = lowest(next);
            const M rest = left & ~single<M>(u);
            if (rest != 0 && !(branching ? can_close(u, rest) : still_passable(head, u, rest)))
                continue;
            extend(u, rest);
            if (ended) return;
        }
    }
};

}  // namespace

template <class M>
cycle_count hamiltonian_cycle_count(const wide_graph<M>& g, std::uint64_t budget,
                                    const run::unit_stop* stop) {
    if (g.n < 3) return cycle_count{};
    cycle_search<M> s{g, budget, stop, cycle_count{}};
    const M left = first_points<M>(g.n) & ~single<M>(0);
    if (s.can_close(0, left)) s.extend(0, left);
    // Each cycle was met once in each direction round it.
    s.result.cycles /= 2.0;
    return s.result;
}

#define QUORBEL_REFERENCE_COUNTS(M)                                                      \
    template double spanning_tree_count<M>(const wide_graph<M>&, tree_scratch&);         \
    template cycle_count hamiltonian_cycle_count<M>(const wide_graph<M>&, std::uint64_t, \
                                                    const run::unit_stop*);
QUORBEL_REFERENCE_COUNTS(set64)
QUORBEL_REFERENCE_COUNTS(set128)
#undef QUORBEL_REFERENCE_COUNTS

}  // namespace quorbel::mayer::graphs
