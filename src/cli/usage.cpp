/*
 * Builds the program's own texts as strings and prints nothing. The help contains the whole usage
 * text, whose option lines come from the option table, so a new entry there appears in both.
 */
#include "cli/usage.hpp"

#include "cli/option_table.hpp"
#include "direct/catalogue.hpp"
#include "direct/direct_method.hpp"

namespace quorbel::cli {

std::string usage_text() {
    std::string text =
        "\nUse: quorbel [OPTIONS]... i\n"
        "Computes th i-th virial coefficient by using the Ree & Hoover (1964) method\n"
        "where i < 7.\n";
    for (const option_entry& o : option_table())
        text += usage_line(o);
    return text + "\t--help\t\tPrints this text; --version prints the version.\n\n";
}

std::string help_text() {
    // The limits come from the direct method's constants, so this sentence follows the catalogue.
    return usage_text() + "Without -m tree the order i is " + std::to_string(direct::min_order) +
           " to " + std::to_string(direct::max_order) +
           ", in three dimensions. The manual page\n"
           "(man quorbel) tells every option, message and exit status.\n";
}

std::string version_text() {
    return std::string("quorbel ") + QUORBEL_VERSION + "\n";
}

}  // namespace quorbel::cli
