// The entry point builds the command line the arguments stand for and reads
// it with the program's own reader, so that a value is refused with the same
// message and the run is the same run, bit for bit.
#include "cli/compute.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// A checkpoint to resume from that cannot be opened is a file's failure.
void check_readable(const run_options& o) {
    if (!o.resume) return;
    const int fd = ::open(o.resume->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int e = errno;
        throw refused("Cannot resume from '" + *o.resume + "': " + std::strerror(e) + ".", e);
    }
    ::close(fd);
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
    throw refused(message, e);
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
    const std::string method = p.method->name;
    return guarded(
        [&] {
            run::result r = method == "direct" ? direct::compute_direct(p.request, ctx)
                                               : mayer::compute_tree(p.request, ctx);
            r.method = method;
            r.order = p.request.order;
            r.dimension = static_cast<int>(a.dimension);
            r.seed = p.request.seed;
            r.seed_from_clock = p.request.seed_from_clock;
            return r;
        },
        p.request.checkpoint_path, p.line.resume != nullptr ? p.line.resume : "");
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
