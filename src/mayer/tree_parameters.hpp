// The tree method's own parameters and their block: what the command line
// sets (-d), the checkpoint keeps, the JSON header writes and a resumed run
// must agree on. A new parameter of the method is a field here, its line in
// the block's layout (a new block version, the older still read), its JSON
// field, its comparison, and its option in the command line's table.
#pragma once

#include <string>

#include "run/method_parameters.hpp"

namespace quorbel::mayer {

struct tree_parameters {
    int dimension = 3;  // of space, 1 to max_tree_dimension
};

// Block version 0: the dimension as an i32.
run::parameter_block block_of(const tree_parameters& p);

// The parameters a block holds; false for a block the method never writes
// (another layout, or a dimension outside 1 to max_tree_dimension).
bool read_block(const run::parameter_block& block, tree_parameters& p);

// The parameters of a block that fill_tree made; throws
// std::invalid_argument for any other.
tree_parameters tree_parameters_of(const run::parameter_block& block);

// The parameters the options ask for, those not typed as in `defaults`;
// false with the message lines when a value is refused.
bool read_options(const run::typed_options& typed, const tree_parameters& defaults,
                  tree_parameters& p, std::string& refusal);

// The method's interface to its block.
extern const run::method_parameters tree_block;

}  // namespace quorbel::mayer
