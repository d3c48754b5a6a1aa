// Formatting and redrawing of the status line (C stdio, POSIX isatty).
#include "run/status_line.hpp"

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstddef>

namespace quorbel::run {

namespace {

// The keyword stops pedantic warnings about a type that ISO C++ lacks.
__extension__ using u128 = unsigned __int128;

// printf of integers only, so the text is the same with every C library.
template <class... T>
std::string printed(const char* format, T... values) {
    char buffer[32];
    // snprintf returns the length it wanted, not what it wrote, so a format's text must fit in 31
    // characters or the string would read past the buffer.
    const int n = std::snprintf(buffer, sizeof buffer, format, values...);
    return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

unsigned long long ull(std::uint64_t v) {
    return static_cast<unsigned long long>(v);
}

// A count exact below `exact_below` (at most 100000), else cut (never rounded
// up) to three digits and a prefix: at most five characters.
std::string compact(std::uint64_t v, std::uint64_t exact_below) {
    if (v < exact_below) return printed("%llu", ull(v));
    constexpr std::array<char, 6> prefixes = {'k', 'M', 'G', 'T', 'P', 'E'};
    std::uint64_t unit = 1000;
    std::size_t p = 0;
    while (v / unit >= 1000) {  // ends by 10^18, as 2^64 < 10^21: no overflow
        unit *= 1000;
        ++p;
    }
    // For 1234567 the loop stops at unit 1000000 with p = 1; whole is 1 and 1234567 / 10000 % 100
    // is 23, giving "1.23M". Dividing the unit instead of multiplying v avoids overflow.
    const std::uint64_t whole = v / unit;
    if (whole < 10)
        return printed("%llu.%02llu%c", ull(whole), ull(v / (unit / 100) % 100), prefixes[p]);
    if (whole < 100)
        return printed("%llu.%llu%c", ull(whole), ull(v / (unit / 10) % 10), prefixes[p]);
    return printed("%llu%c", ull(whole), prefixes[p]);
}

// A non-negative double cut to an integer, saturating instead of overflowing.
std::uint64_t saturate(double x) {
    if (!(x > 0)) return 0;                              // also NaN
    if (x >= 18446744073709549568.0) return UINT64_MAX;  // the largest double below 2^64
    return static_cast<std::uint64_t>(x);
}

std::string rate_text(double per_second) {
    // Slow methods need the tenths: a tree run may take seconds a sample.
    if (per_second < 1000) {
        // 45.67 becomes 456 tenths and prints as "45.6/s".
        const std::uint64_t tenths = saturate(per_second * 10);
        return printed("%llu.%llu/s", ull(tenths / 10), ull(tenths % 10));
    }
    return compact(saturate(per_second), 1000).append("/s");
}

// Keeps the two largest units and cuts the rest: 7500 seconds is 2 hours and 125 % 60 = 5 minutes,
// "2h05m".
std::string whole_duration_text(std::uint64_t s) {
    if (s < 60) return printed("%llus", ull(s));
    if (s < 3600) return printed("%llum%02llus", ull(s / 60), ull(s % 60));
    if (s < 86400) return printed("%lluh%02llum", ull(s / 3600), ull(s / 60 % 60));
    // A saturated duration ends here, which bounds the width of the text.
    if (s / 86400 > 99999) return ">99999d";
    return printed("%llud%02lluh", ull(s / 86400), ull(s / 3600 % 24));
}

}  // namespace

std::string format_status(std::int64_t done, std::int64_t asked, double elapsed_seconds,
                          std::int64_t done_at_start) {
    // Negative counts become 0 before the conversion, which would otherwise turn them into huge
    // unsigned values.
    const std::uint64_t d = done > 0 ? static_cast<std::uint64_t>(done) : 0;
    const std::uint64_t a = asked > 0 ? static_cast<std::uint64_t>(asked) : 0;
    const std::uint64_t d0 = done_at_start > 0 ? static_cast<std::uint64_t>(done_at_start) : 0;
    // Comparing first keeps the unsigned subtraction from wrapping when the starting count is not
    // below the present one.
    const std::uint64_t fresh = d > d0 ? d - d0 : 0;
    const bool timed = elapsed_seconds > 0 && fresh > 0;  // false for NaN too

    std::string text = compact(d, 100000);
    if (a > 0) text.append(" / ").append(compact(a, 100000));
    text += " samples";
    if (a > 0) {
        // Caps the share at 100.0% when more samples are done than were asked.
        const std::uint64_t done_part = d < a ? d : a;
        // The product can pass 64 bits once done_part exceeds about 1.8e16, hence the wider type.
        // 1234567 of 10000000 gives 123, shown as "12.3%".
        const auto permille = static_cast<std::uint64_t>(static_cast<u128>(done_part) * 1000 / a);
        text += printed("  %llu.%llu%%", ull(permille / 10), ull(permille % 10));
    }
    const double rate = timed ? static_cast<double>(fresh) / elapsed_seconds : 0;
    text.append("  ").append(timed ? rate_text(rate) : std::string("--/s"));
    if (a > 0) {
        text += "  ";
        // Tested before the rate, so a finished run shows "0s" even when untimed, and a - d below
        // cannot wrap.
        if (d >= a)
            text += "0s";
        else if (timed)
            text += whole_duration_text(saturate(static_cast<double>(a - d) / rate));
        else
            text += "--";
        text += " left";
    }
    return text;
}

std::string format_status(std::int64_t done, std::int64_t asked, double elapsed_seconds,
                          std::int64_t done_at_start, const std::string& estimate,
                          double seconds_to_target) {
    std::string text = format_status(done, asked, elapsed_seconds, done_at_start);
    if (!estimate.empty()) text.append("  ").append(estimate);
    // The shorter overload writes no time left without a count asked, so the time to the target is
    // added here; with a count asked, seconds_to_target is ignored.
    if (asked <= 0) {
        text.append("  ")
            .append(seconds_to_target >= 0 && std::isfinite(seconds_to_target)
                        ? duration_text(seconds_to_target)
                        : std::string("--"))
            .append(" left");
    }
    return text;
}

double seconds_to_target(std::int64_t done, double now, double target, double rate) {
    // The negated comparisons also reject NaN, which fails every ordered comparison.
    if (!(now >= 0) || !std::isfinite(now) || !(target > 0) || !(rate > 0) || done <= 0) return -1;
    if (now <= target) return 0;
    const double ratio = now / target;
    // Halving the error takes four times the samples: done 1000, now 0.02 and target 0.01 give
    // ratio 2 and 3000 more, or 30 seconds at rate 100. A ratio too large to square becomes
    // infinite and yields -1.
    const double more = static_cast<double>(done) * (ratio * ratio - 1.0);
    return std::isfinite(more) ? more / rate : -1;
}

// Fractions of a second are dropped, and negative or NaN input reads "0s", so a caller with an
// unknown time must test for it first.
std::string duration_text(double seconds) {
    return whole_duration_text(saturate(seconds));
}

std::FILE* terminal_or_null(std::FILE* f) {
    // The null test comes first because fileno needs a real stream.
    return f != nullptr && ::isatty(::fileno(f)) == 1 ? f : nullptr;
}

bool status_line::update(std::int64_t done, std::int64_t asked, double elapsed_seconds,
                         std::int64_t done_at_start) {
    // These tests repeat those of update_text so that a call that will not draw skips the
    // formatting.
    if (out_ == nullptr) return false;
    // A clock that went back (or the first call) draws at once.
    if (drawn_ && elapsed_seconds >= last_ && elapsed_seconds - last_ < interval_) return false;
    return update_text(format_status(done, asked, elapsed_seconds, done_at_start), elapsed_seconds);
}

bool status_line::update_text(const std::string& text, double elapsed_seconds) {
    if (out_ == nullptr) return false;
    if (!due(elapsed_seconds)) return false;
    // Blanks over the tail of a longer previous line.
    const std::size_t pad = width_ > text.size() ? width_ - text.size() : 0;
    std::fprintf(out_, "\r%s%*s", text.c_str(), static_cast<int>(pad), "");
    std::fflush(out_);
    drawn_ = true;
    // Moves only on a real draw, so skipped calls do not push the next one back.
    last_ = elapsed_seconds;
    // Includes the blanks, so the width never shrinks between draws and clear wipes the widest
    // line drawn since the last wipe.
    width_ = text.size() + pad;
    return true;
}

// The destructor calls this too, so the stream must stay open as long as the object. A second call
// finds width_ 0 and writes nothing; resetting drawn_ lets the next update draw without waiting
// for the interval.
void status_line::clear() {
    if (out_ == nullptr || width_ == 0) return;
    std::fprintf(out_, "\r%*s\r", static_cast<int>(width_), "");
    std::fflush(out_);
    width_ = 0;
    drawn_ = false;
}

}  // namespace quorbel::run
