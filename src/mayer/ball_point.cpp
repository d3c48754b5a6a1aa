// Rejection for small dimensions; circles and simplex spacings beyond.
#include "mayer/ball_point.hpp"

#include <array>
#include <cmath>
#include <cstdint>

namespace quorbel::mayer {

namespace {

// Up to three coordinates from one 64-bit output, 21 bits each, at the
// midpoints of a grid of 2^-20 on (-1, 1): the grid is symmetric about 0
// and far finer than the overlaps resolve (its bias on an integral is of
// order 2^-20 relative, below any error a run reaches), and one output an
// attempt makes the point several times cheaper than one word a coordinate.
void cube_rejection(sample_stream& r, int d, double* x) {
    constexpr std::uint64_t field = (std::uint64_t{1} << 21) - 1;
    for (;;) {
        std::uint64_t bits = r.next64();
        double r2 = 0.0;
        for (int i = 0; i < d; ++i) {
            x[i] = static_cast<double>(bits & field) * 0x1p-20 + (0x1p-21 - 1.0);
            bits >>= 21;
            r2 += x[i] * x[i];
        }
        if (r2 < 1.0) return;
    }
}

// A point (a, b) of the disc, q = a^2 + b^2: its direction is uniform on
// the circle.
double disc_point(sample_stream& r, double& a, double& b) {
    double q = 0.0;
    while (!disc_point_attempt(r.next64(), a, b, q)) {
    }
    return q;
}

// Even d = 2k, k >= 1, the point scaled by sqrt(h2): circle i has radius
// sqrt(w_i h2), and its point is the disc point (a, b) times
// sqrt(w_i h2 / q), one root and one division a circle.
// The k cuts are uniforms on the grid of 2^-32, two to an output: the
// squared radii need no finer grid than the positions.
void even_ball(sample_stream& r, int d, double* x, double h2) {
    const int k = d / 2;
    double cut[max_dimension / 2 + 1];
    std::uint64_t bits = 0;
    for (int i = 0; i < k; ++i) {
        bits = i % 2 == 0 ? r.next64() : bits >> 32;
        const double u = static_cast<double>(bits & 0xFFFFFFFFu) * 0x1p-32;
        int j = i;
        for (; j > 0 && cut[j - 1] > u; --j)
            cut[j] = cut[j - 1];
        cut[j] = u;
    }
    double lo = 0.0;
    for (int i = 0; i < k; ++i) {
        const double w = cut[i] - lo;
        lo = cut[i];
        double a = 0.0;
        double b = 0.0;
        const double q = disc_point(r, a, b);
        const double t = std::sqrt(w * h2 / q);
        x[2 * i] = a * t;
        x[2 * i + 1] = b * t;
    }
}

// The cells of side 1/8 of the positive octant, (i, j, k) packed as
// i | j << 3 | k << 6, that hold a grid point inside the unit ball: those
// whose corner nearest the origin lies inside, i^2 + j^2 + k^2 < 64 (a grid
// point lies strictly beyond its cell's corner, so every other cell is
// outside). There are 341, and 1023 = 3 * 341: slot s of 1..1023 is cell
// (s - 1) / 3, and slot 0 alone is no cell.
constexpr std::uint16_t no_cell = 0xFFFF;

constexpr std::array<std::uint16_t, 1024> octant_slots() {
    std::array<std::uint16_t, 1024> slots{};
    slots[0] = no_cell;
    std::size_t at = 1;
    for (int k = 0; k < 8; ++k)
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i)
                if (i * i + j * j + k * k < 64)
                    for (int copy = 0; copy < 3; ++copy)
                        slots[at++] = static_cast<std::uint16_t>(i | j << 3 | k << 6);
    return slots;
}

constexpr int octant_cells() {
    int cells = 0;
    for (int k = 0; k < 8; ++k)
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i)
                if (i * i + j * j + k * k < 64) ++cells;
    return cells;
}
static_assert(3 * octant_cells() == 1023, "341 cells fill the slots 1..1023");

constexpr std::array<std::uint16_t, 1024> slots_3 = octant_slots();

// The coordinate of cell c (0..7) with 17 fine bits f and a sign bit: the
// midpoint 2m + 1 in units of 2^-21 of the grid's cell m = c * 2^17 + f.
double coordinate_3(unsigned cell, std::uint64_t fine, std::uint64_t sign) {
    const auto m = static_cast<std::int32_t>((cell << 17) | static_cast<unsigned>(fine));
    const std::int32_t odd = 2 * m + 1;
    const auto negative = static_cast<std::int32_t>(sign);
    return static_cast<double>((odd ^ -negative) + negative) * 0x1p-21;
}

// The cells of side 1/64 of the positive quadrant, (i, j) packed as
// i | j << 6, that hold a grid point inside the unit disc: i^2 + j^2 < 4096,
// by the argument of the octant's cells. There are 3276; a cell is chosen
// by Lemire's multiply-and-reject on 32 bits.
constexpr std::uint32_t disc_cells = 3276;

constexpr std::array<std::uint16_t, disc_cells> quadrant_cells() {
    std::array<std::uint16_t, disc_cells> cells{};
    std::size_t at = 0;
    for (int j = 0; j < 64; ++j)
        for (int i = 0; i < 64; ++i)
            if (i * i + j * j < 4096) cells[at++] = static_cast<std::uint16_t>(i | j << 6);
    return cells;
}

constexpr std::array<std::uint16_t, disc_cells> cells_2 = quadrant_cells();
// The last cell of the top row, j = 63: i^2 < 4096 - 3969 up to i = 11.
static_assert(cells_2[disc_cells - 1] == (11 | 63 << 6), "3276 cells of the quadrant");

// The coordinate of cell c (0..63) with 14 fine bits f and a sign bit, as
// for the octant: the grid's cell m = c * 2^14 + f.
double coordinate_2(unsigned cell, std::uint64_t fine, std::uint64_t sign) {
    const auto m = static_cast<std::int32_t>((cell << 14) | static_cast<unsigned>(fine));
    const std::int32_t odd = 2 * m + 1;
    const auto negative = static_cast<std::int32_t>(sign);
    return static_cast<double>((odd ^ -negative) + negative) * 0x1p-21;
}

}  // namespace

bool ball_point_2_attempt(std::uint64_t word, double* x) {
    constexpr std::uint32_t threshold = (0u - disc_cells) % disc_cells;  // 2^32 mod cells
    constexpr std::uint64_t fine = (std::uint64_t{1} << 14) - 1;
    const std::uint64_t product = (word & 0xFFFFFFFFu) * disc_cells;
    const unsigned cell = cells_2[product >> 32];
    const double a = coordinate_2(cell & 63u, (word >> 34) & fine, (word >> 32) & 1u);
    const double b = coordinate_2(cell >> 6, (word >> 48) & fine, (word >> 33) & 1u);
    x[0] = a;
    x[1] = b;
    return static_cast<std::uint32_t>(product) >= threshold && a * a + b * b < 1.0;
}

bool disc_point_attempt(std::uint64_t word, double& a, double& b, double& q) {
    constexpr std::uint32_t threshold = 65536u % disc_cells;  // 16
    constexpr std::uint64_t fine = (std::uint64_t{1} << 23) - 1;
    const std::uint32_t product = static_cast<std::uint32_t>(word & 0xFFFFu) * disc_cells;
    const unsigned cell = cells_2[product >> 16];
    const auto along = [&](unsigned c, std::uint64_t f, std::uint64_t sign) {
        const std::int64_t odd = 2 * static_cast<std::int64_t>(std::uint64_t{c} << 23 | f) + 1;
        const auto negative = static_cast<std::int64_t>(sign);
        return static_cast<double>((odd ^ -negative) + negative) * 0x1p-30;
    };
    a = along(cell & 63u, (word >> 18) & fine, (word >> 16) & 1u);
    b = along(cell >> 6, word >> 41, (word >> 17) & 1u);
    q = a * a + b * b;
    return (product & 0xFFFFu) >= threshold && q < 1.0;
}

bool ball_point_3_attempt(std::uint64_t word, double* x) {
    constexpr std::uint64_t fine = (std::uint64_t{1} << 17) - 1;
    const unsigned cell = slots_3[word & 1023u];
    const double a = coordinate_3(cell & 7u, (word >> 13) & fine, (word >> 10) & 1u);
    const double b = coordinate_3((cell >> 3) & 7u, (word >> 30) & fine, (word >> 11) & 1u);
    const double c = coordinate_3((cell >> 6) & 7u, word >> 47, (word >> 12) & 1u);
    x[0] = a;
    x[1] = b;
    x[2] = c;
    return cell != no_cell && a * a + b * b + c * c < 1.0;
}

namespace {

// The cells of side 1/64 of the square of (|z|, level) that reach under the
// curve (1 - z^2)^h, for h = 2 .. 5: cell (i, j) whenever its corner nearest
// the origin lies under it, j / 64 < (1 - i^2 / 4096)^h, in integers as
// j * 64^(2h - 1) < (4096 - i^2)^h (below 2^60 up to h = 5). A point drawn
// uniformly from these cells and kept when under the curve has |z| with
// the density (1 - z^2)^h.
struct level_cells {
    std::uint32_t count = 0;
    std::array<std::uint16_t, 4096> cells{};  // i | j << 6
};

constexpr level_cells cells_under(int h) {
    level_cells c;
    for (int j = 0; j < 64; ++j)
        for (int i = 0; i < 64; ++i) {
            std::uint64_t left = static_cast<std::uint64_t>(j);
            std::uint64_t right = 1;
            for (int k = 0; k < 2 * h - 1; ++k)
                left *= 64;
            for (int k = 0; k < h; ++k)
                right *= static_cast<std::uint64_t>(4096 - i * i);
            if (left < right) c.cells[c.count++] = static_cast<std::uint16_t>(i | j << 6);
        }
    return c;
}

constexpr std::array<level_cells, max_level_half - 1> level_tables = {
    cells_under(2), cells_under(3), cells_under(4), cells_under(5)};

}  // namespace

bool level_cell(int half, int i, int j) {
    const level_cells& t = level_tables[static_cast<std::size_t>(half - 2)];
    const auto packed = static_cast<std::uint16_t>(i | j << 6);
    for (std::uint32_t k = 0; k < t.count; ++k)
        if (t.cells[k] == packed) return true;
    return false;
}

bool last_coordinate_attempt(std::uint64_t word, int half, double& z, double& h, double& p) {
    const level_cells& t = level_tables[static_cast<std::size_t>(half - 2)];
    const std::uint32_t threshold = 65536u % t.count;
    const std::uint32_t product = static_cast<std::uint32_t>(word & 0xFFFFu) * t.count;
    const unsigned cell = t.cells[product >> 16];
    // |z| on the grid of 2^-31 (cell 2^25 wide), the level on the grid of
    // 2^-28 (cell 2^22 high), at the midpoints.
    const std::uint64_t m = std::uint64_t{cell & 63u} << 25 | ((word >> 17) & 0x1FFFFFFu);
    const std::uint64_t l = std::uint64_t{cell >> 6} << 22 | (word >> 42);
    const double magnitude = static_cast<double>(2 * m + 1) * 0x1p-32;
    z = ((word >> 16) & 1u) != 0 ? -magnitude : magnitude;
    h = 1.0 - z * z;
    p = 1.0;
    for (int i = 0; i < half; ++i)
        p *= h;
    return (product & 0xFFFFu) >= threshold && static_cast<double>(2 * l + 1) * 0x1p-29 < p;
}

void ball_point(sample_stream& r, int d, double* x) {
    if (d == 3) {
        while (!ball_point_3_attempt(r.next64(), x)) {
        }
        return;
    }
    if (d == 2) {
        while (!ball_point_2_attempt(r.next64(), x)) {
        }
        return;
    }
    if (d == 1) {
        cube_rejection(r, d, x);
        return;
    }
    if (d % 2 == 0) {
        even_ball(r, d, x, 1.0);
        return;
    }
    const int half = (d - 1) / 2;
    double z = 0.0;
    double h = 0.0;
    if (half <= max_level_half) {
        double p = 0.0;
        while (!last_coordinate_attempt(r.next64(), half, z, h, p)) {
        }
    } else {
        // z and the level it is tested against from one output: z a sign and
        // a 31-bit magnitude (a grid of 2^-31), the level a uniform on the
        // grid of 2^-32, whose bias on the acceptance is below 2^-32.
        for (;;) {
            const std::uint64_t bits = r.next64();
            const auto low = static_cast<std::uint32_t>(bits);
            const double m = static_cast<double>(low >> 1) * 0x1p-31;
            z = (low & 1u) != 0 ? -m : m;
            h = 1.0 - z * z;
            double p = 1.0;
            for (int i = 0; i < half; ++i)
                p *= h;
            if (static_cast<double>(bits >> 32) * 0x1p-32 < p) break;
        }
    }
    even_ball(r, d - 1, x, h);
    x[d - 1] = z;
}

}  // namespace quorbel::mayer
