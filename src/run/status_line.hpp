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
