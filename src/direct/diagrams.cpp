// Bond lists, bounds and volumes.
#include "direct/diagrams.hpp"

#include "direct/numeric.hpp"

namespace quorbel::direct {

namespace {

// The volume of the ball of radius 1, a hair below the double nearest 4π/3.
constexpr double K = 4.188790204786386;

}  // namespace

float get_bounds(std::int32_t P, std::int32_t nf, const std::uint16_t* list, std::int16_t* bounds) {
    set_bounds(P, nf, list, bounds);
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
    c.storage.assign(max_bonds * D, 0);
    c.nf.resize(D);
    c.bounds.resize(D * static_cast<std::size_t>(c.P));
    compile_diagrams(n, c.storage.data(), c.nf.data(), c.bounds.data());
    return c;
}

}  // namespace quorbel::direct
