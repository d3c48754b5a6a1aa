// Running the built quorbel binary as a child process: exact argument
// vectors, standard output and error captured, signals sent, resource limits
// set, and the two timings masked so that whole runs compare byte for byte.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/temp_folder.hpp"

namespace quorbel::testing {

using Args = std::vector<std::string>;
using namespace std::chrono_literals;

inline const std::string kBinary = QUORBEL_BINARY;

// Builds whose runs are ten or more times slower (sanitizers, no
// optimisation): tests that need a run long enough to be stopped divide
// their work by this.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__OPTIMIZE__)
inline constexpr long kSlowdown = 20;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr long kSlowdown = 20;
#else
inline constexpr long kSlowdown = 1;
#endif
#else
inline constexpr long kSlowdown = 1;
#endif

// How long a test waits for a run to end: a minute, and as many minutes as
// the build is slower, so a sanitizer's run is not cut off while the
// release build's tests fail as soon as before.
inline constexpr std::chrono::minutes kRunLimit{kSlowdown};

// A count of shots or configurations for this build, as text.
inline std::string scaled(long count) {
    return std::to_string(count / kSlowdown);
}

// The length of a "%f" number followed by an 's' at `at`, or 0 if there is none.
inline size_t seconds_length(const std::string& s, size_t at) {
    const auto digits = [&](size_t from) {
        size_t to = from;
        while (to < s.size() && std::isdigit(static_cast<unsigned char>(s[to])) != 0)
            ++to;
        return to - from;
    };
    const size_t whole = digits(at);
    if (whole == 0 || at + whole >= s.size() || s[at + whole] != '.') return 0;
    const size_t fraction = digits(at + whole + 1);
    const size_t length = whole + 1 + fraction;
    if (fraction != 6 || at + length >= s.size() || s[at + length] != 's') return 0;
    return length;
}

// Replaces the number of every "Done in %fs" and "Total time: %fs" with '#'.
// A number not in the "%f" shape is left alone, so that the comparison fails.
inline std::string mask_timings(const std::string& s) {
    std::string masked;
    size_t at = 0;
    while (at < s.size()) {
        size_t prefix_length = 0;
        for (const std::string_view prefix : {"Done in ", "Total time: "}) {
            if (s.compare(at, prefix.size(), prefix) == 0) prefix_length = prefix.size();
        }
        if (prefix_length == 0) {
            masked += s[at++];
            continue;
        }
        masked.append(s, at, prefix_length);
        at += prefix_length;
        if (const size_t length = seconds_length(s, at); length > 0) {
            masked += '#';
            at += length;
        }
    }
    return masked;
}

// The command line as a reader would type it, for failure messages.
// Standard error without its "Warning: " lines: for the tests of other
// behaviour, as the warnings have tables of their own.
inline std::string without_warnings(const std::string& err) {
    std::string kept;
    for (size_t at = 0; at < err.size();) {
        size_t end = err.find('\n', at);
        end = end == std::string::npos ? err.size() : end + 1;
        if (err.compare(at, 9, "Warning: ") != 0) kept.append(err, at, end - at);
        at = end;
    }
    return kept;
}

// Standard error without the line of a stopped run that tells how far it got
// ("Stopped after …; so far B6/b2^5 = …."), whose counts depend on the moment
// of the signal; empty when that line is missing, so that a comparison fails.
inline std::string without_stop_report(const std::string& err) {
    const size_t at = err.find("Stopped after ");
    if (at == std::string::npos || (at > 0 && err[at - 1] != '\n')) return {};
    const size_t end = err.find(".\n", at);
    if (end == std::string::npos || err.find("; so far B", at) > end) return {};
    return err.substr(0, at) + err.substr(end + 2);
}

inline std::string command_line(const std::string& argv0, const Args& args) {
    std::string s = argv0 == kBinary ? "quorbel" : argv0;
    for (const std::string& a : args) {
        s += ' ';
        const bool quote = a.empty() || a.find(' ') != std::string::npos;
        if (quote) s += '\'';
        for (const char c : a) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte > 0x7E) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(byte));
                s += hex;
            } else {
                s += c;
            }
        }
        if (quote) s += '\'';
    }
    return s;
}

// Where the child's standard output goes.
enum class Sink {
    capture,                 // a temporary file, read back
    full_device,             // /dev/full: every write fails with ENOSPC
    closed_pipe,             // a pipe whose read end is closed before the child starts
    closed_pipe_no_sigpipe,  // the same, with SIGPIPE ignored in the child
};

struct Outcome {
    std::string out;  // timings masked
    std::string err;
    int status;  // as a shell reports it: the exit code, or 128 + the signal
};

inline std::string read_all(std::FILE* file) {
    std::string s;
    char buffer[4096];
    off_t offset = 0;
    for (;;) {
        const ssize_t n = pread(fileno(file), buffer, sizeof buffer, offset);
        if (n <= 0) break;
        s.append(buffer, static_cast<size_t>(n));
        offset += n;
    }
    return s;
}

// One run of the binary, started with fork and execv so that every byte of
// every argument reaches the program as given.
class Child {
  public:
    // address_space and file_size, when not 0, limit the child's address
    // space and the size of the files it writes (bytes).
    explicit Child(const Args& args, Sink sink = Sink::capture, const std::string& argv0 = kBinary,
                   rlim_t address_space = 0, rlim_t file_size = 0)
        : out_(std::tmpfile()), err_(std::tmpfile()) {
        if (out_ == nullptr || err_ == nullptr) {
            ADD_FAILURE() << "cannot create the capture files";
            return;
        }
        fcntl(fileno(out_), F_SETFD, FD_CLOEXEC);
        fcntl(fileno(err_), F_SETFD, FD_CLOEXEC);

        int stdout_fd = fileno(out_);
        if (sink == Sink::full_device) {
            stdout_fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
        } else if (sink != Sink::capture) {
            int ends[2];
            if (pipe2(ends, O_CLOEXEC) != 0) {
                ADD_FAILURE() << "cannot create a pipe";
                return;
            }
            close(ends[0]);
            stdout_fd = ends[1];
        }
        const int stdin_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        const bool ignore_sigpipe = sink == Sink::closed_pipe_no_sigpipe;

        std::vector<std::string> strings{argv0};
        strings.insert(strings.end(), args.begin(), args.end());
        std::vector<char*> argv;
        argv.reserve(strings.size() + 1);
        for (std::string& s : strings)
            argv.push_back(s.data());
        argv.push_back(nullptr);

        pid_ = fork();
        if (pid_ == 0) {
            dup2(stdin_fd, 0);
            dup2(stdout_fd, 1);
            dup2(fileno(err_), 2);
            struct sigaction action {};
            sigemptyset(&action.sa_mask);
            action.sa_handler = SIG_DFL;
            sigaction(SIGINT, &action, nullptr);
            sigaction(SIGTERM, &action, nullptr);
            action.sa_handler = ignore_sigpipe ? SIG_IGN : SIG_DFL;
            sigaction(SIGPIPE, &action, nullptr);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            if (address_space != 0) {
                const rlimit limit{address_space, address_space};
                setrlimit(RLIMIT_AS, &limit);
            }
            if (file_size != 0) {
                const rlimit limit{file_size, file_size};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            execv(kBinary.c_str(), argv.data());
            _exit(127);
        }
        if (pid_ < 0) ADD_FAILURE() << "cannot fork";
        if (stdout_fd != fileno(out_)) close(stdout_fd);
        close(stdin_fd);
    }

    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    ~Child() {
        if (running()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ != nullptr) std::fclose(out_);
        if (err_ != nullptr) std::fclose(err_);
    }

    std::string out() const { return out_ == nullptr ? "" : read_all(out_); }
    std::string err() const { return err_ == nullptr ? "" : read_all(err_); }
    pid_t pid() const { return pid_; }
    void send(int signal) const {
        if (running()) kill(pid_, signal);
    }

    // Waits at most `limit` for the end of the run; true when it has ended.
    bool wait_for(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (running()) {
            int wstatus = 0;
            if (waitpid(pid_, &wstatus, WNOHANG) == pid_) {
                status_ = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

    // Polls until `ready` holds for what the run has written so far, or the run ends.
    template <class Ready>
    bool wait_until(Ready ready, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!ready(out(), err())) {
            if (!running() || std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(2ms);
            wait_for(0ms);
        }
        return true;
    }

    Outcome finish() {
        if (!wait_for(kRunLimit)) {
            ADD_FAILURE() << "the run did not end within " << kRunLimit.count() << " min";
        }
        return {mask_timings(out()), err(), status_};
    }

  private:
    bool running() const { return pid_ > 0 && status_ < 0; }

    std::FILE* out_;
    std::FILE* err_;
    pid_t pid_ = -1;
    int status_ = -1;
};

// What a run has shown so far, for Child::wait_until: `text` on its
// standard output. A test that signals a run waits for such a state, never
// for a fixed time.
inline auto printed(std::string text) {
    return [text = std::move(text)](const std::string& out, const std::string&) {
        return out.find(text) != std::string::npos;
    };
}

// The progress line of `percent` on standard output: a whole percentage,
// never the tail of a longer one (1% in 11%). Any progress line comes after
// the signal handlers are in place and once the completed prefix holds a
// sample; the percentage says how much of the run is behind it.
inline auto progress_at(long percent) {
    std::string line(percent == 0 ? 0 : 1, '\r');
    line.append(std::to_string(percent)).append("% \r");
    return printed(std::move(line));
}

// The last percentage of a run's progress line, or -1 when it showed none.
inline long last_percentage(const std::string& out) {
    const size_t end = out.rfind("% \r");
    if (end == std::string::npos) return -1;
    size_t begin = end;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(out[begin - 1])) != 0)
        --begin;
    return begin == end ? -1 : std::stol(out.substr(begin, end - begin));
}

inline Outcome run(const Args& args, const std::string& argv0 = kBinary) {
    return Child(args, Sink::capture, argv0).finish();
}
}  // namespace quorbel::testing
