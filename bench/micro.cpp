// Micro-benchmarks of the conversion's parts: the record read over memory,
// its pieces (character delivery, number scanning, conversion), the e-form
// field, the line write, one progress write, and reference loops built on
// the standard library's exact routines and on a pointer-based parser.
//
// The inputs are the sample TRIANGLE files that the build makes with
// make_input.py; QUORVEL_SAMPLES names another folder holding them.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "decimal_scan.h"
#include "decimal_to_single.h"
#include "eform.h"
#include "fast_parse.h"
#include "input_stream.h"
#include "raw_output.h"
#include "triangle_input.h"

using namespace quorvel;

namespace {

// The whole of one sample file, kept for the life of the process.
const std::string& sample(const std::string& name) {
    static std::map<std::string, std::string> loaded;  // references stay valid
    if (auto it = loaded.find(name); it != loaded.end()) return it->second;
    const char* dir = std::getenv("QUORVEL_SAMPLES");
    const std::string path = std::string(dir ? dir : QUORVEL_SAMPLES) + "/" + name;
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return loaded.emplace(name, std::move(text)).first->second;
}

// Every record of a sample, read once.
std::vector<triangle_record> records_of(const std::string& text) {
    std::vector<triangle_record> out;
    input_stream in(text.data(), text.size());
    triangle_record rec{};
    while (read_record(in, rec) == static_cast<int>(record_values)) out.push_back(rec);
    return out;
}

// Every number text of a sample, scanned once.
std::vector<decimal_number> numbers_of(const std::string& text) {
    std::vector<decimal_number> out;
    input_stream in(text.data(), text.size());
    input_cursor at(in);
    decimal_number d;
    while (scan_decimal(at, d) == scan_status::value) out.push_back(d);
    return out;
}

// The first nine values of every record of the %g sample.
const std::vector<float>& corner_values() {
    static const std::vector<float> values = [] {
        std::vector<float> v;
        for (const triangle_record& r : records_of(sample("g_lf.tri")))
            v.insert(v.end(), {r.x1, r.x2, r.x3, r.y1, r.y2, r.y3, r.z1, r.z2, r.z3});
        return v;
    }();
    return values;
}

void set_rates(benchmark::State& state, std::size_t bytes, std::size_t items, const char* what) {
    const auto runs = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters[what] =
        benchmark::Counter(runs * static_cast<double>(items), benchmark::Counter::kIsRate);
}

// --- reading -----------------------------------------------------------

void record_read(benchmark::State& state, const char* name) {
    const std::string& text = sample(name);
    std::size_t records = 0;
    for (auto _ : state) {
        input_stream in(text.data(), text.size());
        triangle_record rec{};
        records = 0;
        while (read_record(in, rec) == static_cast<int>(record_values)) ++records;
        benchmark::DoNotOptimize(rec);
    }
    set_rates(state, text.size(), records, "records");
}
BENCHMARK_CAPTURE(record_read, g_lf, "g_lf.tri");
BENCHMARK_CAPTURE(record_read, g_crlf, "g_crlf.tri");
BENCHMARK_CAPTURE(record_read, f_lf, "f_lf.tri");
BENCHMARK_CAPTURE(record_read, e_lf, "e_lf.tri");

// Character delivery alone: blocks, carriage-return removal, get().
void stream_get(benchmark::State& state, const char* name) {
    const std::string& text = sample(name);
    for (auto _ : state) {
        input_stream in(text.data(), text.size());
        unsigned sum = 0;
        for (int c = in.get(); c != input_stream::end; c = in.get())
            sum += static_cast<unsigned>(c);
        benchmark::DoNotOptimize(sum);
    }
    set_rates(state, text.size(), text.size(), "chars");
}
BENCHMARK_CAPTURE(stream_get, g_lf, "g_lf.tri");
BENCHMARK_CAPTURE(stream_get, g_crlf, "g_crlf.tri");

// Splitting and digit folding without the conversion to single precision.
void number_scan(benchmark::State& state, const char* name) {
    const std::string& text = sample(name);
    std::size_t values = 0;
    for (auto _ : state) {
        input_stream in(text.data(), text.size());
        input_cursor at(in);
        decimal_number d;
        values = 0;
        while (scan_decimal(at, d) == scan_status::value) ++values;
        benchmark::DoNotOptimize(d);
    }
    set_rates(state, text.size(), values, "values");
}
BENCHMARK_CAPTURE(number_scan, g_lf, "g_lf.tri");
BENCHMARK_CAPTURE(number_scan, e_lf, "e_lf.tri");

// The conversion alone, on numbers scanned beforehand.
void number_convert(benchmark::State& state, const char* name) {
    const std::vector<decimal_number> numbers = numbers_of(sample(name));
    for (auto _ : state)
        for (const decimal_number& d : numbers) benchmark::DoNotOptimize(decimal_to_single(d));
    set_rates(state, 0, numbers.size(), "values");
}
BENCHMARK_CAPTURE(number_convert, g_lf, "g_lf.tri");
BENCHMARK_CAPTURE(number_convert, e_lf, "e_lf.tri");

// --- writing -----------------------------------------------------------

void eform(benchmark::State& state) {
    const std::vector<float>& values = corner_values();
    char field[eform_max];
    for (auto _ : state)
        for (float v : values) {
            benchmark::DoNotOptimize(format_eform(v, field));
            benchmark::ClobberMemory();
        }
    set_rates(state, 0, values.size(), "values");
}
BENCHMARK(eform);

// The standard library's exact formatter, for comparison.
void eform_to_chars(benchmark::State& state) {
    const std::vector<float>& values = corner_values();
    char field[32];
    for (auto _ : state)
        for (float v : values) {
            benchmark::DoNotOptimize(
                std::to_chars(field, field + sizeof field, v, std::chars_format::scientific, 6));
            benchmark::ClobberMemory();
        }
    set_rates(state, 0, values.size(), "values");
}
BENCHMARK(eform_to_chars);

// Nine fields joined into one line in a buffer, as the line write does.
void line_format(benchmark::State& state) {
    const std::vector<float>& values = corner_values();
    char line[9 * (eform_max + 1) + 1];
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (std::size_t i = 0; i + 9 <= values.size(); i += 9) {
            char* p = format_eform_fields(&values[i], 9, line);
            p[-1] = '\r';
            *p++ = '\n';
            bytes += static_cast<std::size_t>(p - line);
            benchmark::ClobberMemory();
        }
    }
    set_rates(state, bytes, values.size() / 9, "lines");
}
BENCHMARK(line_format);

// The line write of the output file, written out to /dev/null.
void line_write(benchmark::State& state) {
    const std::vector<triangle_record> records = records_of(sample("g_lf.tri"));
    raw_output out;
    if (out.create("/dev/null", platform::no_handle) != output_file::opened::ok) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    for (auto _ : state)
        for (const triangle_record& r : records) out.write(r);
    out.finish();
    set_rates(state, 0, records.size(), "lines");
}
BENCHMARK(line_write);

// One progress print: a write of a few digits to a regular file on tmpfs
// or to /dev/null, as the display makes after every record.
void progress_write(benchmark::State& state, const char* path) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        state.SkipWithError("cannot open the target");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(::write(fd, "1234567", 7));
    ::close(fd);
    if (std::string(path) != "/dev/null") ::unlink(path);
    set_rates(state, 7, 1, "writes");
}
BENCHMARK_CAPTURE(progress_write, tmpfs_file, "/dev/shm/quorvel_micro_progress");
BENCHMARK_CAPTURE(progress_write, dev_null, "/dev/null");

// --- the core ------------------------------------------------------------

// One pass of the record loop over memory: read_record and the line write,
// what the core build does without the file reads. Kept out of line so that
// a profiler can count it alone (run.sh's profile case).
[[gnu::noinline]] std::size_t core_pass(const std::string& text, raw_output& out) {
    input_stream in(text.data(), text.size());
    triangle_record rec{};
    std::size_t records = 0;
    while (read_record(in, rec) == static_cast<int>(record_values)) {
        out.write(rec);
        ++records;
    }
    return records;
}

void core_loop(benchmark::State& state, const char* name) {
    const std::string& text = sample(name);
    raw_output out;
    if (out.create("/dev/null", platform::no_handle) != output_file::opened::ok) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    std::size_t records = 0;
    for (auto _ : state) records = core_pass(text, out);
    out.finish();
    set_rates(state, text.size(), records, "records");
}
BENCHMARK_CAPTURE(core_loop, g_lf, "g_lf.tri");

// --- reference -----------------------------------------------------------

// Nine fields of a record into line, with format_eform_fields or std::to_chars.
template <bool standard_format>
void format_line(const float* v, char* line, std::size_t size) {
    char* o = line;
    if constexpr (standard_format) {
        for (std::size_t k = 0; k < 9; ++k) {
            o = std::to_chars(o, line + size, v[k], std::chars_format::scientific, 6).ptr;
            *o++ = ' ';
        }
    } else {
        o = format_eform_fields(v, 9, o);
    }
    benchmark::DoNotOptimize(o);
    benchmark::ClobberMemory();
}

// A parse-and-format loop on a memory block with the standard library's
// exact routines: white space skipped by pointer, std::from_chars into
// float, nine fields formatted with format_eform_fields (or std::to_chars).
template <bool standard_format>
std::size_t from_chars_pass(const char* p, const char* stop) {
    char line[9 * 32];
    float v[record_values];
    std::size_t records = 0;
    for (std::size_t i = 0;;) {
        while (p != stop && scan_detail::is_space(*p)) ++p;
        if (p == stop) return records;
        p = std::from_chars(p, stop, v[i], std::chars_format::general).ptr;
        if (++i < record_values) continue;
        i = 0;
        ++records;
        format_line<standard_format>(v, line, sizeof line);
    }
}

template <bool standard_format>
void reference_loop(benchmark::State& state, const char* name) {
    const std::string& text = sample(name);
    std::size_t records = 0;
    for (auto _ : state)
        records = from_chars_pass<standard_format>(text.data(), text.data() + text.size());
    set_rates(state, text.size(), records, "records");
}
void reference_eform(benchmark::State& state, const char* name) {
    reference_loop<false>(state, name);
}
void reference_to_chars(benchmark::State& state, const char* name) {
    reference_loop<true>(state, name);
}
BENCHMARK_CAPTURE(reference_eform, g_lf, "g_lf.tri");
BENCHMARK_CAPTURE(reference_to_chars, g_lf, "g_lf.tri");

// The same loop with the pointer-based parser of fast_parse.h, which needs
// the text padded: the bar for the core. Out of line like core_pass.
[[gnu::noinline]] std::size_t fast_pass(const char* p, const char* stop) {
    char line[9 * (eform_max + 1)];
    float v[record_values];
    std::size_t records = 0;
    for (std::size_t i = 0;;) {
        while (scan_detail::is_space(*p)) ++p;
        if (p == stop) return records;
        const char* const end = fast_parse::parse(p, stop, v[i]);
        p = end == p ? p + 1 : end;
        if (++i < record_values) continue;
        i = 0;
        ++records;
        format_line<false>(v, line, sizeof line);
    }
}

void reference_fast(benchmark::State& state, const char* name) {
    const std::string padded = sample(name) + std::string(16, '\0');
    const std::size_t size = sample(name).size();
    std::size_t records = 0;
    for (auto _ : state) records = fast_pass(padded.data(), padded.data() + size);
    set_rates(state, size, records, "records");
}
BENCHMARK_CAPTURE(reference_fast, g_lf, "g_lf.tri");
BENCHMARK_CAPTURE(reference_fast, e_lf, "e_lf.tri");

}  // namespace

BENCHMARK_MAIN();
