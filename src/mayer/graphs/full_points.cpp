// Full points removed one at a time, each scaling the sum by n - 2.
#include "mayer/graphs/full_points.hpp"

namespace quorbel::mayer::graphs {

template <class M>
full_points_removed remove_full_points(wide_graph<M>& g) {
    full_points_removed r{g.n, 0};
    for (int v = g.n - 1; v >= 0 && g.n >= 3; --v) {
        if ((g.adj[static_cast<std::size_t>(v)] | single<M>(v)) != first_points<M>(g.n)) continue;
        // Removing v keeps every other full point full; the points above v
        // move down, so the scan goes on at v - 1 unchanged.
        g = without_vertex(g, v);
        ++r.removed;
    }
    return r;
}

bool scale(std::int64_t& sum, const full_points_removed& r) {
    for (int m = r.points; m > r.points - r.removed; --m)
        if (__builtin_mul_overflow(sum, std::int64_t{m - 2}, &sum)) return false;
    return true;
}

template full_points_removed remove_full_points<set64>(wide_graph<set64>&);
template full_points_removed remove_full_points<set128>(wide_graph<set128>&);

}  // namespace quorbel::mayer::graphs
