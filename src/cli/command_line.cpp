// The options, left to right, each read as its entry in the option table
// says. The messages of the parser, two of them in Spanish, are pinned byte
// for byte by the command-line table of tests/end_to_end/cli_test.cpp.
#include "cli/command_line.hpp"

#include <cstdint>
#include <string>

#include "cli/option_table.hpp"
#include "cli/options.hpp"
#include "cli/warnings.hpp"

namespace quorbel::cli {

run::typed_option typed_option_of(char letter, const char* text) {
    run::typed_option o;
    o.letter = letter;
    o.text = text;
    std::int64_t v = 0;
    if (read_number(text, INT32_MIN, INT32_MAX, v) == number_read::in_range) {
        o.is_number = true;
        o.number = static_cast<std::int32_t>(v);
    }
    return o;
}

asked_number order_of(const char* text) {
    std::int64_t v = 0;
    if (read_number(text, INT64_MIN, INT64_MAX, v) == number_read::in_range) return {v, text, true};
    return {0, text, false};
}

run_request request_of(const command_line& s) {
    return s.asked;
}

command_line parse_command_line(int argc, char* const* argv, const run_limits& limits,
                                std::FILE* err) {
    const char* name = invocation_name(argc > 0 ? argv[0] : nullptr);
    command_line s;
    static const std::string letters = option_letters();
    option_parser p;
    for (int c; (c = next_option(p, argc, argv, letters.c_str(), name, err)) != -1;) {
        if (c != '?') {
            const option_entry& o = *find_option(static_cast<char>(c));
            if (o.number) {
                const char label[] = {'-', o.letter, '\0'};
                if (std::string w = number_warning(label, p.optarg); !w.empty()) {
                    s.warnings.push_back(w);
                }
            }
            o.read(s, limits, o.letter, p.optarg);
        } else if (const auto byte = static_cast<unsigned char>(p.optopt);
                   byte >= 0x20 && byte <= 0x7E) {
            std::fprintf(err, "Opcion '-%c' desconocida.\n", p.optopt);
        } else {
            std::fprintf(err, "Caracter desconocido '\\x%x'.\n", static_cast<unsigned>(p.optopt));
        }
    }
    s.optind = p.optind;
    s.dashes = p.dashes;
    return s;
}

}  // namespace quorbel::cli
