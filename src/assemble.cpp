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
    const std::int16_t D = ndiagrams[n];
    const std::int16_t P = static_cast<std::int16_t>(n - 1);
    std::vector<float> integrals(static_cast<std::size_t>(D));
    std::vector<std::uint16_t> storage(static_cast<std::size_t>(bond_storage * D));
    std::vector<const std::uint16_t*> lists(static_cast<std::size_t>(D));
    std::vector<std::int16_t> nf(static_cast<std::size_t>(D));
    std::vector<std::int16_t> bounds(static_cast<std::size_t>(D * P));
    for (int i = 0; i < D; ++i) {
        const auto iu = static_cast<std::size_t>(i);
        std::uint16_t* list = storage.data() + bond_storage * i;
        lists[iu] = list;
        nf[iu] = static_cast<std::int16_t>(compile_matrix(n, matrices[n] + i * n * n, list));
        get_bounds(P, nf[iu], list, bounds.data() + i * P);
    }

    using clock = std::chrono::steady_clock;
    const clock::time_point t0 = clock::now();
    if (!multi_integrate(D, integrals.data(), shots, P, lists.data(), nf.data(), bounds.data(),
                         opt)) {
        return 0.0f;
    }
    if (vflag != 0) {
        const clock::time_point t1 = clock::now();
        std::fprintf(opt.out, "\nDone in %fs\n", seconds_since(t0, t1));
    }
    const clock::time_point t2 = clock::now();

    const std::int32_t* c = sxa[n];
    const long double nfact = fact(n);
    float sum = 0.0f;
    *err = 0.0f;
    for (int i = 0; i < D; ++i) {
        const long double V = get_vol(P, bounds.data() + i * P);
        const long double I = integrals[static_cast<std::size_t>(i)];
        const float e = static_cast<float>(
            3.0L * std::sqrt(std::fabs((V - I) * I / static_cast<long double>(shots))));
        if (vflag != 0) {
            std::fprintf(opt.out, "I[%d]%d=%f +- %f\n", n, i, static_cast<double>(I),
                         static_cast<double>(e));
        }
        const std::int32_t k = c[i] * (n - 1);
        sum = static_cast<float>(I * k / nfact + sum);
        *err = static_cast<float>(static_cast<long double>(std::abs(c[i])) * (n - 1) * e / nfact +
                                  *err);
    }
    if (vflag != 0) std::fprintf(opt.out, "Total time: %fs\n", seconds_since(t0, t2));
    return sum;
}

}  // namespace quorbel
