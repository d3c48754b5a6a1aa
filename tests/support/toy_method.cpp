// The toy method's tally in closed form and its parameter block.
#include "support/toy_method.hpp"

#include <nlohmann/json.hpp>

namespace quorbel::run {

// Tallies the indices from `from` up to but not including `to`, and packs the toy parameters into
// a versioned byte block and back. The option callback starts from a saved block or the defaults,
// applies the last 'x' and packs the result; the other two callbacks unpack blocks to report or
// compare them.
toy::tally expected(std::uint64_t from, std::uint64_t to) {
    toy::tally t;
    for (std::uint64_t i = from; i < to; ++i) {
        ++t.count;
        t.sum += i;
        t.squares += i * i;
    }
    return t;
}

bool read_toy(const parameter_block& b, toy::parameters& t) {
    byte_reader in(b.bytes);
    // The reads follow the order in which toy_block writes, and leftover bytes fail too; a failure
    // can leave t partly filled.
    return b.version == 1 && in.get_i32(t.dimension) && in.get_u8(t.share) && in.at_end();
}

parameter_block toy_block(const toy::parameters& t) {
    parameter_block b;
    b.version = 1;
    put_i32(b.bytes, t.dimension);
    put_u8(b.bytes, t.share);
    return b;
}

const method_parameters toy_parameters = {
    "x",
    [](const typed_options& typed, const parameter_block* saved, parameter_block& out,
       std::string& refusal) {
        toy::parameters t;
        // Assigning fresh defaults drops any field a failed read had already stored.
        if (saved != nullptr && !read_toy(*saved, t)) t = toy::parameters{};
        if (const typed_option* x = typed.last('x')) {
            if (!x->is_number || x->number < 0 || x->number > 100) {
                refusal = std::string("Cannot use share '") + x->text + "'.\n";
                return false;
            }
            // The range check makes this cast fit: 100 passes, 101 is refused.
            t.share = static_cast<std::uint8_t>(x->number);
        }
        out = toy_block(t);
        return true;
    },
    [](const parameter_block& b, nlohmann::ordered_json& doc) {
        toy::parameters t;
        read_toy(b, t);
        doc["dimension"] = t.dimension;
        doc["share"] = t.share;
    },
    [](const parameter_block& saved, const parameter_block& asked) -> std::string {
        toy::parameters s;
        toy::parameters a;
        if (!read_toy(saved, s)) return "checkpoint is corrupt";
        read_toy(asked, a);
        return s.share != a.share ? "checkpoint is of another share" : "";
    },
};

}  // namespace quorbel::run
