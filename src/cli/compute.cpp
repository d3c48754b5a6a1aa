// The entry point builds the command line the arguments stand for and reads
// it with the program's own reader, so that a value is refused with the same
// message and the run is the same run, bit for bit.
#include "cli/compute.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <utility>

#include "cli/exit_status.hpp"
#include "cli/prepared_run.hpp"
#include "cli/run_failure.hpp"
#include "direct/direct_method.hpp"
#include "mayer/tree_method.hpp"
#include "run/drive.hpp"

namespace quorbel {

namespace {

// A stream held in memory, for the messages of the command-line reader.
class memory_stream {
  public:
    memory_stream() : file_(open_memstream(&text_, &size_)) {
        if (file_ == nullptr) throw std::bad_alloc{};
    }
    memory_stream(const memory_stream&) = delete;
    memory_stream& operator=(const memory_stream&) = delete;
    ~memory_stream() {
        std::fclose(file_);
        std::free(text_);
    }
    std::FILE* get() const { return file_; }
    // What was written, without its last newline.
    std::string text() {
        std::fflush(file_);
        std::string s(text_ != nullptr ? text_ : "", size_);
        while (!s.empty() && s.back() == '\n')
            s.pop_back();
        return s;
    }

  private:
    char* text_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* file_;
};

void add_options(const run_options& o, std::vector<std::string>& args) {
    const auto add = [&](const char* option, const std::string& value) {
        args.emplace_back(option);
        args.push_back(value);
    };
    if (o.samples) add("-N", std::to_string(*o.samples));
    if (o.seed) add("-s", std::to_string(*o.seed));
    if (o.threads) add("-j", std::to_string(*o.threads));
    if (o.error) {
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", *o.error);
        add("-e", text);
    }
    if (o.checkpoint) add("-o", *o.checkpoint);
    if (o.resume) add("-r", *o.resume);
}

// A checkpoint to resume from that cannot be opened, or is no regular file
// (EISDIR, EINVAL as the reader says), is a file's failure. A NUL would cut
// a name short: refused before any file is touched.
void check_readable(const run_options& o) {
    for (const std::optional<std::string>* name : {&o.checkpoint, &o.resume}) {
        if (*name && (*name)->find('\0') != std::string::npos)
            throw refused("Cannot use a file name that holds a NUL character.", 0);
    }
    if (!o.resume) return;
    const auto fail = [&](int e) {
        throw refused("Cannot resume from '" + *o.resume + "': " + std::strerror(e) + ".", e);
    };
    const int fd = ::open(o.resume->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) fail(errno);
    struct stat st {};
    const int e = ::fstat(fd, &st) != 0 ? errno
                  : S_ISDIR(st.st_mode) ? EISDIR
                  : S_ISREG(st.st_mode) ? 0
                                        : EINVAL;
    ::close(fd);
    if (e != 0) fail(e);
}

// A message in the library's words where the command line's name an option.
std::string library_words(std::string message) {
    constexpr std::pair<std::string_view, std::string_view> words[] = {
        {"checkpoint asks for more shots than -N",
         "the checkpoint asks for more samples than the samples given"},
    };
    for (const auto& [command_line, library] : words) {
        if (const std::size_t at = message.find(command_line); at != std::string::npos) {
            message.replace(at, command_line.size(), library);
        }
    }
    return message;
}

// Reads the command line; throws refused with its message. The prepared
// run points into args, which must outlive it.
void prepare(std::vector<std::string>& args, const run_options& o, run::context& ctx,
             cli::prepared_run& p, memory_stream& out, memory_stream& err) {
    check_readable(o);
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ctx.out = out.get();
    ctx.err = err.get();
    const int status =
        cli::prepare_command_line(static_cast<int>(args.size()), argv.data(), ctx, run_limits{}, p);
    if (status == 0) return;
    // The program's message, without the parser's own lines before it and
    // the warnings and hints around it.
    const std::string text = err.text();
    std::string message = text;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t nl = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, nl - at);
        at = nl + 1;
        if (line.rfind("quorbel: ", 0) == 0 || line.rfind("Hint: ", 0) == 0 ||
            line.rfind("Warning: ", 0) == 0) {
            continue;
        }
        message = line;
        break;
    }
    int e = p.checkpoint_error;
    if (status == status_failure && e == 0) e = EIO;
    throw refused(library_words(message), e);
}

std::string joined(const std::vector<std::int64_t>& v) {
    std::string s;
    for (const std::int64_t x : v) {
        if (!s.empty()) s.push_back(',');
        s.append(std::to_string(x));
    }
    return s;
}

// The failures of a run that has started, with the program's messages.
template <class F>
auto guarded(F&& f, const std::string& checkpoint, const std::string& resume) {
    try {
        return f();
    } catch (...) {
        const cli::run_failure failed = cli::describe_run_failure(
            std::current_exception(), {resume.empty() ? nullptr : resume.c_str(), checkpoint, ""});
        std::string message = failed.message;
        while (!message.empty() && message.back() == '\n')
            message.pop_back();
        throw refused(message, failed.error_number);
    }
}

// The process's CPU time in seconds: the run's threads, and the caller's
// while it waits.
double process_cpu_seconds() {
    timespec t{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) return 0.0;
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The run p stands for, computed, with the CPU time it took.
run::result computed(cli::prepared_run& p, run::context& ctx) {
    const std::string method = p.method->name;
    return guarded(
        [&] {
            const double cpu0 = process_cpu_seconds();
            run::result r = method == "direct" ? direct::compute_direct(p.request, ctx)
                                               : mayer::compute_tree(p.request, ctx);
            r.cpu_seconds = process_cpu_seconds() - cpu0;
            r.method = method;
            r.order = p.request.order;
            r.seed = p.request.seed;
            r.seed_from_clock = p.request.seed_from_clock;
            return r;
        },
        p.request.checkpoint_path, p.line.resume != nullptr ? p.line.resume : "");
}

}  // namespace

run::result compute(const virial_arguments& a, run::context& ctx) {
    std::vector<std::string> args = {"quorbel", "-c", "-m",
                                     a.method,  "-d", std::to_string(a.dimension)};
    add_options(a.options, args);
    args.emplace_back("--");
    args.push_back(std::to_string(a.order));
    memory_stream out;
    memory_stream err;
    cli::prepared_run p;
    prepare(args, a.options, ctx, p, out, err);
    return computed(p, ctx);
}

run::result report(const std::string& path, run::context& ctx) {
    std::vector<std::string> args = {"quorbel", "-c", "-p", path};
    run_options o;
    o.resume = path;
    memory_stream out;
    memory_stream err;
    cli::prepared_run p;
    prepare(args, o, ctx, p, out, err);
    if (p.is_table) throw refused("Cannot read '" + path + "' as one run: it holds a table.", 0);
    return computed(p, ctx);
}

table::result compute(const table_arguments& a, run::context& ctx) {
    std::vector<std::string> args = {
        "quorbel", "-c", "-m", "tree", "-T", joined(a.orders) + ":" + joined(a.dimensions)};
    add_options(a.options, args);
    memory_stream out;
    memory_stream err;
    cli::prepared_run p;
    prepare(args, a.options, ctx, p, out, err);
    return guarded(
        [&] {
            table::result t = table::compute_table(p.table, ctx);
            // A caller that prints nothing learns of a failed final save as an error.
            if (t.final_save_error != 0) throw run::end_failed(t.final_save_error, 0);
            return t;
        },
        p.table.checkpoint_path, p.table.resume_path);
}

}  // namespace quorbel
