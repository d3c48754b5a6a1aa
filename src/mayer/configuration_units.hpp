// The Mayer-sampling method as work units: unit k is configurations
// k·U … k·U + U − 1, each drawn from its own index, so a unit needs nothing
// from the units before it but their number.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "mayer/method.hpp"
#include "mayer/tally.hpp"
#include "run/estimate.hpp"
#include "run/runner.hpp"

namespace quorbel::mayer {

// Configurations a unit evaluates: a few milliseconds at order 6, a second
// at order 12.
inline constexpr std::uint64_t configurations_per_unit = 1024;
// A unit holds whole groups of configurations, so no group spans two units.
static_assert(configurations_per_unit % most_arrangements == 0);

class configuration_units {
  public:
    struct carry {
        std::uint64_t units = 0;
    };
    using tally = mayer::tally;
    using workspace = mayer::workspace;

    configuration_units(const sampler& s, std::int64_t configurations)
        : sampler_(s), configurations_(configurations) {
        if (s.config().order >= shared_from && s.wide_path() == nullptr)
            shared_ = std::make_unique<shared_facts>();
    }

    workspace make_workspace() const {
        workspace w;
        w.shared = shared_.get();
        return w;
    }
    // The table the threads share (null below shared_from points).
    const shared_facts* shared() const { return shared_.get(); }
    carry draw(workspace&, std::uint64_t) const { return {1}; }
    carry combine(const carry& a, const carry& b) const { return {a.units + b.units}; }
    bool evaluate(workspace& w, std::uint64_t k, const carry& before, const carry& through,
                  tally& t, const run::unit_stop& stop) const;
    std::int64_t samples_through(const carry& c) const;
    std::int64_t samples() const { return configurations_; }

    void save(const run::position<configuration_units>& p, std::vector<std::uint8_t>& out) const;
    bool load(const std::uint8_t* at, const std::uint8_t* end,
              run::position<configuration_units>& p) const;
    // A carry or a tally alone as bytes, and back, advancing `at`: a share of
    // a run travels between the ranks of a job as these.
    void save_carry(const carry& c, std::vector<std::uint8_t>& out) const;
    bool load_carry(const std::uint8_t*& at, const std::uint8_t* end, carry& c) const;
    void save_tally(const tally& t, std::vector<std::uint8_t>& out) const {
        t.save(out, sampler_.config().order, sampler_.config().dimension);
    }
    bool load_tally(const std::uint8_t*& at, const std::uint8_t* end, tally& t) const {
        return tally::load(at, end, t, sampler_.config().order, sampler_.config().dimension);
    }
    // Three standard errors over the value: the printed bar, relative.
    double relative_error(const run::position<configuration_units>& p) const;
    // B_n / b2^(n−1) so far and its standard error.
    run::running_estimate estimate(const run::position<configuration_units>& p) const;

  private:
    const sampler& sampler_;
    std::int64_t configurations_;
    std::unique_ptr<shared_facts> shared_;
};

}  // namespace quorbel::mayer
