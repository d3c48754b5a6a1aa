// The plain shot loop, bond by bond, as the direct method is defined: the
// reference that the compiled evaluators and the units on the runner must
// equal. Every tested bond draws its missing points through get_vectors from
// one generator, in the order in which the tests first need them.
#pragma once

#include <cstdint>
#include <vector>

#include "direct/diagrams.hpp"
#include "direct/geometry.hpp"
#include "direct/random.hpp"

namespace quorbel::direct::reference {

// Draws a vect of the unit ball by rejection: three outputs an attempt.
void spher_vector(vect& dest, lcg& g);

// Draws the points of a bond that are still missing in this shot: the
// low-nibble point first, then the high-nibble one (point 0 for an origin
// bond), marking each in the generated mask.
void get_vectors(std::uint32_t& mask, std::uint16_t code, vect* table, lcg& g);

// Whether the spheres of a bond overlap, the points scaled by their bounds
// in the diagram's row.
bool overlaps(std::uint16_t code, const vect* table, const std::int16_t* row);

// Whether diagram d holds for the points' vects: every f-bond overlaps and
// no e-bond does.
bool diagram_holds(const compiled_order& c, int d, const vect* points);

// The hit count of every diagram over `shots` shots drawn from g, which is
// left after the last draw. The memo of 256 rows, stamped by shot index,
// saves repeated tests; with memo false every bond is tested afresh.
std::vector<std::int64_t> count_hits(const compiled_order& c, std::int64_t shots, lcg& g,
                                     bool memo = true);

}  // namespace quorbel::direct::reference
