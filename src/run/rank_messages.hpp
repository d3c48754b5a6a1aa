// The messages the ranks of a job exchange in a round, one struct each, and
// their encoding, written here only. Every rank sends a count report after
// the count pass and a block report, of the pieces it ran, after the full
// pass; rank 0 answers with the decision. Before the first round rank 0 says
// how its first save went. Decoding is total: a message that is short, too
// long or holds a value out of range is refused, never read past its end, so
// the receiver can name the rank that sent it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "run/bytes.hpp"
#include "run/run_policy.hpp"
#include "run/runner.hpp"

namespace quorbel::run {

// After the count pass: the carries of the rank's parts of the pieces that
// later pieces start after (one a piece, all but the round's last), or why
// there are none.
template <class M>
struct count_report {
    enum class state : std::uint8_t { counted, stopped, failed };
    state outcome = state::counted;
    std::vector<typename M::carry> parts;
};

// A piece the rank ran: where it reached (its tally the piece's own), the
// position before its last unit when the run's samples end in it, and the
// positions at every 16th unit when a target is tested.
template <class M>
struct piece_report {
    std::uint64_t index = 0;
    bool stopped = false;  // a stop ended the piece before its end
    position<M> reached;
    std::optional<position<M>> before_last;
    std::vector<position<M>> strides;
};

// After the full pass: the pieces the rank claimed and ran, in the order it
// ran them.
template <class M>
struct block_report {
    bool failed = false;    // the rank could not run its pieces
    std::int32_t stop = 0;  // the signal that asks the rank to stop, or 0
    bool ran = false;       // the full pass ran (no rank failed or stopped counting)
    std::vector<piece_report<M>> pieces;
};

// Rank 0's first save, before any work: its errno, or 0.
struct save_report {
    std::int32_t error = 0;
};

// What every rank does next.
enum class verdict : std::uint8_t { go, finished, stopped, lost, save_failed, failed };

// Rank 0's answer: the verdict, its value (the stopping signal, the errno of
// a failed save, or the rank that failed), the next round's share a rank,
// and the position the job has reached. A finished job's value is the errno of its
// final save, or 0: the result stands, and the failure follows it.
template <class M>
struct decision {
    verdict what = verdict::go;
    std::int32_t value = 0;
    std::uint64_t share = 1;
    position<M> reached;
};

template <ranked_method M>
class rank_codec {
  public:
    explicit rank_codec(const M& method) : method_(method) {}

    std::vector<std::uint8_t> encode(const count_report<M>& m) const {
        std::vector<std::uint8_t> out;
        put_u8(out, static_cast<std::uint8_t>(m.outcome));
        put_u64(out, m.parts.size());
        for (const typename M::carry& c : m.parts)
            method_.save_carry(c, out);
        return out;
    }
    bool decode(std::span<const std::uint8_t> bytes, count_report<M>& m) const {
        byte_reader in(bytes);
        std::uint8_t outcome = 0;
        std::uint64_t n = 0;
        if (!in.get_u8(outcome) || outcome > 2 || !in.get_u64(n)) return false;
        m.outcome = static_cast<typename count_report<M>::state>(outcome);
        // A carry takes at least a byte: more than the bytes left is damage.
        if (n > in.remaining()) return false;
        m.parts.resize(static_cast<std::size_t>(n));
        for (typename M::carry& c : m.parts)
            if (!get_carry(in, c)) return false;
        return in.at_end();
    }

    std::vector<std::uint8_t> encode(const block_report<M>& m) const {
        std::vector<std::uint8_t> out;
        put_u8(out, m.failed ? 1 : 0);
        put_i32(out, m.stop);
        put_u8(out, m.ran ? 1 : 0);
        if (!m.ran) return out;
        put_u64(out, m.pieces.size());
        for (const piece_report<M>& p : m.pieces) {
            put_u64(out, p.index);
            put_u8(out, p.stopped ? 1 : 0);
            put_position(p.reached, out);
            put_u8(out, p.before_last ? 1 : 0);
            if (p.before_last) put_position(*p.before_last, out);
            put_u64(out, p.strides.size());
            for (const position<M>& at : p.strides)
                put_position(at, out);
        }
        return out;
    }
    bool decode(std::span<const std::uint8_t> bytes, block_report<M>& m) const {
        byte_reader in(bytes);
        m = {};
        if (!get_flag(in, m.failed) || !in.get_i32(m.stop) || !get_flag(in, m.ran)) return false;
        if (!m.ran) return in.at_end();
        std::uint64_t n = 0;
        // Every piece and position takes at least its eight bytes of index
        // or unit count: a count beyond the bytes left is a damaged message,
        // not a reason to allocate.
        if (!in.get_u64(n) || n > in.remaining() / 8) return false;
        m.pieces.resize(static_cast<std::size_t>(n));
        for (piece_report<M>& p : m.pieces)
            if (!get_piece(in, p)) return false;
        return in.at_end();
    }

    std::vector<std::uint8_t> encode(const decision<M>& m) const {
        std::vector<std::uint8_t> out;
        put_u8(out, static_cast<std::uint8_t>(m.what));
        put_i32(out, m.value);
        put_u64(out, m.share);
        put_position(m.reached, out);
        return out;
    }
    bool decode(std::span<const std::uint8_t> bytes, decision<M>& m) const {
        byte_reader in(bytes);
        std::uint8_t what = 0;
        if (!in.get_u8(what) || what > static_cast<std::uint8_t>(verdict::failed)) return false;
        m.what = static_cast<verdict>(what);
        return in.get_i32(m.value) && in.get_u64(m.share) && m.share > 0 &&
               get_position(in, m.reached) && in.at_end();
    }

    std::vector<std::uint8_t> encode(const save_report& m) const {
        std::vector<std::uint8_t> out;
        put_i32(out, m.error);
        return out;
    }
    bool decode(std::span<const std::uint8_t> bytes, save_report& m) const {
        byte_reader in(bytes);
        return in.get_i32(m.error) && in.at_end();
    }

  private:
    static bool get_flag(byte_reader& in, bool& flag) {
        std::uint8_t v = 0;
        if (!in.get_u8(v) || v > 1) return false;
        flag = v != 0;
        return true;
    }
    // The method reads its carry and tally from the bytes left, advancing a
    // pointer; the reader then skips what it used.
    bool get_carry(byte_reader& in, typename M::carry& c) const {
        const std::span<const std::uint8_t> rest = in.rest();
        const std::uint8_t* at = rest.data();
        if (!method_.load_carry(at, rest.data() + rest.size(), c)) return false;
        return in.skip(static_cast<std::size_t>(at - rest.data()));
    }
    bool get_tally(byte_reader& in, typename M::tally& t) const {
        const std::span<const std::uint8_t> rest = in.rest();
        const std::uint8_t* at = rest.data();
        if (!method_.load_tally(at, rest.data() + rest.size(), t)) return false;
        return in.skip(static_cast<std::size_t>(at - rest.data()));
    }
    bool get_piece(byte_reader& in, piece_report<M>& p) const {
        bool ended = false;
        if (!in.get_u64(p.index) || !get_flag(in, p.stopped) || !get_position(in, p.reached) ||
            !get_flag(in, ended)) {
            return false;
        }
        if (ended && !get_position(in, p.before_last.emplace())) return false;
        std::uint64_t n = 0;
        if (!in.get_u64(n) || n > in.remaining() / 8) return false;
        p.strides.resize(static_cast<std::size_t>(n));
        for (position<M>& at : p.strides)
            if (!get_position(in, at)) return false;
        return true;
    }
    void put_position(const position<M>& p, std::vector<std::uint8_t>& out) const {
        put_u64(out, p.units);
        method_.save_carry(p.through, out);
        method_.save_tally(p.total, out);
    }
    bool get_position(byte_reader& in, position<M>& p) const {
        return in.get_u64(p.units) && get_carry(in, p.through) && get_tally(in, p.total);
    }

    const M& method_;
};

}  // namespace quorbel::run
