// Little-endian fixed-width integers in a byte buffer, for files that must
// read back the same on every machine whatever its own byte order. The writer
// appends to a vector; the reader is bounded and reports short input by its
// return value, never by reading past the end or by throwing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace quorbel::run {

// 128-bit tallies (sums of many 64-bit counts) travel as two 64-bit halves.
__extension__ using u128 = unsigned __int128;

namespace detail {

template <class U>
inline void put_le(std::vector<std::uint8_t>& out, U v) {
    for (std::size_t i = 0; i < sizeof(U); ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace detail

inline void put_u8(std::vector<std::uint8_t>& out, std::uint8_t v) {
    out.push_back(v);
}
inline void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    detail::put_le(out, v);
}
inline void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    detail::put_le(out, v);
}
inline void put_u64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    detail::put_le(out, v);
}
// Signed values are stored as their two's-complement pattern.
inline void put_i32(std::vector<std::uint8_t>& out, std::int32_t v) {
    detail::put_le(out, static_cast<std::uint32_t>(v));
}
inline void put_i64(std::vector<std::uint8_t>& out, std::int64_t v) {
    detail::put_le(out, static_cast<std::uint64_t>(v));
}
inline void put_u128(std::vector<std::uint8_t>& out, u128 v) {
    detail::put_le(out, static_cast<std::uint64_t>(v));
    detail::put_le(out, static_cast<std::uint64_t>(v >> 64));
}
inline void put_bytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Reads fields in order from a span it does not own. A read that would pass
// the end fails, leaves its target unchanged and does not advance; after one
// failure every later read fails too, so a record can be read whole and
// checked once with ok().
class byte_reader {
  public:
    explicit byte_reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool get_u8(std::uint8_t& v) { return get_le(v); }
    bool get_u16(std::uint16_t& v) { return get_le(v); }
    bool get_u32(std::uint32_t& v) { return get_le(v); }
    bool get_u64(std::uint64_t& v) { return get_le(v); }
    bool get_i32(std::int32_t& v) {
        std::uint32_t u = 0;
        if (!get_le(u)) return false;
        v = static_cast<std::int32_t>(u);
        return true;
    }
    bool get_i64(std::int64_t& v) {
        std::uint64_t u = 0;
        if (!get_le(u)) return false;
        v = static_cast<std::int64_t>(u);
        return true;
    }
    bool get_u128(u128& v) {
        if (!take(16)) return false;
        std::uint64_t lo = 0;
        std::uint64_t hi = 0;
        pos_ -= 16;
        read_le(lo);
        read_le(hi);
        v = (static_cast<u128>(hi) << 64) | lo;
        return true;
    }
    // Copies out.size() bytes.
    bool get_bytes(std::span<std::uint8_t> out) {
        if (!take(out.size())) return false;
        if (!out.empty()) std::memcpy(out.data(), bytes_.data() + pos_ - out.size(), out.size());
        return true;
    }
    // Skips n bytes.
    bool skip(std::size_t n) { return take(n); }

    // The bytes not yet read (none after a failure), for a reader of its own
    // that a skip() of what it used then passes.
    std::span<const std::uint8_t> rest() const {
        return ok_ ? bytes_.subspan(pos_) : std::span<const std::uint8_t>{};
    }
    bool at_end() const { return ok_ && pos_ == bytes_.size(); }

    bool ok() const { return ok_; }
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return bytes_.size() - pos_; }

  private:
    // Claims n bytes, or fails for good.
    bool take(std::size_t n) {
        if (!ok_ || n > remaining()) {
            ok_ = false;
            return false;
        }
        pos_ += n;
        return true;
    }
    template <class U>
    void read_le(U& v) {
        U r = 0;
        for (std::size_t i = 0; i < sizeof(U); ++i)
            r = static_cast<U>(r | static_cast<U>(static_cast<U>(bytes_[pos_ + i]) << (8 * i)));
        pos_ += sizeof(U);
        v = r;
    }
    template <class U>
    bool get_le(U& v) {
        if (!take(sizeof(U))) return false;
        pos_ -= sizeof(U);
        read_le(v);
        return true;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace quorbel::run
