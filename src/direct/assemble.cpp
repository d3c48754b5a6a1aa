// Coefficient assembly. Each diagram's error is three standard errors of its
// hit fraction; the errors add linearly over the diagrams, a conservative
// bound. Every rounding to single precision sits where the stores are.
#include "direct/assemble.hpp"

#include <cmath>
#include <cstdlib>

#include "direct/catalogue.hpp"
#include "direct/numeric.hpp"

namespace quorbel::direct {

float signed_integral(float volume, std::int64_t hits, std::int16_t nf, std::int64_t shots) {
    const std::int64_t h = (nf % 2 != 0) ? hits : -hits;
    return static_cast<float>(static_cast<long double>(volume) * static_cast<long double>(h) /
                              static_cast<long double>(shots));
}

coefficient assemble(const compiled_order& c, const std::int64_t* hits, std::int64_t shots) {
    const int n = c.n;
    const std::int32_t* weights = sxa[n];
    const long double nfact = fact(n);
    coefficient r;
    for (int i = 0; i < c.D; ++i) {
        const float volume = get_vol(c.P, c.bounds_of(i));
        const float integral =
            signed_integral(volume, hits[i], c.nf[static_cast<std::size_t>(i)], shots);
        const long double V = volume;
        const long double I = integral;
        const float e = static_cast<float>(
            3.0L * std::sqrt(std::fabs((V - I) * I / static_cast<long double>(shots))));
        r.integrals.push_back(integral);
        r.errors.push_back(e);
        const std::int32_t k = weights[i] * (n - 1);
        r.value = static_cast<float>(I * k / nfact + r.value);
        r.error = static_cast<float>(
            static_cast<long double>(std::abs(weights[i])) * (n - 1) * e / nfact + r.error);
    }
    return r;
}

}  // namespace quorbel::direct
