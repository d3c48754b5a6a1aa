#include "cli/refusal.hpp"

#include <cstdio>

#include "cli/usage.hpp"

namespace quorbel::cli {

refusal refusal_of(const std::string& lines, int status, int error_number) {
    const std::size_t nl = lines.find('\n');
    refusal r;
    r.message = lines.substr(0, nl);
    if (nl != std::string::npos) r.hints = lines.substr(nl + 1);
    r.status = status;
    r.error_number = error_number;
    return r;
}

void print_refusal(const refusal& r, run::context& ctx) {
    if (r.usage) std::fputs(usage_text().c_str(), ctx.out);
    std::fputs((r.message + "\n").c_str(), ctx.err);
    std::fputs(r.hints.c_str(), ctx.err);
}

}  // namespace quorbel::cli
