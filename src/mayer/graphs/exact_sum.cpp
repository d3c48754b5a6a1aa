// The choice of a way for each graph, cheapest screens first.
#include "mayer/graphs/exact_sum.hpp"

#include "mayer/graphs/bond_enumeration.hpp"
#include "mayer/graphs/clique_screen.hpp"
#include "mayer/graphs/full_points.hpp"

namespace quorbel::mayer::graphs {

namespace {

exact_sum_result scaled(exact_sum_result r, const full_points_removed& full) {
    if (r.status == sum_status::exact && !scale(r.value, full)) r.status = sum_status::beyond;
    if (r.status != sum_status::exact) r.value = 0;
    return r;
}

template <class K, class M>
exact_sum_result enumerated_sum(const wide_graph<M>& g, const run::unit_stop* stop,
                                const sum_choice& choice) {
    const chain_kernel<K> k = kernel_of<K>(g);
    const int loose = loose_bonds(k);
    // The clique screen costs a flood fill a clique, more than a short
    // enumeration of a long ring: only where the enumeration may be long.
    if (loose > choice.screen_above && has_clique_separator(g)) return {0};
    if (loose > choice.enumerate_most) return {0, sum_status::beyond, sum_way::enumeration, 0};
    const enumerated e = enumerate_sum(k, stop, choice.split_from);
    return {e.value, e.stopped ? sum_status::stopped : sum_status::exact, sum_way::enumeration,
            e.branches};
}

}  // namespace

template <class M>
exact_sum_result exact_sum(const wide_graph<M>& g, sum_scratch& s, const run::unit_stop* stop,
                           const sum_choice& choice) {
    if (g.n == 1) return {1};
    if (g.n == 2) return {adjacent(g, 0, 1) ? -1 : 0};
    // Full points scale the sum of any graph (2-connected or not), so they
    // go first, before any search.
    wide_graph<M> h = g;
    const full_points_removed full = remove_full_points(h);
    if (h.n == 2) return scaled({adjacent(h, 0, 1) ? -1 : 0}, full);
    if (h.n <= max_order) {
        if (loose_bonds_of(h) <= choice.enumerate_to) {
            if (!biconnected(h)) return {0};
            const enumerated e = enumerate_sum(kernel_of<set32>(h), stop, choice.split_from);
            return scaled({e.value, e.stopped ? sum_status::stopped : sum_status::exact,
                           sum_way::enumeration, e.branches},
                          full);
        }
        // The 32-bit sum screens the graph itself.
        if (stop != nullptr && stop->requested())
            return {0, sum_status::stopped, sum_way::recursion};
        return scaled({biconnected_sum(narrow(h), s), sum_status::exact, sum_way::recursion}, full);
    }
    if (!biconnected(h)) return {0};
    const int branch = branch_points(h);
    if (branch == 0) return scaled({(h.n & 1) != 0 ? -1 : 1}, full);  // a ring
    // The kernel in the narrowest words that hold its branch points.
    const exact_sum_result r = branch <= width<set32>   ? enumerated_sum<set32>(h, stop, choice)
                               : branch <= width<set64> ? enumerated_sum<set64>(h, stop, choice)
                                                        : enumerated_sum<set128>(h, stop, choice);
    return scaled(r, full);
}

template exact_sum_result exact_sum<set64>(const wide_graph<set64>&, sum_scratch&,
                                           const run::unit_stop*, const sum_choice&);
template exact_sum_result exact_sum<set128>(const wide_graph<set128>&, sum_scratch&,
                                            const run::unit_stop*, const sum_choice&);

}  // namespace quorbel::mayer::graphs
