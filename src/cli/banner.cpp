#include "cli/banner.hpp"

#include <cstdio>

namespace quorbel::cli {

void print_banner(const method_entry* method, run::context& ctx) {
    if (!ctx.verbose) return;
    std::fprintf(ctx.out, "QUORBEL.- Computes virial coefficients for hard spheres potentials.\n%s",
                 (method != nullptr ? *method : default_method()).credit);
}

}  // namespace quorbel::cli
