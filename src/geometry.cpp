// Drawing unit-ball vects and the points of a bond.
#include "geometry.hpp"

namespace quorbel {

void spher_vector(vect& dest, lcg& g) {
    do {
        dest.x = lcg_next(g) - draw_offset;
        dest.y = lcg_next(g) - draw_offset;
        dest.z = lcg_next(g) - draw_offset;
    } while (!in_unit_ball(modulus2(dest)));
}

void spher_vector(vect& dest) {
    spher_vector(dest, process_generator());
}

void get_vectors(std::uint32_t& mask, std::uint16_t code, vect* table, lcg& g) {
    const unsigned lo = code & 0x0Fu;
    const unsigned hi = static_cast<unsigned>(code >> 4);
    if ((mask & (1u << lo)) == 0) {
        spher_vector(table[lo], g);
        mask |= 1u << lo;
    }
    // An origin bond has hi = 0, so it also draws moving point 0 when missing.
    if ((mask & (1u << hi)) == 0) {
        spher_vector(table[hi], g);
        mask |= 1u << hi;
    }
}

void get_vectors(std::uint32_t& mask, std::uint16_t code, vect* table) {
    get_vectors(mask, code, table, process_generator());
}

}  // namespace quorbel
