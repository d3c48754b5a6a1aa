// The enumeration of 2-connected spanning subgraphs over a kernel of chains.
#include "mayer/graphs/bond_enumeration.hpp"

#include <utility>

namespace quorbel::mayer::graphs {

template <class M>
int branch_points(const wide_graph<M>& g) {
    int b = 0;
    for (int v = 0; v < g.n; ++v)
        b += at_least_three(g.adj[static_cast<std::size_t>(v)]) ? 1 : 0;
    return b;
}

template <class M>
int loose_bonds_of(const wide_graph<M>& g) {
    M branch = 0;
    for (int v = 0; v < g.n; ++v)
        if (at_least_three(g.adj[static_cast<std::size_t>(v)])) branch |= single<M>(v);
    int twice = 0;
    for (M b = branch; b != 0; b &= b - 1)
        twice += count(g.adj[static_cast<std::size_t>(lowest(b))] & branch);
    return twice / 2;
}

namespace {

template <class K>
void keep_chain(chain_kernel<K>& k, int a, int b) {
    const auto aa = static_cast<std::size_t>(a);
    const auto bb = static_cast<std::size_t>(b);
    if ((k.kept[aa] & single<K>(b)) != 0) {
        k.twice[aa] |= single<K>(b);
        k.twice[bb] |= single<K>(a);
    }
    k.kept[aa] |= single<K>(b);
    k.kept[bb] |= single<K>(a);
    add_edge(k.bonds, a, b);
}

template <class K>
void drop_point(chain_kernel<K>& k, int v) {
    const auto vv = static_cast<std::size_t>(v);
    for (K m = k.bonds.adj[vv]; m != 0; m &= m - 1) {
        const auto u = static_cast<std::size_t>(lowest(m));
        k.bonds.adj[u] &= ~single<K>(v);
        k.kept[u] &= ~single<K>(v);
        k.twice[u] &= ~single<K>(v);
        k.loose[u] &= ~single<K>(v);
    }
    k.bonds.adj[vv] = k.kept[vv] = k.twice[vv] = k.loose[vv] = 0;
    k.alive &= ~single<K>(v);
    --k.points;
}

}  // namespace

template <class K, class M>
chain_kernel<K> kernel_of(const wide_graph<M>& g) {
    chain_kernel<K> k;
    std::array<int, static_cast<std::size_t>(wide_graph<M>::capacity)> to{};
    M branch = 0;
    int m = 0;
    for (int v = 0; v < g.n; ++v)
        if (at_least_three(g.adj[static_cast<std::size_t>(v)])) {
            branch |= single<M>(v);
            to[static_cast<std::size_t>(v)] = m++;
        }
    if (branch == 0) {
        k.ring = true;
        k.parity = g.n & 1;
        return k;
    }
    k.bonds.n = m;
    k.alive = first_points<K>(m);
    k.points = m;
    for (M bs = branch; bs != 0; bs &= bs - 1) {
        const int b = lowest(bs);
        for (M xs = g.adj[static_cast<std::size_t>(b)]; xs != 0; xs &= xs - 1) {
            int prev = b;
            int cur = lowest(xs);
            int length = 1;
            while ((branch & single<M>(cur)) == 0) {  // along the chain of degree-2 points
                const int next = lowest(g.adj[static_cast<std::size_t>(cur)] & ~single<M>(prev));
                prev = cur;
                cur = next;
                ++length;
            }
            if (cur < b) continue;  // each chain once, from its lower end
            const int kb = to[static_cast<std::size_t>(b)];
            const int kc = to[static_cast<std::size_t>(cur)];
            if (length == 1) {  // a bond between branch points, to decide
                add_edge(k.bonds, kb, kc);
                k.loose[static_cast<std::size_t>(kb)] |= single<K>(kc);
                k.loose[static_cast<std::size_t>(kc)] |= single<K>(kb);
            } else {
                keep_chain(k, kb, kc);
                k.parity ^= length & 1;
            }
        }
    }
    return k;
}

template <class K>
int loose_bonds(const chain_kernel<K>& k) {
    int twice = 0;
    for (K a = k.alive; a != 0; a &= a - 1) {
        const auto v = static_cast<std::size_t>(lowest(a));
        twice += count(k.loose[v]);
    }
    return twice / 2;
}

namespace {

template <class K>
struct walk {
    const run::unit_stop* stop;
    int split_from;  // bonds to decide from which a kernel is split at its pairs
    std::uint64_t branches = 0;
    bool stopped = false;

    // Joins the two chains at each point of two neighbours (none of them
    // side by side) until none is left or two points are. False when a
    // point is left with one neighbour: the kernel is not 2-connected.
    bool join_chains(chain_kernel<K>& k) {
        for (bool again = true; again;) {
            again = false;
            for (K a = k.alive; a != 0 && k.points > 2; a &= a - 1) {
                const int v = lowest(a);
                const auto vv = static_cast<std::size_t>(v);
                const K near = k.bonds.adj[vv];
                if (at_most_one(near)) return false;
                // Two neighbours and one bond or chain to each (two chains
                // to one neighbour, or a chain and a bond, count as more).
                if (!exactly_two(near) || k.twice[vv] != 0 || (k.loose[vv] & k.kept[vv]) != 0)
                    continue;
                // Both bonds of v are in every 2-connected subgraph: a bond
                // still to decide is kept, and counted.
                const K made = k.loose[vv];
                k.parity ^= made != 0 && at_most_one(made) ? 1 : 0;
                const int u = lowest(near);
                const int w = lowest(near & (near - 1));
                drop_point(k, v);
                keep_chain(k, u, w);
                again = true;
            }
        }
        return true;
    }

    // At a pair {a, b} that separates the kernel (no bond between them to
    // decide), a subgraph is 2-connected exactly when each side, the points
    // of one component of the rest with a and b, is with a virtual kept
    // chain from a to b: so the sum is the product over the sides of their
    // sums with that chain (as in the 32-bit sum's separation pairs; kept
    // chains from a to b are sides of one chain, whose factor is their
    // sign). The signs of all kept chains so far stay in the parity, so each
    // side starts from parity 0.
    std::int64_t split(const chain_kernel<K>& k, int a, int b) {
        const K ends = single<K>(a) | single<K>(b);
        std::int64_t product = (k.parity & 1) != 0 ? -1 : 1;
        for (K left = k.alive & ~ends; left != 0 && product != 0;) {
            const K side = reach(k.bonds, left, lowest(left)) | ends;
            left &= ~side;
            chain_kernel<K> part;
            part.alive = side;
            part.points = count(side);
            part.bonds.n = k.bonds.n;
            for (K m = side; m != 0; m &= m - 1) {
                const auto v = static_cast<std::size_t>(lowest(m));
                part.bonds.adj[v] = k.bonds.adj[v] & side;
                part.loose[v] = k.loose[v] & side;
                part.kept[v] = k.kept[v] & side;
                part.twice[v] = k.twice[v] & side;
            }
            const auto aa = static_cast<std::size_t>(a);
            const auto bb = static_cast<std::size_t>(b);
            part.kept[aa] &= ~single<K>(b);
            part.kept[bb] &= ~single<K>(a);
            part.twice[aa] &= ~single<K>(b);
            part.twice[bb] &= ~single<K>(a);
            keep_chain(part, a, b);
            product *= sum(std::move(part));
            if (stopped) return 0;
        }
        return product;
    }

    std::int64_t sum(chain_kernel<K> k) {
        if (stopped) return 0;
        if ((++branches & 1023) == 0 && stop != nullptr && stop->requested()) {
            stopped = true;
            return 0;
        }
        if (!join_chains(k)) return 0;
        if (k.points == 2) {
            const int sign = (k.parity & 1) != 0 ? -1 : 1;
            // Two points: 2-connected when two chains join them.
            const int u = lowest(k.alive);
            const int w = lowest(k.alive & (k.alive - 1));
            const auto uu = static_cast<std::size_t>(u);
            const int chains = (k.kept[uu] & single<K>(w)) == 0    ? 0
                               : (k.twice[uu] & single<K>(w)) == 0 ? 1
                                                                   : 2;
            const bool loose = (k.loose[uu] & single<K>(w)) != 0;
            const int kept_it = chains + 1 >= 2 ? -1 : 0;  // the loose bond kept
            const int dropped = chains >= 2 ? 1 : 0;
            return sign * (dropped + (loose ? kept_it : 0));
        }
        // A bond to decide beside a kept chain changes no 2-connectivity.
        for (K a = k.alive; a != 0; a &= a - 1) {
            const auto v = static_cast<std::size_t>(lowest(a));
            if ((k.loose[v] & k.kept[v]) != 0) return 0;
        }
        const cut_search<K> c = cut_points(k.bonds, k.alive);
        if (c.reached != k.alive || c.cut != 0) return 0;
        if (k.points >= 4 && loose_bonds(k) >= split_from) {
            // A pair of points that separates the kernel: a bond between
            // them screens it out, else the sum is a product over the sides.
            for (K s = k.alive; s != 0; s &= s - 1) {
                const int a = lowest(s);
                const K cut = cut_points(k.bonds, k.alive & ~single<K>(a)).cut;
                if (cut == 0) continue;
                const int b = lowest(cut);
                if ((k.loose[static_cast<std::size_t>(a)] & single<K>(b)) != 0) return 0;
                return split(k, a, b);
            }
        } else if (k.points >= 4) {
            for (K s = k.alive; s != 0; s &= s - 1) {
                const int u = lowest(s);
                const auto uu = static_cast<std::size_t>(u);
                for (K t = k.loose[uu] & ~(single<K>(u) | (single<K>(u) - 1)); t != 0; t &= t - 1) {
                    const K rest = k.alive & ~single<K>(u) & ~single<K>(lowest(t));
                    if (!connected(k.bonds, rest)) return 0;  // a separating bond
                }
            }
        }
        // The bonds to decide one at a time: the subgraphs without the bond
        // (a smaller kernel, checked again), then the bond kept, which leaves
        // every point's neighbours, and so every check above, as it was.
        std::int64_t total = 0;
        for (;;) {
            // The bond at the point of fewest neighbours, so that removing it
            // joins chains soonest.
            int a = -1;
            int fewest = width<K> + 1;
            for (K s = k.alive; s != 0; s &= s - 1) {
                const int v = lowest(s);
                const auto vv = static_cast<std::size_t>(v);
                if (k.loose[vv] == 0) continue;
                const int d = count(k.bonds.adj[vv]);
                if (d < fewest) {
                    fewest = d;
                    a = v;
                }
            }
            if (a < 0) break;
            const auto aa = static_cast<std::size_t>(a);
            const int b = lowest(k.loose[aa]);
            const auto bb = static_cast<std::size_t>(b);
            k.loose[aa] &= ~single<K>(b);
            k.loose[bb] &= ~single<K>(a);
            chain_kernel<K> without = k;
            remove_edge(without.bonds, a, b);
            total += sum(std::move(without));
            if (stopped) return 0;
            keep_chain(k, a, b);
            k.parity ^= 1;
        }
        return total + ((k.parity & 1) != 0 ? -1 : 1);
    }
};

}  // namespace

template <class K>
enumerated enumerate_sum(const chain_kernel<K>& k, const run::unit_stop* stop, int split_from) {
    if (k.ring) return {(k.parity & 1) != 0 ? -1 : 1, false, 1};
    walk<K> w{stop, split_from};
    const std::int64_t v = w.sum(k);
    return {w.stopped ? 0 : v, w.stopped, w.branches};
}

template int branch_points<set64>(const wide_graph<set64>&);
template int branch_points<set128>(const wide_graph<set128>&);
template int loose_bonds_of<set64>(const wide_graph<set64>&);
template int loose_bonds_of<set128>(const wide_graph<set128>&);
template chain_kernel<set32> kernel_of<set32, set64>(const wide_graph<set64>&);
template chain_kernel<set32> kernel_of<set32, set128>(const wide_graph<set128>&);
template chain_kernel<set64> kernel_of<set64, set64>(const wide_graph<set64>&);
template chain_kernel<set64> kernel_of<set64, set128>(const wide_graph<set128>&);
template chain_kernel<set128> kernel_of<set128, set64>(const wide_graph<set64>&);
template chain_kernel<set128> kernel_of<set128, set128>(const wide_graph<set128>&);
template int loose_bonds<set32>(const chain_kernel<set32>&);
template int loose_bonds<set64>(const chain_kernel<set64>&);
template int loose_bonds<set128>(const chain_kernel<set128>&);
template enumerated enumerate_sum<set32>(const chain_kernel<set32>&, const run::unit_stop*, int);
template enumerated enumerate_sum<set64>(const chain_kernel<set64>&, const run::unit_stop*, int);
template enumerated enumerate_sum<set128>(const chain_kernel<set128>&, const run::unit_stop*, int);

}  // namespace quorbel::mayer::graphs
