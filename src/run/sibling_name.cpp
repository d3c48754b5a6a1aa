/*
 * Leaves a short name alone and gives a longer one a 17-byte ending, so a name that is cut needs
 * `longest` to be 17 or more.
 */
#include "run/sibling_name.hpp"

#include <cstdint>
#include <cstdio>

namespace quorbel::run {

std::string sibling_name(const std::string& name, std::size_t longest) {
    if (name.size() <= longest) return name;
    std::uint64_t hash = 0xcbf29ce484222325;
    // The cast keeps a byte above 127 from sign-extending into the upper bits.
    for (const char c : name)
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    // The start, a '~' and sixteen hexadecimal digits.
    std::string cut = name.substr(0, longest - 17);
    cut += '~';
    cut += hex;
    return cut;
}

}  // namespace quorbel::run
