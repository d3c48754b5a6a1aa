// Full points removed one at a time, each scaling the sum by n - 2.
#include "mayer/graphs/full_points.hpp"

namespace quorbel::mayer::graphs {

template <class M>
full_points_removed remove_full_points(wide_graph<M>& g) {
    full_points_removed r;
    for (int v = g.n - 1; v >= 0 && g.n >= 3; --v) {
        if (degree(g, v) != g.n - 1) continue;
        // Removing v keeps every other full point full; the points above v
        // move down, so the scan goes on at v - 1 unchanged.
        if (__builtin_mul_overflow(r.factor, std::int64_t{g.n - 2}, &r.factor)) r.overflow = true;
        g = without_vertex(g, v);
    }
    return r;
}

template full_points_removed remove_full_points<set64>(wide_graph<set64>&);
template full_points_removed remove_full_points<set128>(wide_graph<set128>&);

}  // namespace quorbel::mayer::graphs
