// The program's options, each declared once: its letter, its value, the
// methods it belongs to, its line in the usage text, how the command line
// reads it into the run asked for, and the check that refuses that value.
// The parser's letters, the usage text, the refusal of an option with a
// method it does not belong to and the refusals of bad values all come from
// this table, in its order (the usage text's).
#pragma once

#include <optional>
#include <span>
#include <string>

#include "cli/refusal.hpp"
#include "cli/run_limits.hpp"

namespace quorbel::cli {

struct command_line;
struct run_request;

struct option_entry {
    char letter = 0;
    const char* value = nullptr;    // the value's name in the usage text; null: it takes none
    const char* methods = nullptr;  // the names of the methods it belongs to; null: every method
    // Its line in the usage text, after the option: fixed, or made from the
    // methods' limits when help is null.
    const char* help = nullptr;
    std::string (*made_help)() = nullptr;
    bool number = false;     // its value is a number: one not read whole is warned of
    bool parameter = false;  // a method's own parameter, handed to the method's block to check
    // Reads the value typed (null for an option that takes none) into s.
    void (*read)(command_line& s, const run_limits& limits, char letter,
                 const char* value) = nullptr;
    // The refusal of the value that a run asks for; null: no value to check.
    std::optional<refusal> (*refuse)(const run_request& q, const run_limits& limits) = nullptr;
};

std::span<const option_entry> option_table();

// The entry of that letter, or null.
const option_entry* find_option(char letter);

// The letters as the option parser reads them: each followed by ':' when it
// takes a value.
std::string option_letters();

// The option's line in the usage text.
std::string usage_line(const option_entry& o);

// Whether the option belongs to the method of that name.
bool belongs_to(const option_entry& o, const char* method);

// The letters of the parameters that belong to the method of that name:
// those its block reads.
std::string parameter_letters(const char* method);

}  // namespace quorbel::cli
