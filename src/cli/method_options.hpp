// The option table of the methods' own parameters: each option takes a value,
// which the command line reads as typed (and as a whole number, "%d" within
// 32 bits, when it is one) and hands by its letter to the block of the
// method that runs. A new parameter of a method adds its line here and its
// field in the method's folder.
#pragma once

#include <span>
#include <string>

#include "mayer/ball_point.hpp"
#include "mayer/method.hpp"
#include "mayer/tree_parameters.hpp"

namespace quorbel::cli {

struct method_option {
    char letter;
    std::string (*usage)();  // its line in the usage text
};

inline constexpr method_option method_option_table[] = {
    {'d',
     [] {
         return "\t-d dimension\tThe dimension of space for -m tree, 1 to " +
                std::to_string(mayer::max_tree_dimension) + " [default " +
                std::to_string(mayer::tree_parameters{}.dimension) + "].\n";
     }},
};

inline std::span<const method_option> method_options() {
    return method_option_table;
}

}  // namespace quorbel::cli
