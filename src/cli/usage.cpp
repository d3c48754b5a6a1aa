#include "cli/usage.hpp"

#include "cli/method_options.hpp"
#include "direct/catalogue.hpp"
#include "direct/direct_method.hpp"
#include "mayer/method.hpp"
#include "mayer/overlap_graph.hpp"

namespace quorbel::cli {

namespace {

// The lines every run of the direct method has always shown, first and as they were.
constexpr const char* usage_head =
    "\nUse: quorbel [OPTIONS]... i\n"
    "Computes th i-th virial coefficient by using the Ree & Hoover (1964) method\n"
    "where i < 7.\n"
    "\t-N shots\tSets the number of shots for each integral [default 1000000].\n"
    "\t-s seed\t\tChoose a random seed to have predictable results\n"
    "\t-c\t\tSilent mode.\n"
    "\t-v\t\tVerbose mode [the default]; the later of -c and -v wins.\n"
    "\t-j threads\tRuns the shots on that many threads [default: all processors].\n";
constexpr const char* usage_tail =
    "\t-o file\t\tSaves the state of the run in that file, to resume it with -r.\n"
    "\t-r file\t\tResumes the run saved in that file and goes on saving there.\n"
    "\t-p file\t\tPrints what the run saved in that file holds, computing nothing.\n"
    "\t-e error\tStops once the error relative to the result is at most that.\n"
    "\t-J file\t\tWrites the result as JSON to that file (- for standard output).\n"
    "\t--help\t\tPrints this text; --version prints the version.\n\n";

std::string tree_orders() {
    return std::to_string(mayer::min_order) + " to " + std::to_string(mayer::max_tree_order);
}

}  // namespace

std::string usage_text() {
    std::string text = usage_head;
    text += "\t-m method\tdirect [the default], or tree: Mayer sampling, orders " + tree_orders() +
            ".\n";
    for (const method_option& o : method_options())
        text += o.usage();
    text += "\t-T table\tA table of -m tree runs, orders[:dimensions]: -T 2-10, -T 6:2-8.\n";
    return text + usage_tail;
}

std::string help_text() {
    return usage_text() + "Without -m tree the order i is " + std::to_string(direct::min_order) +
           " to " + std::to_string(direct::max_order) +
           ", in three dimensions. The manual page\n"
           "(man quorbel) tells every option, message and exit status.\n";
}

std::string version_text() {
    return std::string("quorbel ") + QUORBEL_VERSION + "\n";
}

}  // namespace quorbel::cli
