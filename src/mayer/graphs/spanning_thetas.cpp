// The search for spanning thetas, one pair of hubs at a time.
#include "mayer/graphs/spanning_thetas.hpp"

#include <cstddef>

namespace quorbel::mayer::graphs {

namespace {

template <class M>
struct theta_search {
    const wide_graph<M>& g;
    std::uint64_t budget;
    const run::unit_stop* stop;
    theta_count result;
    bool ended = false;
    int u = 0;  // the hub the paths leave
    int v = 0;  // the hub they reach
    static constexpr int paths = 3;

    const M& adj(int w) const { return g.adj[static_cast<std::size_t>(w)]; }

    // The points above `first`: later paths start there, so that each theta
    // is met once, its paths in the order of their first points.
    static M above(int first) { return ~first_points<M>(first + 1); }

    // True when the paths can still be finished: path p (0 .. paths-1) has its
    // head at `head`, the points left are `left`, and later paths start
    // above `first`.
    bool can_finish(int head, M left, int p, int first) const {
        const M hubs = single<M>(u) | single<M>(v);
        const M near = left | single<M>(head) | hubs;
        for (M m = left; m != 0; m &= m - 1)
            if (at_most_one(static_cast<M>(adj(lowest(m)) & near))) return false;
        if (count(static_cast<M>(adj(v) & (left | single<M>(head)))) < paths - p) return false;
        if (p < paths - 1 && count(static_cast<M>(adj(u) & left & above(first))) < paths - 1 - p)
            return false;
        // Every point left is reached from the head, or from u by a later
        // path, through points left.
        M seeds = single<M>(head);
        if (p < paths - 1) seeds |= adj(u) & left & above(first);
        return (left & ~spread(g, left, seeds)) == 0;
    }

    bool out_of_budget() {
        if (++result.steps > budget ||
            (stop != nullptr && (result.steps & 4095) == 0 && stop->requested())) {
            ended = true;
            result.complete = false;
        }
        return ended;
    }

    // Path p's next paths, once it has reached v.
    void start(M left, int p, int first) {
        if (p == paths) {
            if (left == 0) result.thetas += 1.0;
            return;
        }
        for (M m = adj(u) & left & above(first); m != 0; m &= m - 1) {
            const int a = lowest(m);
            const M rest = left & ~single<M>(a);
            if (!can_finish(a, rest, p, a)) continue;
            extend(a, rest, p, a);
            if (ended) return;
        }
    }

    void extend(int head, M left, int p, int first) {
        if (ended || out_of_budget()) return;
        const M near = left | single<M>(head) | single<M>(u) | single<M>(v);
        M next = adj(head) & left;
        // A neighbour whose only other usable bond is its second one must be
        // entered from the head now.
        M forced = 0;
        for (M m = next; m != 0; m &= m - 1) {
            const int w = lowest(m);
            if (exactly_two(static_cast<M>(adj(w) & near))) forced |= single<M>(w);
        }
        if (!at_most_one(forced)) return;
        if (forced != 0) next = forced;
        // The path may end at v when the points left are enough for the
        // paths to come, a point each, and the last path leaves none.
        const int needed = paths - 1 - p;
        if (forced == 0 && (adj(head) & single<M>(v)) != 0 &&
            (p == paths - 1 ? left == 0 : count(left) >= needed)) {
            start(left, p + 1, first);
            if (ended) return;
        }
        for (; next != 0; next &= next - 1) {
            const int w = lowest(next);
            const M rest = left & ~single<M>(w);
            if (!can_finish(w, rest, p, first)) continue;
            extend(w, rest, p, first);
            if (ended) return;
        }
    }
};

}  // namespace

template <class M>
theta_count spanning_theta_count(const wide_graph<M>& g, std::uint64_t budget,
                                 const run::unit_stop* stop) {
    constexpr int paths = 3;
    theta_count total;
    if (g.n < paths + 2) return total;
    const M all = first_points<M>(g.n);
    for (int u = 0; u < g.n; ++u) {
        const M from_u = g.adj[static_cast<std::size_t>(u)];
        if (count(from_u) < paths) continue;
        for (int v = u + 1; v < g.n; ++v) {
            const M from_v = g.adj[static_cast<std::size_t>(v)];
            if (count(static_cast<M>(from_v & ~single<M>(u))) < paths ||
                count(static_cast<M>(from_u & ~single<M>(v))) < paths)
                continue;
            theta_search<M> s{g, budget - total.steps, stop, theta_count{}};
            s.u = u;
            s.v = v;
            s.start(all & ~single<M>(u) & ~single<M>(v), 0, -1);
            total.thetas += s.result.thetas;
            total.steps += s.result.steps;
            if (!s.result.complete) {
                total.complete = false;
                return total;
            }
        }
    }
    return total;
}

template theta_count spanning_theta_count<set64>(const wide_graph<set64>&, std::uint64_t,
                                                 const run::unit_stop*);
template theta_count spanning_theta_count<set128>(const wide_graph<set128>&, std::uint64_t,
                                                  const run::unit_stop*);

}  // namespace quorbel::mayer::graphs
