// The wide mixture's constants, one configuration's value, and the tallies.
#include "mayer/estimate/wide_sampler.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "mayer/graphs/exact_sum.hpp"
#include "mayer/graphs/spanning_thetas.hpp"
#include "mayer/graphs/wide_overlaps.hpp"
#include "mayer/integrals/plain_math.hpp"
#include "mayer/integrals/ring_ratios.hpp"
#include "mayer/sampling/tree_points.hpp"

namespace quorbel::mayer {

// Estimates by importance sampling: each configuration is drawn from a mixture of trees, thetas
// and rings, and its overlap graph's signed sum S is divided by the density q of the whole
// mixture. The constructor fixes q's coefficients and the tally's scale. After that, evaluate
// calls sample for each index, sample picks a component and places the points, and value_of turns
// them into an outcome for evaluate to tally. Sampling leaves the sampler unchanged and writes to
// the caller's scratch and tally.
bool wide_draws_thetas(int order, int dimension) {
    return order >= 5 && dimension >= wide_thetas_from && dimension < wide_weighs_all_from;
}

// For r = 1.5 the part is 0.6 and the share 0.27; for r = 0.01 the product is about 0.0045, so the
// floor of 0.02 holds. The ceiling of 0.4 takes over from r = 8.
double wide_theta_share_for(double log_ratio) {
    const double part = 1.0 / (1.0 + plain_exp(-log_ratio));  // r / (1 + r)
    return std::clamp(0.45 * part, 0.02, 0.4);
}

wide_sampler::wide_sampler(int n, int d, std::uint32_t seed, double tree_share, bool thetas)
    : n_(n), d_(d), seed_(seed), tree_share_(tree_share) {
    if (n < 2 || n > max_wide_order || d < 1 || d > max_wide_dimension)
        throw std::invalid_argument(
            "the order and the dimension must be between 2 and 128, 1 and 128");
    // Written as a negated comparison so that a NaN share is refused too.
    if (!(tree_share > 0.0) || tree_share > 1.0)
        throw std::invalid_argument("the mixture needs a share of trees");
    // With trees below 0.5 and thetas at most 0.4, rings keep more than 0.1.
    if (thetas && (n < 5 || !(tree_share < 0.5)))
        throw std::invalid_argument("thetas need five points and a share of rings");
    if (n < 3) tree_share_ = 1.0;
    // n^(n-2) / n! as the product of n / i, which stays below 1e56 at 128
    // points where each factor alone leaves a double.
    double trees_over_factorial = 1.0;
    for (int i = 1; i <= n; ++i)
        trees_over_factorial = trees_over_factorial * n / i;
    // At four points the product is 256/24, and dividing by 16 leaves 4^2 / 4! = 2/3.
    trees_over_factorial /= static_cast<double>(n) * n;
    // The value's prefactor (n-1) 2^(n-1) / n! is folded into this and the other terms, so
    // value_of only has to divide S by q.
    tree_term_ =
        tree_share_ / (std::ldexp(static_cast<double>(n - 1), n - 1) * trees_over_factorial);
    double bare = 1.0 / tree_term_;  // a single bond's value, in size
    if (tree_share_ < 1.0) {
        const double rho = ring_integral_ratio(n, d);
        // Must come before the thetas, which borrow this sampler's bridge here and again at every
        // draw.
        rings_.emplace_back(n, d);
        if (thetas) {
            // The thetas' share follows their part of the two integrals, r =
            // (n!/2) Σ Z/sym over ((n-1)!/2) R_n / V^(n-1) = n Σ Z/sym / rho.
            thetas_ = theta_sampler(n, rings_.front().bridge());
            const double log_ratio =
                plain_log(static_cast<double>(n)) + thetas_.log_weight() - plain_log(rho);
            theta_share_ = wide_theta_share_for(log_ratio);
            theta_term_ =
                std::ldexp(theta_share_ * plain_exp(-thetas_.log_weight() -
                                                    plain_log(static_cast<double>(n - 1))),
                           -(n - 2));
            // A term that underflowed to zero would make value_of skip the thetas although sample
            // still draws them, and q would no longer be the density sampled.
            if (!(theta_term_ > 0.0) || !std::isfinite(theta_term_))
                throw std::invalid_argument("the thetas' integral leaves a double");
        }
        // ring_share() reads theta_share_, so this has to follow the thetas' block.
        ring_term_ = ring_share() * n / (std::ldexp(static_cast<double>(n - 1), n - 2) * rho);
        // A bare ring has n spanning trees, one Hamiltonian cycle and no spanning theta.
        bare = 1.0 / (tree_term_ * n + ring_term_);  // a bare ring's
    }
    // Only the exponent is kept: a bare ring's value is tallied with a size in [0.5, 1).
    std::frexp(bare, &scale_);
}

namespace {

graphs::sum_choice wide_choice() {
    graphs::sum_choice c;
    c.enumerate_most = wide_enumerate_most;
    return c;
}

const graphs::sum_choice choice = wide_choice();

// A count that its budget or a stop ended: left out, or stopped.
wide_outcome unfinished(wide_outcome o, const run::unit_stop* stop) {
    o.stopped = stop != nullptr && stop->requested();
    o.left_out = !o.stopped;
    return o;
}

}  // namespace

template <class M>
wide_outcome wide_sampler::value_of(const double* x, wide_scratch& w,
                                    const run::unit_stop* stop) const {
    wide_outcome o;
    const graphs::wide_graph<M> g = graphs::wide_overlaps<M>(n_, d_, x);
    if (!graphs::biconnected(g)) return o;
    o.biconnected = true;
    const graphs::exact_sum_result sum = graphs::exact_sum(g, w.sum, stop, choice);
    if (sum.status == graphs::sum_status::stopped) {
        o.stopped = true;
        return o;
    }
    if (sum.status == graphs::sum_status::beyond) {
        o.left_out = true;
        return o;
    }
    // A zero sum gives a zero value whatever q is, so the costly counts below are skipped.
    if (sum.value == 0) return o;
    o.nonzero = true;
    o.s = sum.value;
    // q adds up every component's density for this graph, not just that of the component that drew
    // it. A count cut short would make q too small and the value too large, hence the early
    // returns.
    double q = tree_term_ * graphs::spanning_tree_count(g, w.trees);
    if (ring_term_ > 0.0) {
        const graphs::cycle_count hc = graphs::hamiltonian_cycle_count(g, cycle_budget, stop);
        if (!hc.complete) return unfinished(o, stop);
        q += ring_term_ * hc.cycles;
    }
    if (theta_term_ > 0.0) {
        const graphs::theta_count th = graphs::spanning_theta_count(g, cycle_budget, stop);
        if (!th.complete) return unfinished(o, stop);
        q += theta_term_ * th.thetas;
    }
    if (!(q > 0.0) || !std::isfinite(q)) {
        o.left_out = true;
        return o;
    }
    o.value = -static_cast<double>(sum.value) / q;
    return o;
}

wide_outcome wide_sampler::sample(std::uint64_t i, wide_scratch& w,
                                  const run::unit_stop* stop) const {
    w.points.resize(static_cast<std::size_t>(n_) * static_cast<std::size_t>(d_));
    sample_stream r(seed_, i);
    // Without rings, pick is 0 and falls to the trees. With shares 0.1 and 0.27, a pick of 0.05
    // draws a tree, 0.3 a theta and 0.5 a ring.
    const double pick = rings_.empty() ? 0.0 : r.uniform();
    if (pick < tree_share_) {
        tree_points(r, n_, d_, w.points.data());
    } else if (pick < tree_share_ + theta_share_) {
        thetas_.draw(r, rings_.front().bridge(), w.points.data(), w.thetas);
    } else {
        rings_.front().draw(r, w.points.data());
    }
    return n_ <= graphs::width<graphs::set64> ? value_of<graphs::set64>(w.points.data(), w, stop)
                                              : value_of<graphs::set128>(w.points.data(), w, stop);
}

bool wide_sampler::evaluate(std::uint64_t first, std::uint64_t count, tally& t, wide_scratch& w,
                            const run::unit_stop* stop) const {
    for (std::uint64_t i = first; i < first + count; ++i) {
        if (stop != nullptr && stop->requested()) return false;
        const wide_outcome o = sample(i, w, stop);
        // Returns before counting, so t holds just the configurations finished before the stop.
        if (o.stopped) return false;
        // Counted before any test, so configurations of value zero still weigh in the mean.
        ++t.configurations;
        if (!o.biconnected) continue;
        ++t.biconnected;
        // Tested before nonzero, which may already be set when a cycle or theta count gave out.
        if (o.left_out) {
            ++t.clipped;
            continue;
        }
        if (!o.nonzero) continue;
        ++t.nonzero;
        std::int64_t units = 0;
        bool clipped = false;
        to_fixed_point(std::ldexp(o.value, -scale_), units, clipped);
        if (clipped) ++t.clipped;
        t.add(units);
    }
    return true;
}

}  // namespace quorbel::mayer
