#include "direct/direct_parameters.hpp"

#include "run/bytes.hpp"

namespace quorbel::direct {

namespace {

constexpr std::int32_t dimension = 3;

// The dimension a version-0 block holds, whatever its value; false for any
// other block.
bool stored_dimension(const run::parameter_block& block, std::int32_t& d) {
    if (block.version != 0) return false;
    run::byte_reader in(block.bytes);
    return in.get_i32(d) && in.at_end();
}

bool fill(const run::typed_options& typed, const run::parameter_block*, run::parameter_block& out,
          std::string& refusal) {
    if (const run::typed_option* d = typed.last('d'); d != nullptr) {
        if (!d->is_number || d->number != dimension) {
            refusal = std::string("Cannot use dimension '") + d->text +
                      "': the direct method works in 3 only.\n";
            return false;
        }
    }
    out = {};
    run::put_i32(out.bytes, dimension);
    return true;
}

void json(const run::parameter_block&, nlohmann::ordered_json& doc) {
    doc["dimension"] = dimension;
}

std::string compare(const run::parameter_block& saved, const run::parameter_block&) {
    std::int32_t d = 0;
    if (!stored_dimension(saved, d)) return "checkpoint is corrupt";
    if (d != dimension) return "checkpoint is of another dimension";
    return {};
}

}  // namespace

// The direct method reads -d only to refuse any dimension but 3.
const run::method_parameters direct_block = {"d", fill, json, compare};

}  // namespace quorbel::direct
