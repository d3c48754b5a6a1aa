// Packing bonds into keys, and the canonical form through nauty's dense
// interface (nauty keeps its scratch thread-local, so threads may call it
// at once).
#include "mayer/graph_key.hpp"

#include <nauty/nauty.h>

#include <array>

namespace quorbel::mayer {

graph_key labelled_key(const graph& g) {
    graph_key k;
    int at = 0;
    for (int a = 1; a < g.n; ++a) {
        const std::uint64_t row = g.adj[static_cast<std::size_t>(a)] & (bit(a) - 1);
        // Row a fills bits at .. at + a - 1; a row may straddle the two words.
        if (at < 64) {
            k.low |= row << at;
            if (at + a > 64) k.high |= row >> (64 - at);
        } else {
            k.high |= row << (at - 64);
        }
        at += a;
    }
    k.high |= static_cast<std::uint64_t>(g.n - 1) << 60;
    return k;
}

namespace {

static_assert(WORDSIZE == 64 && max_order <= WORDSIZE, "one setword a row");

// nauty keeps its work arrays in thread-local storage that it grows on
// demand and never frees; each thread that has called it releases them when
// it ends.
struct nauty_storage_release {
    nauty_storage_release() = default;
    nauty_storage_release(const nauty_storage_release&) = delete;
    nauty_storage_release& operator=(const nauty_storage_release&) = delete;
    ~nauty_storage_release() {
        nauty_freedyn();
        naugraph_freedyn();
        nautil_freedyn();
    }
};

// nauty numbers the bits of a set word from the top.
setword member(int v) {
    return setword{1} << (WORDSIZE - 1 - v);
}

}  // namespace

graph_key canonical_key(const graph& g) {
    const int n = g.n;
    std::array<setword, max_order> rows{};
    std::array<setword, max_order> canon{};
    for (int v = 0; v < n; ++v)
        for (vmask m = g.adj[static_cast<std::size_t>(v)]; m != 0; m &= m - 1)
            rows[static_cast<std::size_t>(v)] |= member(lowest(m));
    std::array<int, max_order> lab{};
    std::array<int, max_order> ptn{};
    std::array<int, max_order> orbits{};
    DEFAULTOPTIONS_GRAPH(options);
    options.getcanon = TRUE;
    statsblk stats;
    thread_local const nauty_storage_release release;
    densenauty(rows.data(), lab.data(), ptn.data(), orbits.data(), &options, &stats, 1, n,
               canon.data());
    graph c;
    c.n = n;
    for (int v = 0; v < n; ++v)
        for (int u = 0; u < n; ++u)
            if ((canon[static_cast<std::size_t>(v)] & member(u)) != 0)
                c.adj[static_cast<std::size_t>(v)] |= bit(u);
    return labelled_key(c);
}

}  // namespace quorbel::mayer
