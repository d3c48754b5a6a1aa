// Graphs from the bits of their table index.
#include "mayer/labelled_table.hpp"

namespace quorbel::mayer {

graph graph_of_bonds(int n, std::uint32_t index) {
    graph g;
    g.n = n;
    int at = 0;
    for (int a = 1; a < n; ++a) {
        for (int b = 0; b < a; ++b)
            if (((index >> (at + b)) & 1u) != 0) add_edge(g, a, b);
        at += a;
    }
    return g;
}

}  // namespace quorbel::mayer
