// The status line a person watches on a terminal during a long run: samples
// done of those asked, the rate and the time left, rewritten in place with a
// carriage return and wiped at the end. It is shown only on a terminal and
// only informs: nothing of the run's output depends on it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace quorbel::run {

// The text of the line, e.g. "1.23M / 10.0M samples  12.3%  45.6k/s  3m12s left",
// always under 80 columns. Counts of 100000 and more are cut to three digits
// with k, M, G, T, P or E; nothing is rounded up, so the line never claims
// more than is done. The rate counts only the samples done since this
// process started (done − done_at_start, over elapsed_seconds), so a resumed
// run does not credit itself with the saved ones; rate and time left show
// "--" until both the elapsed time and that count are positive. Uses only
// + − × ÷ and integer arithmetic.
std::string format_status(std::int64_t done, std::int64_t asked, double elapsed_seconds,
                          std::int64_t done_at_start = 0);

// The line of a run that also shows its estimate so far (e.g. "B6/b2^5 =
// 0.0389(12)"), after the counts; a run with a target passes asked = 0 and
// the time left to the target, estimated from the running error, which falls
// as 1/sqrt(N) (negative or not finite: not yet known, shown as "--").
std::string format_status(std::int64_t done, std::int64_t asked, double elapsed_seconds,
                          std::int64_t done_at_start, const std::string& estimate,
                          double seconds_to_target);

// The time left to reach a relative error `target` from `now` after `done`
// samples, at `rate` samples a second: (done (now/target)^2 − done) / rate;
// 0 when reached, −1 when it cannot be told.
double seconds_to_target(std::int64_t done, double now, double target, double rate);

// A duration as the status line writes it: "45s", "3m12s", "2h05m", "3d04h".
std::string duration_text(double seconds);

// Returns f when it is a terminal, else nullptr: the status line is for a
// person, never for a file or pipe collecting standard error.
std::FILE* terminal_or_null(std::FILE* f);

// Decides when to redraw: at most once per interval of the elapsed time the
// caller passes, so the terminal is not flooded and a test needs no clock.
// Not thread-safe: one thread (the one merging the completed prefix) draws.
class status_line {
  public:
    // out: where to draw, or nullptr to draw nothing.
    explicit status_line(std::FILE* out, double interval_seconds = 0.25)
        : out_(out), interval_(interval_seconds) {}
    status_line(const status_line&) = delete;
    status_line& operator=(const status_line&) = delete;
    ~status_line() { clear(); }

    // Draws the line for this moment if the last one is an interval old (or
    // none was drawn); returns whether it drew. Write failures are ignored:
    // the line is advisory and standard error has no one else to tell.
    bool update(std::int64_t done, std::int64_t asked, double elapsed_seconds,
                std::int64_t done_at_start = 0);
    // The same with a text of its own.
    bool update_text(const std::string& text, double elapsed_seconds);
    // Whether update would draw now: the caller may then compute what it shows.
    bool due(double elapsed_seconds) const {
        return out_ != nullptr &&
               (!drawn_ || elapsed_seconds < last_ || elapsed_seconds - last_ >= interval_);
    }

    // Wipes the line, leaving the cursor at the start of an empty line.
    void clear();

  private:
    std::FILE* out_;
    double interval_;
    bool drawn_ = false;
    double last_ = 0;
    std::size_t width_ = 0;  // columns on screen now
};

}  // namespace quorbel::run
