#include "batch_run.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "console.h"
#include "platform.h"
#include "program_texts.h"
#include "progress_display.h"
#include "single_run.h"
#include "standard_output.h"

namespace quorvel {

namespace {

#ifdef _WIN32
bool is_separator(char c) { return c == '/' || c == '\\' || c == ':'; }
#else
bool is_separator(char c) { return c == '/'; }
#endif

// The display is brought up to date at most this often.
constexpr std::chrono::milliseconds display_pace{33};
constexpr int progress_row = 7;

// One input of the batch and what became of it. Its thread writes status,
// converted and messages before it marks the job done under the batch's
// lock; records grows as the job goes.
struct job {
    const char* input = nullptr;
    std::string output;
    std::atomic<std::int64_t> records{0};
    std::int64_t converted = 0;  // the triangles of a complete run
    int status = exit_done;
    bool started = false;
    bool done = false;
    std::vector<std::string> messages;
};

// The whole batch, shared by the threads that run its jobs.
struct batch {
    const command_line* cl = nullptr;
    output_format format = output_format::raw;
    std::unique_ptr<job[]> jobs;
    std::size_t count = 0;
    std::atomic<std::size_t> next{0};
    std::mutex lock;
    std::condition_variable wake;
    std::size_t finished = 0;       // jobs done, under lock
    std::size_t threads_ended = 0;  // under lock
};

// Runs one job as a single run would, its messages and records kept for
// the batch's report.
void run_job(batch& b, job& j) {
    std::int64_t records = 0;
    capture_messages(&j.messages);
    show_as_job(&j.records);
    try {
        j.status = convert_file(*b.cl, b.format, j.input, j.output.c_str(), &records);
    } catch (const std::exception&) {
        j.status = exit_io;
        j.messages.clear();
        j.messages.shrink_to_fit();
    }
    show_as_job(nullptr);
    capture_messages(nullptr);
    j.converted = j.status == exit_done ? records : 0;
}

// A thread of the batch: the next job not yet taken, until none is left or
// a stop signal has come.
void work(batch& b) noexcept {
    for (;;) {
        if (platform::stop_signal() != 0) break;
        const std::size_t i = b.next.fetch_add(1);
        if (i >= b.count) break;
        job& j = b.jobs[i];
        {
            const std::lock_guard<std::mutex> hold(b.lock);
            j.started = true;
        }
        run_job(b, j);
        {
            const std::lock_guard<std::mutex> hold(b.lock);
            j.done = true;
            ++b.finished;
        }
        b.wake.notify_one();
    }
    {
        const std::lock_guard<std::mutex> hold(b.lock);
        ++b.threads_ended;
    }
    b.wake.notify_one();
}

// 96000000 as "96,000,000".
std::string grouped(std::int64_t n) {
    const std::string digits = std::to_string(n);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

// One line on standard error, "quorvel: " and the text, of any length.
void say(const std::string& text) {
    const std::string line = "quorvel: " + text + "\n";
    platform::write_all(platform::standard_error, line.data(), line.size());
}

std::string quoted(const char* name) { return std::string("'") + shown_name(name).c_str() + "'"; }

// ---- before anything runs ------------------------------------------------------------------

// Standard input cannot be one of many inputs; returns exit_usage after
// saying so, else 0.
int refuse_standard_input(const command_line& cl) {
    for (const char* name : cl.all_names)
        if (std::string_view(name) == "-") {
            complain(
                "-: standard input cannot be an input with --output-dir (a file named - is "
                "./-)");
            return exit_usage;
        }
    return 0;
}

// Inputs that would be converted into the same file; returns exit_usage
// after one line for each such output, else 0.
int refuse_shared_outputs(const batch& b) {
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(b.count);
    for (std::size_t i = 0; i < b.count; ++i)
        keys.emplace_back(platform::name_key(b.jobs[i].output), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<std::pair<std::size_t, std::string>> clashes;  // first input, its line
    for (std::size_t at = 0; at < keys.size();) {
        std::size_t end = at + 1;
        while (end < keys.size() && keys[end].first == keys[at].first) ++end;
        if (end - at > 1) {
            std::string line = shown_name(b.jobs[keys[at].second].output.c_str()).c_str();
            line += ": the output of more than one input:";
            for (std::size_t k = at; k < end; ++k)
                line.append(" ").append(quoted(b.jobs[keys[k].second].input));
            clashes.emplace_back(keys[at].second, std::move(line));
        }
        at = end;
    }
    std::sort(clashes.begin(), clashes.end());
    for (const auto& clash : clashes) say(clash.second);
    return clashes.empty() ? 0 : exit_usage;
}

// The folder must be there; returns exit_open after saying why not, else 0.
int refuse_folder(const char* dir) {
    if (platform::is_folder(dir)) return 0;
    complain("%s: cannot convert into it: %s", shown_name(dir).c_str(),
             platform::error_text(errno));
    return exit_open;
}

std::string output_path(const char* dir, std::string_view input, output_format format) {
    std::string path = dir;
    if (!path.empty() && !is_separator(path.back())) path += '/';
    return path + output_name(input, format);
}

// ---- the display -----------------------------------------------------------------------------

// The files done of the total and the records so far, on the progress row
// of a terminal; the rest of the batch's texts.
class batch_display {
public:
    batch_display(const command_line& cl, batch& b) : b_(b) {
        live_ = !cl.quiet && console_width() > 0 && platform::is_terminal(text_stream());
        if (live_) show_start();
        print(banner);
    }

    // Brings the progress row up to date, when it changed.
    void update() {
        if (!live_ || platform::stop_signal() != 0) return;
        std::size_t done = 0;
        std::int64_t records = 0;
        {
            const std::lock_guard<std::mutex> hold(b_.lock);
            done = b_.finished;
            for (std::size_t i = 0; i < b_.count; ++i)
                if (b_.jobs[i].started)
                    records += b_.jobs[i].done ? b_.jobs[i].converted
                                               : b_.jobs[i].records.load(std::memory_order_relaxed);
        }
        const std::string text = "Processing files : " + std::to_string(done) + " of " +
                                 std::to_string(b_.count) + ", " + grouped(records) + " records";
        if (text == shown_) return;
        place_cursor(1, progress_row);
        print(text);
        shown_ = text;
    }

    // The summary over the progress row, blanks covering what it leaves of
    // the row.
    void summary(std::string line) {
        const auto width = static_cast<std::size_t>(std::max(console_width(), 0));
        if (live_ && shown_.size() > line.size() && shown_.size() < width)
            line.append(shown_.size() - line.size(), ' ');
        show_summary(line + "\n");
        shown_.clear();
    }

    // Before messages after a stop: the progress row, left open, ended.
    void end_row() {
        if (shown_.empty() || !platform::is_terminal(platform::standard_error)) return;
        platform::write_all(platform::standard_error, "\r\n", 2);
        shown_.clear();
    }

private:
    batch& b_;
    bool live_ = false;
    std::string shown_;  // the progress row as last shown
};

// ---- the run ---------------------------------------------------------------------------------

// Starts up to n threads, with the stop signals held back from them so
// that the thread that shows the display sees them. Returns the threads
// that could be started.
std::vector<std::thread> start_threads(batch& b, int n) {
    std::vector<std::thread> threads;
    platform::hold_stop_signals(true);
    try {
        threads.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) threads.emplace_back(work, std::ref(b));
    } catch (const std::exception&) {
        // fewer threads: the batch goes on with those there are
    }
    platform::hold_stop_signals(false);
    return threads;
}

// Waits for every thread to end, the display kept up to date at its pace.
// After a stop signal, a job waiting for input is cut short, again at each
// turn should that have come just before it began to wait.
void wait_for_threads(batch& b, std::vector<std::thread>& threads, batch_display& display) {
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(b.lock);
            b.wake.wait_for(hold, display_pace);
            if (b.threads_ended == threads.size()) break;
        }
        if (platform::stop_signal() != 0)
            for (std::thread& t : threads) platform::interrupt_thread(t);
        display.update();
    }
    for (std::thread& t : threads) t.join();
}

// The job's messages: as they are for a converted file, else one line
// with its name and status.
void report_job(const job& j) {
    if (j.status == exit_done) {
        for (const std::string& message : j.messages) say(message);
        return;
    }
    std::string line = shown_name(j.input).c_str();
    line += ": status " + std::to_string(j.status) + ":";
    if (j.messages.empty()) line += " not converted (out of memory)";
    for (std::size_t i = 0; i < j.messages.size(); ++i)
        line.append(i == 0 ? " " : "; ").append(j.messages[i]);
    say(line);
}

// Reports every job, sums up the batch and returns its exit status.
int report(const batch& b, batch_display& display) {
    std::size_t converted = 0, failed = 0;
    std::int64_t records = 0;
    int status = exit_done;
    const int sig = platform::stop_signal();
    std::string left;  // the files the stop left unconverted
    for (std::size_t i = 0; i < b.count; ++i) {
        const job& j = b.jobs[i];
        if (j.done && j.status == exit_done) {
            ++converted;
            records += j.converted;
        } else if (j.done && (sig == 0 || j.status != 128 + sig)) {
            ++failed;
            if (status == exit_done) status = j.status;
        } else {
            left.append(" ").append(quoted(j.input));
        }
    }
    const std::string counts = std::to_string(converted) +
                               (converted == 1 ? " file converted, " : " files converted, ") +
                               std::to_string(failed) + " failed, " + grouped(records) + " records";
    if (sig == 0) display.summary(counts);
    display.end_row();
    for (std::size_t i = 0; i < b.count; ++i)
        if (b.jobs[i].done) report_job(b.jobs[i]);
    if (sig == 0) return status;
    say("stopped by signal " + std::to_string(sig) + ": " + counts + "; not converted:" + left);
    return 128 + sig;
}

// Runs every job of b, n at once.
int run_batch(const command_line& cl, batch& b, int n) {
    console_start(cl.quiet ? texts_to::nowhere : texts_to::standard_output);
    batch_display display(cl, b);
    platform::catch_stop_signals();
    // Each job's output is as a stopped single run leaves it.
    constexpr const char* stop_note =
        "quorvel: interrupted by signal \1, then \2 (the outputs of the files being converted "
        "removed, or left as they were)\n";
    platform::prepare_stop_note(stop_note, stop_note);
    std::vector<std::thread> threads = start_threads(b, n);
    if (threads.empty())
        work(b);
    else
        wait_for_threads(b, threads, display);
    return report(b, display);
}

}  // namespace

std::string output_name(std::string_view input, output_format format) {
    while (input.size() > 1 && is_separator(input.back())) input.remove_suffix(1);
    std::size_t start = input.size();
    while (start > 0 && !is_separator(input[start - 1])) --start;
    std::string_view name = input.substr(start);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    return std::string(name) + "." + format_name(format);
}

int convert_files(const command_line& cl, output_format format) {
    if (const int status = refuse_standard_input(cl)) return status;
    batch b;
    b.cl = &cl;
    b.format = format;
    b.count = cl.all_names.size();
    b.jobs = std::make_unique<job[]>(b.count);
    for (std::size_t i = 0; i < b.count; ++i) {
        b.jobs[i].input = cl.all_names[i];
        b.jobs[i].output = output_path(cl.output_dir, cl.all_names[i], format);
    }
    if (const int status = refuse_shared_outputs(b)) return status;
    if (const int status = refuse_folder(cl.output_dir)) return status;
    const int wanted = cl.jobs > 0 ? cl.jobs : platform::processors();
    const auto n = static_cast<int>(std::min<std::size_t>(
        b.count, static_cast<std::size_t>(std::clamp(wanted, 1, platform::most_runs_at_once))));
    return run_batch(cl, b, n);
}

}  // namespace quorvel
