// The diagram catalogue checked against its own definition: the diagram
// counts and index tables, the matrix layout, every coefficient recomputed
// from its bond pattern, and no pattern held twice.
#include "direct/catalogue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <numeric>
#include <vector>

namespace quorbel::direct {
namespace {

constexpr int kMaxPoints = 6;

// The pairs r < c of n points, row by row; bit i of a bond set is pair i.
struct Pair {
    int r;
    int c;
};

std::vector<Pair> pairs_of(int n) {
    std::vector<Pair> pairs;
    for (int r = 0; r < n; ++r) {
        for (int c = r + 1; c < n; ++c)
            pairs.push_back({r, c});
    }
    return pairs;
}

const std::int8_t* matrix_of(int n, int d) {
    return matrices[n] + d * n * n;
}

// The f-bonds of diagram d of order n as a bond set: the entries 1 above the
// diagonal.
std::uint32_t fbonds_of(int n, int d) {
    const std::int8_t* m = matrix_of(n, d);
    const std::vector<Pair> pairs = pairs_of(n);
    std::uint32_t set = 0;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (m[pairs[i].r * n + pairs[i].c] == 1) set |= 1u << i;
    }
    return set;
}

// Whether the bonds of `set` connect the points of the point mask `points`,
// using only bonds with both ends among them.
bool connects(const std::vector<Pair>& pairs, std::uint32_t set, std::uint32_t points) {
    if (points == 0) return true;
    std::array<std::uint32_t, kMaxPoints> adjacent{};
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if ((set >> i & 1u) == 0) continue;
        adjacent[static_cast<std::size_t>(pairs[i].r)] |= 1u << pairs[i].c;
        adjacent[static_cast<std::size_t>(pairs[i].c)] |= 1u << pairs[i].r;
    }
    std::uint32_t seen = points & (~points + 1u);
    std::uint32_t frontier = seen;
    while (frontier != 0) {
        std::uint32_t next = 0;
        for (int p = 0; p < kMaxPoints; ++p) {
            if (((frontier >> p) & 1u) != 0) next |= adjacent[static_cast<std::size_t>(p)];
        }
        frontier = next & points & ~seen;
        seen |= frontier;
    }
    return seen == points;
}

// Connected on all n points, and still connected after any one point and its
// bonds are removed. For two points that leaves only the single bond.
bool biconnected(int n, const std::vector<Pair>& pairs, std::uint32_t set) {
    const std::uint32_t all = (1u << n) - 1u;
    if (!connects(pairs, set, all)) return false;
    for (int q = 0; q < n; ++q) {
        if (!connects(pairs, set, all & ~(1u << q))) return false;
    }
    return true;
}

// The bond set after renumbering point p as perm[p].
std::uint32_t renumbered(int n, const std::vector<Pair>& pairs, std::uint32_t set,
                         const std::array<int, kMaxPoints>& perm) {
    std::uint32_t out = 0;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if ((set >> i & 1u) == 0) continue;
        const int a = std::min(perm[static_cast<std::size_t>(pairs[i].r)],
                               perm[static_cast<std::size_t>(pairs[i].c)]);
        const int b = std::max(perm[static_cast<std::size_t>(pairs[i].r)],
                               perm[static_cast<std::size_t>(pairs[i].c)]);
        // Row-by-row index of the pair a < b.
        const int index = a * (2 * n - a - 1) / 2 + (b - a - 1);
        out |= 1u << index;
    }
    return out;
}

struct Symmetry {
    int automorphisms;        // renumberings that map the f-bonds onto themselves
    std::uint32_t canonical;  // the smallest bond set over all renumberings
};

Symmetry symmetry_of(int n, std::uint32_t set) {
    const std::vector<Pair> pairs = pairs_of(n);
    std::array<int, kMaxPoints> perm{};
    std::iota(perm.begin(), perm.begin() + n, 0);
    Symmetry s{0, set};
    do {
        const std::uint32_t image = renumbered(n, pairs, set, perm);
        if (image == set) ++s.automorphisms;
        s.canonical = std::min(s.canonical, image);
    } while (std::next_permutation(perm.begin(), perm.begin() + n));
    return s;
}

// The coefficient rule in its two factors: the number of distinct numberings,
// and the sum over the biconnected subsets S of the f-bonds of
// (−1)^(f-bonds not in S).
struct Coefficient {
    int numberings;
    int subset_sum;
};

Coefficient coefficient_of(int n, std::uint32_t fbonds) {
    const std::vector<Pair> pairs = pairs_of(n);
    int factorial = 1;
    for (int k = 2; k <= n; ++k)
        factorial *= k;
    int sum = 0;
    for (std::uint32_t s = fbonds;; s = (s - 1u) & fbonds) {
        if (biconnected(n, pairs, s)) sum += (std::popcount(fbonds ^ s) % 2 == 0) ? 1 : -1;
        if (s == 0) break;
    }
    // The identity renumbering always counts: there is at least one automorphism.
    // NOLINTNEXTLINE(clang-analyzer-core.DivideZero)
    return {factorial / symmetry_of(n, fbonds).automorphisms, sum};
}

TEST(Catalogue, IndexTables) {
    const std::int16_t counts[7] = {0, 0, 1, 1, 2, 5, 23};
    for (int n = 0; n <= 6; ++n)
        EXPECT_EQ(ndiagrams[n], counts[n]) << "order " << n;
    EXPECT_EQ(matrices[0], nullptr);
    EXPECT_EQ(matrices[1], nullptr);
    EXPECT_EQ(sxa[0], nullptr);
    EXPECT_EQ(sxa[1], nullptr);

    // Each order's arrays hold exactly its diagrams.
    const std::int8_t* const mb[7] = {nullptr, nullptr, mb2, mb3, mb4, mb5, mb6};
    const std::int32_t* const coefficients[7] = {nullptr, nullptr, sxa2, sxa3, sxa4, sxa5, sxa6};
    const std::size_t matrix_bytes[7] = {0,          0,          sizeof mb2, sizeof mb3,
                                         sizeof mb4, sizeof mb5, sizeof mb6};
    const std::size_t coefficient_count[7] = {
        0, 0, std::size(sxa2), std::size(sxa3), std::size(sxa4), std::size(sxa5), std::size(sxa6)};
    for (int n = 2; n <= 6; ++n) {
        const auto D = static_cast<std::size_t>(ndiagrams[n]);
        EXPECT_EQ(matrices[n], mb[n]) << "order " << n;
        EXPECT_EQ(sxa[n], coefficients[n]) << "order " << n;
        EXPECT_EQ(matrix_bytes[n], static_cast<std::size_t>(n * n) * D) << "order " << n;
        EXPECT_EQ(coefficient_count[n], D) << "order " << n;
    }
}

TEST(Catalogue, MatrixLayout) {
    // Above the diagonal 1 (f-bond) or −1 (e-bond); on and below it 0, except
    // the order-2 matrix, held symmetric as 0, 1, 1, 0.
    for (int n = 2; n <= 6; ++n) {
        for (int d = 0; d < ndiagrams[n]; ++d) {
            const std::int8_t* m = matrix_of(n, d);
            for (int r = 0; r < n; ++r) {
                for (int c = 0; c < n; ++c) {
                    const int entry = m[r * n + c];
                    if (r < c) {
                        EXPECT_TRUE(entry == 1 || entry == -1)
                            << "order " << n << " diagram " << d << " entry (" << r << ", " << c
                            << ") = " << entry;
                    } else {
                        const int expected = (n == 2 && r == 1 && c == 0) ? 1 : 0;
                        EXPECT_EQ(entry, expected) << "order " << n << " diagram " << d
                                                   << " entry (" << r << ", " << c << ")";
                    }
                }
            }
        }
    }
}

TEST(Catalogue, CoefficientsSumToOne) {
    for (int n = 2; n <= 6; ++n) {
        const std::int32_t sum = std::accumulate(sxa[n], sxa[n] + ndiagrams[n], std::int32_t{0});
        EXPECT_EQ(sum, 1) << "order " << n;
    }
}

TEST(Catalogue, CoefficientsFollowFromTheirDiagrams) {
    for (int n = 2; n <= 6; ++n) {
        for (int d = 0; d < ndiagrams[n]; ++d) {
            const Coefficient k = coefficient_of(n, fbonds_of(n, d));
            EXPECT_EQ(k.numberings * k.subset_sum, sxa[n][d])
                << "order " << n << " diagram " << d << ": " << k.numberings
                << " numberings, subset sum " << k.subset_sum;
        }
    }
    // The two factors for the ring of four (only itself is biconnected) and
    // for the complete diagram of order 4 (1 − 6 + 3).
    const Coefficient ring = coefficient_of(4, fbonds_of(4, 0));
    EXPECT_EQ(ring.numberings, 3);
    EXPECT_EQ(ring.subset_sum, 1);
    const Coefficient complete = coefficient_of(4, fbonds_of(4, 1));
    EXPECT_EQ(complete.numberings, 1);
    EXPECT_EQ(complete.subset_sum, -2);
}

TEST(Catalogue, NoPatternHeldTwice) {
    for (int n = 2; n <= 6; ++n) {
        std::vector<std::uint32_t> canonical;
        canonical.reserve(static_cast<std::size_t>(ndiagrams[n]));
        for (int d = 0; d < ndiagrams[n]; ++d)
            canonical.push_back(symmetry_of(n, fbonds_of(n, d)).canonical);
        for (std::size_t i = 0; i < canonical.size(); ++i) {
            for (std::size_t j = i + 1; j < canonical.size(); ++j) {
                EXPECT_NE(canonical[i], canonical[j])
                    << "order " << n << ": diagrams " << i << " and " << j
                    << " are one pattern numbered twice";
            }
        }
    }
}

TEST(Catalogue, RingsAndCompleteDiagrams) {
    // A ring lists its points in ring order; every pair off the ring is an
    // e-bond. No points means the complete diagram, without any e-bond.
    struct Case {
        int n;
        int diagram;
        std::vector<int> ring;
    };
    const Case cases[] = {
        {4, 0, {0, 1, 3, 2}},
        {5, 4, {0, 2, 4, 1, 3}},
        {6, 22, {0, 1, 3, 5, 4, 2}},
        {2, 0, {}},
        {3, 0, {}},
        {4, 1, {}},
        {5, 0, {}},
        {6, 0, {}},
    };
    for (const Case& k : cases) {
        const std::vector<Pair> pairs = pairs_of(k.n);
        std::uint32_t expected = (1u << pairs.size()) - 1u;
        if (!k.ring.empty()) {
            std::array<int, kMaxPoints> perm{};
            // The ring 0–1–…–(n−1)–0 renumbered onto the listed points.
            std::uint32_t plain = 0;
            for (std::size_t i = 0; i < pairs.size(); ++i) {
                const int gap = pairs[i].c - pairs[i].r;
                if (gap == 1 || gap == k.n - 1) plain |= 1u << i;
            }
            for (std::size_t p = 0; p < k.ring.size(); ++p)
                perm[p] = k.ring[p];
            expected = renumbered(k.n, pairs, plain, perm);
        }
        EXPECT_EQ(fbonds_of(k.n, k.diagram), expected)
            << "order " << k.n << " diagram " << k.diagram;
    }
}

}  // namespace
}  // namespace quorbel::direct
