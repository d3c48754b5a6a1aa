// Bond lists, bounds and volumes.
#include "diagrams.hpp"

#include "catalogue.hpp"
#include "numeric.hpp"

namespace quorbel {

namespace {

// The volume of the ball of radius 1, a hair below the double nearest 4π/3.
constexpr double K = 4.188790204786386;

// Appends the codes whose matrix entry is (want_f ? 1 : not 1): origin bonds
// first, then pair bonds row by row.
int append_bonds(std::int32_t n, const std::int8_t* m, std::uint16_t* list, int k, bool want_f) {
    for (std::int32_t c = 1; c < n; ++c) {
        if ((m[c] == 1) == want_f) list[k++] = static_cast<std::uint16_t>(c - 1);
    }
    for (std::int32_t r = 1; r < n - 1; ++r) {
        for (std::int32_t c = r + 1; c < n; ++c) {
            if ((m[r * n + c] == 1) == want_f) list[k++] = bond_code(r - 1, c - 1);
        }
    }
    return k;
}

void relax(std::uint16_t code, std::int16_t* bounds) {
    std::int16_t& lo = bounds[bond_lo(code)];
    std::int16_t& hi = bounds[bond_hi(code)];
    if (lo > hi + 1) {
        lo = static_cast<std::int16_t>(hi + 1);
    } else if (hi > lo + 1) {
        hi = static_cast<std::int16_t>(lo + 1);
    }
}

}  // namespace

std::int32_t compile_matrix(std::int32_t n, const std::int8_t* matrix, std::uint16_t* list) {
    const int nf = append_bonds(n, matrix, list, 0, true);
    append_bonds(n, matrix, list, nf, false);
    return nf;
}

float get_bounds(std::int32_t P, std::int32_t nf, const std::uint16_t* list, std::int16_t* bounds) {
    for (std::int32_t i = 0; i < P; ++i)
        bounds[i] = static_cast<std::int16_t>(P);
    // Two passes, not a fixed point: the catalogue's lists reach the f-bond
    // distances in the first, and the results depend on stopping after two.
    for (std::int32_t i = 0; i < nf; ++i) {
        if (is_origin_bond(list[i])) {
            bounds[bond_lo(list[i])] = 1;
        } else {
            relax(list[i], bounds);
        }
    }
    for (std::int32_t i = 0; i < nf; ++i) {
        if (!is_origin_bond(list[i])) relax(list[i], bounds);
    }
    return get_vol(static_cast<std::int16_t>(P), bounds);
}

float get_vol(std::int16_t P, const std::int16_t* bounds) {
    float v = 1.0f;
    for (std::int16_t i = 0; i < P; ++i) {
        const long double cube = int_pow(static_cast<float>(bounds[i]), 3);
        v = static_cast<float>(static_cast<long double>(v) * K * cube);
    }
    return v;
}

compiled_order compile_order(std::int16_t n) {
    compiled_order c;
    c.n = n;
    c.D = ndiagrams[n];
    c.P = static_cast<std::int16_t>(n - 1);
    const auto D = static_cast<std::size_t>(c.D);
    c.storage.assign(bond_storage * D, 0);
    c.lists.resize(D);
    c.nf.resize(D);
    c.bounds.resize(D * static_cast<std::size_t>(c.P));
    for (int i = 0; i < c.D; ++i) {
        const auto iu = static_cast<std::size_t>(i);
        std::uint16_t* list = c.storage.data() + bond_storage * i;
        c.lists[iu] = list;
        c.nf[iu] = static_cast<std::int16_t>(compile_matrix(n, matrices[n] + i * n * n, list));
        get_bounds(c.P, c.nf[iu], list, c.bounds.data() + i * c.P);
    }
    return c;
}

}  // namespace quorbel
