// The table of control graphs and the counting of their copies.
#include "mayer/control_graphs.hpp"

#include <algorithm>
#include <array>
#include <numeric>

#include "mayer/labelled_table.hpp"

namespace quorbel::mayer {

namespace {

// Every 2-connected series-parallel graph of four, five and six points in
// 3D (2, 5 and 15 up to isomorphism). Integrals from the series-parallel
// reduction, coefficients from 10^8 configurations of seed 1 (2·10^8 at
// six points) in the default groups.
constexpr control_graph four_points_3d[] = {
    {0x001e, 0.32380952380952382, -0.7619305093},  // 4 bonds, 3 copies
    {0x001f, 0.23612351190476191, 0.7201577956},   // 5 bonds, 6 copies
};
constexpr control_graph five_points_3d[] = {
    {0x00de, 0.14642857142857144, -0.2095159783},  // 6 bonds, 10 copies
    {0x00df, 0.12815813337053572, 0.2100571108},   // 7 bonds, 10 copies
    {0x00ec, 0.23803129650297619, 0.3321999023},   // 5 bonds, 12 copies
    {0x00ed, 0.15908435639880952, -0.305292978},   // 6 bonds, 60 copies
    {0x00ef, 0.11904645647321428, 0.2967489906},   // 7 bonds, 60 copies
};
constexpr control_graph six_points_3d[] = {
    {0x0cde, 0.079020979020979015, 0.2786414831},    // 8 bonds, 15 copies
    {0x0cdf, 0.074767447518302013, -0.2865098727},   // 9 bonds, 15 copies
    {0x0cec, 0.099588009443356121, 0.08494090371},   // 7 bonds, 180 copies
    {0x0ced, 0.084068073853230105, -0.08837801994},  // 8 bonds, 180 copies
    {0x0cee, 0.073113548642113099, -0.08821034229},  // 8 bonds, 360 copies
    {0x0cef, 0.06460425642066267, 0.09217246824},    // 9 bonds, 360 copies
    {0x0d70, 0.18456943056943056, -0.1145048086},    // 6 bonds, 60 copies
    {0x0d71, 0.11586192185093552, 0.1081612778},     // 7 bonds, 360 copies
    {0x0d73, 0.078376705651119719, -0.1034176077},   // 8 bonds, 360 copies
    {0x0d77, 0.060415539782483145, 0.1026752751},    // 9 bonds, 120 copies
    {0x0d78, 0.10817553874696732, 0.08419808668},    // 7 bonds, 180 copies
    {0x0d79, 0.080209769931519376, -0.09168150498},  // 8 bonds, 720 copies
    {0x0d7b, 0.060030887104896589, 0.09096661773},   // 9 bonds, 360 copies
    {0x0f2d, 0.078376705651119719, -0.1047550083},   // 8 bonds, 180 copies
    {0x0f2f, 0.060030887104896589, 0.09792279622},   // 9 bonds, 360 copies
};

}  // namespace

std::span<const control_graph> control_graphs(int order, int dimension) {
    if (dimension != 3) return {};
    switch (order) {
        case 4:
            return four_points_3d;
        case 5:
            return five_points_3d;
        case 6:
            return six_points_3d;
        default:
            return {};
    }
}

std::vector<std::uint32_t> labelled_copies(int n, std::uint32_t bonds) {
    const graph g = graph_of_bonds(n, bonds);
    std::array<int, max_order> p{};
    std::iota(p.begin(), p.begin() + n, 0);
    std::vector<std::uint32_t> out;
    do {
        graph h;
        h.n = n;
        for (int a = 1; a < n; ++a)
            for (int b = 0; b < a; ++b)
                if (adjacent(g, a, b))
                    add_edge(h, p[static_cast<std::size_t>(a)], p[static_cast<std::size_t>(b)]);
        out.push_back(bond_index(h));
    } while (std::next_permutation(p.begin(), p.begin() + n));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<std::uint16_t> copies_within(int n, const std::vector<std::uint32_t>& copies) {
    const int bonds = n * (n - 1) / 2;
    std::vector<std::uint16_t> count(std::size_t{1} << bonds, 0);
    for (const std::uint32_t c : copies)
        ++count[c];
    // Each bond in turn: a graph with it also holds the copies of the graph
    // without it.
    for (int e = 0; e < bonds; ++e) {
        const std::size_t with = std::size_t{1} << e;
        for (std::size_t base = 0; base < count.size(); base += 2 * with)
            for (std::size_t m = base; m < base + with; ++m)
                count[m + with] = static_cast<std::uint16_t>(count[m + with] + count[m]);
    }
    return count;
}

}  // namespace quorbel::mayer
