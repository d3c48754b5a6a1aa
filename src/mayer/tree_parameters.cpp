// The tree method's block, and what the shared code calls on it.
#include "mayer/tree_parameters.hpp"

#include <cstdio>
#include <stdexcept>

#include "mayer/method.hpp"
#include "run/bytes.hpp"

namespace quorbel::mayer {

namespace {

constexpr char dimension_option = 'd';

// The dimension a version-0 block holds, whatever its value; false for any
// other block.
bool stored_dimension(const run::parameter_block& block, std::int32_t& dimension) {
    if (block.version != 0) return false;
    run::byte_reader in(block.bytes);
    return in.get_i32(dimension) && in.at_end();
}

bool fill(const run::typed_options& typed, const run::parameter_block* saved,
          run::parameter_block& out, std::string& refusal) {
    tree_parameters defaults;
    if (saved != nullptr && !read_block(*saved, defaults)) defaults = tree_parameters{};
    tree_parameters p;
    if (!read_options(typed, defaults, p, refusal)) return false;
    out = block_of(p);
    return true;
}

void json(const run::parameter_block& block, nlohmann::ordered_json& doc) {
    doc["dimension"] = tree_parameters_of(block).dimension;
}

std::string compare(const run::parameter_block& saved, const run::parameter_block& asked) {
    std::int32_t dimension = 0;
    if (!stored_dimension(saved, dimension)) return "checkpoint is corrupt";
    if (dimension != tree_parameters_of(asked).dimension) {
        return "checkpoint is of another dimension";
    }
    return {};
}

}  // namespace

run::parameter_block block_of(const tree_parameters& p) {
    run::parameter_block block;
    run::put_i32(block.bytes, p.dimension);
    return block;
}

bool read_block(const run::parameter_block& block, tree_parameters& p) {
    std::int32_t dimension = 0;
    if (!stored_dimension(block, dimension) || dimension < 1 || dimension > max_tree_dimension) {
        return false;
    }
    p.dimension = dimension;
    return true;
}

tree_parameters tree_parameters_of(const run::parameter_block& block) {
    tree_parameters p;
    if (!read_block(block, p)) throw std::invalid_argument("not a block of the tree method");
    return p;
}

bool read_options(const run::typed_options& typed, const tree_parameters& defaults,
                  tree_parameters& p, std::string& refusal) {
    p = defaults;
    if (const run::typed_option* d = typed.last(dimension_option)) {
        if (!d->is_number || d->number < 1 || d->number > max_tree_dimension) {
            refusal = std::string("Cannot use dimension '") + d->text + "'.\n";
            return false;
        }
        p.dimension = d->number;
    }
    return true;
}

const run::method_parameters tree_block = {"d", fill, json, compare};

}  // namespace quorbel::mayer
