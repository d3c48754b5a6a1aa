// Coefficient assembly. Each diagram's error is three standard errors of its
// hit fraction; the errors add linearly over the diagrams, a conservative
// bound. Every rounding to single precision sits where the stores are.
#include "assemble.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "catalogue.hpp"
#include "diagrams.hpp"
#include "numeric.hpp"
#include "verbosity.hpp"

namespace quorbel {

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0,
                     std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(t - t0).count();
}

}  // namespace

float multi_Bn(std::int16_t n, std::int64_t shots, float* err, const engine_options& opt) {
    const compiled_order c = compile_order(n);
    const std::int16_t D = c.D;
    const std::int16_t P = c.P;
    std::vector<float> integrals(static_cast<std::size_t>(D));

    using clock = std::chrono::steady_clock;
    const clock::time_point t0 = clock::now();
    if (!multi_integrate(D, integrals.data(), shots, P, c.lists.data(), c.nf.data(),
                         c.bounds.data(), opt)) {
        return 0.0f;
    }
    if (vflag != 0) {
        const clock::time_point t1 = clock::now();
        std::fprintf(opt.out, "\nDone in %fs\n", seconds_since(t0, t1));
    }
    const clock::time_point t2 = clock::now();

    const std::int32_t* coefficient = sxa[n];
    const long double nfact = fact(n);
    float sum = 0.0f;
    *err = 0.0f;
    for (int i = 0; i < D; ++i) {
        const long double V = get_vol(P, c.bounds.data() + i * P);
        const long double I = integrals[static_cast<std::size_t>(i)];
        const float e = static_cast<float>(
            3.0L * std::sqrt(std::fabs((V - I) * I / static_cast<long double>(shots))));
        if (vflag != 0) {
            std::fprintf(opt.out, "I[%d]%d=%f +- %f\n", n, i, static_cast<double>(I),
                         static_cast<double>(e));
        }
        const std::int32_t k = coefficient[i] * (n - 1);
        sum = static_cast<float>(I * k / nfact + sum);
        *err = static_cast<float>(
            static_cast<long double>(std::abs(coefficient[i])) * (n - 1) * e / nfact + *err);
    }
    if (vflag != 0) std::fprintf(opt.out, "Total time: %fs\n", seconds_since(t0, t2));
    return sum;
}

}  // namespace quorbel
