// End-to-end runs of the quorvel binary: each test runs the built program in
// a child process with its own temporary folder, then checks the exit status,
// the bytes on standard output and standard error, and the output file.
//
// The children run without TERM, so no console is used: standard output then
// holds the banner, the usage texts, the progress label with the record
// numbers written one after another, and the summary, all with CR LF.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

enum : int {
    status_done = 0,
    status_usage = 1,
    status_open = 2,
    status_bad_text = 3,
    status_io = 4
};

constexpr std::string_view usage_text =
    "\r\nThis program is designed to be used exclusively with the TRIANGLE output\r\n"
    "files created by Ostravek's Polyray version 1.6a or later.\r\n"
    "The output file is raw triangle data that can be used with other programs\r\n"
    "that can import raw data, such as Belmorin's POVCAD and CLAY programs.\r\n"
    "\r\nNOTE:  There is no error checking done on the input file.\r\n"
    "\r\nUSAGE:\r\n       quorvel <input_file_name.ext> <output_file_name.ext>\r\n";

// After the usage texts, standard error points to the full help.
constexpr std::string_view help_hint =
    "quorvel: two file names are needed (input and output); see 'quorvel --help'\n";

// ---- files ----------------------------------------------------------------

std::string fixture(std::string_view name) {
    return std::string(QUORVEL_FIXTURES) + "/" + std::string(name);
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) ADD_FAILURE() << "cannot read " << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void spill(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::string repeat(std::string_view text, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += text;
    return s;
}

// n records, one a line: the corners 1 to 9, then fifteen values that are
// read and dropped.
std::string numbered_records(int n) {
    return repeat(
        "1 2 3 4 5 6 7 8 9 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5\r\n", n);
}

constexpr std::string_view one_to_nine_line =
    "1.000000e+00 2.000000e+00 3.000000e+00 4.000000e+00 5.000000e+00 "
    "6.000000e+00 7.000000e+00 8.000000e+00 9.000000e+00\r\n";

// ---- running the binary -----------------------------------------------------

struct run_result {
    int status = -1;
    std::string out;
    std::string err;
};

std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> v;
    for (std::string& s : strings) v.push_back(s.data());
    v.push_back(nullptr);
    return v;
}

std::vector<std::string> environment_without_term() {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "TERM=", 5) != 0) env.emplace_back(*e);
    return env;
}

// In the child: standard input from /dev/null, output and error into files.
[[noreturn]] void exec_child(char* const* argv, char* const* envp, const char* out, const char* err,
                             const char* cwd) {
    const int in_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out_fd = ::open(out, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err_fd = ::open(err, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0) ::_exit(126);
    if (::dup2(in_fd, 0) < 0 || ::dup2(out_fd, 1) < 0 || ::dup2(err_fd, 2) < 0) ::_exit(126);
    if (cwd != nullptr && ::chdir(cwd) != 0) ::_exit(126);
    ::execve(argv[0], argv, envp);
    ::_exit(127);
}

int wait_for(pid_t pid) {
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0)
        if (errno != EINTR) return -1;
    if (WIFEXITED(st)) return WEXITSTATUS(st);
    return 128 + WTERMSIG(st);
}

// Runs the binary with args; capture is a folder for the two output files,
// cwd the working folder of the child (its parent's when empty).
run_result run_binary(std::vector<std::string> args, const fs::path& capture, const fs::path& cwd) {
    args.insert(args.begin(), QUORVEL_BINARY);
    std::vector<std::string> env = environment_without_term();
    std::vector<char*> argv = c_strings(args);
    std::vector<char*> envp = c_strings(env);
    const std::string out = (capture / "stdout").string();
    const std::string err = (capture / "stderr").string();
    const std::string dir = cwd.string();

    const pid_t pid = ::fork();
    if (pid == 0)
        exec_child(argv.data(), envp.data(), out.c_str(), err.c_str(),
                   dir.empty() ? nullptr : dir.c_str());
    run_result r;
    if (pid < 0) {
        ADD_FAILURE() << "fork failed: " << std::strerror(errno);
        return r;
    }
    r.status = wait_for(pid);
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

// ---- expected standard output and error ------------------------------------

std::string progress(int count) {
    std::string s = "Processing line : ";
    for (int i = 1; i <= count; ++i) s += std::to_string(i);
    return s;
}

std::string summary(int count) {
    return "Conversion complete : " + std::to_string(count) + " lines scanned and written.\r\n";
}

// Checks the five banner lines at the start of out; returns what follows.
std::string after_banner(const std::string& out) {
    std::size_t pos = 0;
    for (int i = 0; i < 5; ++i) {
        const std::size_t end = out.find("\r\n", pos);
        if (end == std::string::npos) {
            ADD_FAILURE() << "banner line " << i + 1 << " missing in: " << out;
            return {};
        }
        const std::string_view line(out.data() + pos, end - pos);
        if (i == 0) {
            EXPECT_EQ(line, "Quorvel v1.0");
        }
        EXPECT_FALSE(line.empty()) << "banner line " << i + 1;
        EXPECT_EQ(line.find_first_of("\r\n"), std::string_view::npos) << "banner line " << i + 1;
        pos = end + 2;
    }
    return out.substr(pos);
}

// err is one line that starts "quorvel: " and holds both `file` and `what`.
void expect_one_line(const std::string& err, const std::string& file, const std::string& what) {
    ASSERT_FALSE(what.empty()) << "an empty cause is found in any message";
    EXPECT_EQ(err.rfind("quorvel: ", 0), 0u) << err;
    EXPECT_NE(err.find(file), std::string::npos) << "file " << file << " not named in: " << err;
    EXPECT_NE(err.find(what), std::string::npos) << "\"" << what << "\" not in: " << err;
    EXPECT_TRUE(!err.empty() && err.find('\n') == err.size() - 1) << "not one line: " << err;
}

// ---- the test fixture: a temporary folder per test --------------------------

class quorvel_run : public ::testing::Test {
protected:
    void SetUp() override {
        std::string name = (fs::temp_directory_path() / "quorvel-e2e-XXXXXX").string();
        ASSERT_NE(::mkdtemp(name.data()), nullptr) << std::strerror(errno);
        root_ = name;
        work_ = root_ / "work";
        fs::create_directory(work_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // With in_work, the child runs in the work folder (for relative names).
    run_result run(std::vector<std::string> args, bool in_work = false) const {
        return run_binary(std::move(args), root_, in_work ? work_ : fs::path());
    }
    std::string at(std::string_view name) const { return (work_ / name).string(); }

    fs::path root_;
    fs::path work_;
};

// Table cases are named, in test names and in failure messages, by name.
template <class table_case>
void print_case(const table_case& c, std::ostream* os) {
    *os << c.name;
}

template <class table_case>
std::string case_name(const ::testing::TestParamInfo<table_case>& param) {
    return param.param.name;
}

// ---- conversions that complete ------------------------------------------------

struct conversion_case {
    const char* name;
    const char* input;     // fixture converted
    const char* expected;  // fixture holding the expected output bytes
    int count;             // records in the summary
    const char* warning;   // what the one line on standard error says; nullptr: none
};

const char packed_warning[] =
    ":1:118: record 2 begins inside a line, so the values before it are likely short or long; 9 "
    "records began inside a line";

const conversion_case conversions[] = {
    {"one_record_per_line_crlf", "twelve_crlf.tri", "twelve.raw", 12, nullptr},
    {"records_spread_over_lines", "twelve_spread.tri", "twelve.raw", 12, nullptr},
    {"several_records_per_line", "twelve_packed.tri", "twelve.raw", 12, packed_warning},
    {"last_value_ends_the_file", "twelve_no_eol.tri", "twelve.raw", 12, nullptr},
    {"trailing_partial_record", "twelve_partial.tri", "twelve.raw", 12, "10 values"},
    {"records_after_ctrl_z_unread", "ctrlz_tail.tri", "twelve.raw", 12, nullptr},
    {"ctrl_z_right_after_last_value", "ctrlz_at_end.tri", "twelve.raw", 12, nullptr},
    {"ctrl_z_inside_a_record", "ctrlz_mid.tri", "first5.raw", 5, "10 values"},
    {"empty_input", "empty.tri", "empty.raw", 0, "no record in the input"},
    {"white_space_only", "blank.tri", "empty.raw", 0, "no record in the input"},
    {"eform_fields", "eform.tri", "eform.raw", 5, nullptr},
    {"single_record", "eform_one.tri", "eform_one.raw", 1, nullptr},
};

void PrintTo(const conversion_case& c, std::ostream* os) { print_case(c, os); }

class conversion : public quorvel_run, public ::testing::WithParamInterface<conversion_case> {};

TEST_P(conversion, writes_expected_file_and_summary) {
    const conversion_case& c = GetParam();
    const std::string in = fixture(c.input);
    const std::string out = at("out.raw");
    const run_result r = run({in, out});
    EXPECT_EQ(r.status, status_done) << r.err;
    EXPECT_EQ(slurp(out), slurp(fixture(c.expected)));
    EXPECT_EQ(after_banner(r.out), progress(c.count) + summary(c.count));
    if (c.warning == nullptr) {
        EXPECT_EQ(r.err, "");
    } else {
        expect_one_line(r.err, in, c.warning);
    }
}

INSTANTIATE_TEST_SUITE_P(fixtures, conversion, ::testing::ValuesIn(conversions),
                         case_name<conversion_case>);

// More than one input block and more than one output buffer.
TEST_F(quorvel_run, thousands_of_records) {
    const std::string in = at("many.tri");
    const std::string out = at("out.raw");
    spill(in, numbered_records(2000));
    const run_result r = run({in, out});
    EXPECT_EQ(r.status, status_done) << r.err;
    EXPECT_EQ(slurp(out), repeat(one_to_nine_line, 2000));
    EXPECT_EQ(after_banner(r.out), progress(2000) + summary(2000));
    EXPECT_EQ(r.err, "");
}

TEST_F(quorvel_run, existing_longer_output_is_replaced) {
    const std::string out = at("out.raw");
    spill(out, std::string(50000, 'x') + "\r\n");
    const run_result r = run({fixture("twelve_crlf.tri"), out});
    EXPECT_EQ(r.status, status_done) << r.err;
    EXPECT_EQ(slurp(out), slurp(fixture("twelve.raw")));
}

TEST_F(quorvel_run, input_without_records_empties_existing_output) {
    for (const char* input : {"empty.tri", "blank.tri"}) {
        SCOPED_TRACE(input);
        const std::string out = at("out.raw");
        spill(out, "old line\r\n");
        const run_result r = run({fixture(input), out});
        EXPECT_EQ(r.status, status_done) << r.err;
        EXPECT_TRUE(fs::exists(out));
        EXPECT_EQ(slurp(out), "");
        EXPECT_EQ(after_banner(r.out), progress(0) + summary(0));
    }
}

// ---- the command line ----------------------------------------------------------

TEST_F(quorvel_run, no_arguments_show_usage_and_touch_nothing) {
    const run_result r = run({}, true);
    EXPECT_EQ(r.status, status_usage);
    EXPECT_EQ(after_banner(r.out), usage_text);
    EXPECT_EQ(r.err, help_hint);
    EXPECT_TRUE(fs::is_empty(work_));
}

// Quiet, the usage texts and the hint all go to standard error, the texts
// as they are.
TEST_F(quorvel_run, quiet_usage_goes_to_standard_error) {
    const run_result r = run({"-q", "new.raw"}, true);
    EXPECT_EQ(r.status, status_usage);
    EXPECT_EQ(r.out, "");
    std::string texts(usage_text);
    for (std::size_t at = 0; (at = texts.find("\r\n", at)) != std::string::npos;)
        texts.erase(at, 1);
    EXPECT_EQ(r.err, texts + std::string(help_hint));
    EXPECT_FALSE(fs::exists(at("new.raw")));
}

TEST_F(quorvel_run, one_argument_shows_usage_and_leaves_the_file_alone) {
    run_result r = run({"new.raw"}, true);
    EXPECT_EQ(r.status, status_usage);
    EXPECT_EQ(after_banner(r.out), usage_text);
    EXPECT_FALSE(fs::exists(at("new.raw")));

    spill(at("old.raw"), "keep\r\n");
    r = run({"old.raw"}, true);
    EXPECT_EQ(r.status, status_usage);
    EXPECT_EQ(after_banner(r.out), usage_text);
    EXPECT_EQ(r.err, help_hint);
    EXPECT_EQ(slurp(at("old.raw")), "keep\r\n");
}

TEST_F(quorvel_run, third_and_later_arguments_are_ignored) {
    spill(at("kept.raw"), "keep\r\n");
    const std::string out = at("out.raw");
    const run_result r = run({fixture("twelve_crlf.tri"), out, at("extra.raw"), at("kept.raw")});
    EXPECT_EQ(r.status, status_done) << r.err;
    EXPECT_EQ(slurp(out), slurp(fixture("twelve.raw")));
    EXPECT_EQ(after_banner(r.out), progress(12) + summary(12));
    EXPECT_FALSE(fs::exists(at("extra.raw")));
    EXPECT_EQ(slurp(at("kept.raw")), "keep\r\n");
    expect_one_line(r.err, at("kept.raw"),
                    "to convert several files into a folder, use quorvel -o DIR");
}

// ---- files that cannot be used -----------------------------------------------

TEST_F(quorvel_run, missing_input_creates_no_output) {
    const std::string in = at("none.tri");
    const std::string out = at("out.raw");
    const run_result r = run({in, out});
    EXPECT_EQ(r.status, status_open);
    expect_one_line(r.err, in, std::strerror(ENOENT));
    EXPECT_EQ(after_banner(r.out), "");
    EXPECT_FALSE(fs::exists(out));
}

// A name holding a line feed or ESC must not split the message or send a
// control sequence to the terminal: control bytes are shown as \xNN.
TEST_F(quorvel_run, control_bytes_in_names_are_shown_escaped) {
    const std::string in = at("bad\nname\x1b[2J.tri");
    const run_result r = run({in, at("out.raw")});
    EXPECT_EQ(r.status, status_open);
    expect_one_line(r.err, at("bad\\x0Aname\\x1B[2J.tri"), std::strerror(ENOENT));
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
}

TEST_F(quorvel_run, missing_input_leaves_existing_output_untouched) {
    const std::string out = at("out.raw");
    spill(out, "old line\r\n");
    const run_result r = run({at("none.tri"), out});
    EXPECT_EQ(r.status, status_open);
    EXPECT_EQ(slurp(out), "old line\r\n");
}

TEST_F(quorvel_run, output_that_cannot_be_created) {
    struct bad_output {
        std::string path;
        int cause;
    };
    std::vector<bad_output> cases = {{at("no/such/folder/out.raw"), ENOENT},
                                     {work_.string(), EISDIR}};
    const std::string read_only = at("read_only.raw");
    spill(read_only, "keep\r\n");
    fs::permissions(read_only, fs::perms::owner_read);
    if (::geteuid() != 0) cases.push_back({read_only, EACCES});  // root may write anyway

    for (const bad_output& c : cases) {
        SCOPED_TRACE(c.path);
        const run_result r = run({fixture("twelve_crlf.tri"), c.path});
        EXPECT_EQ(r.status, status_open);
        expect_one_line(r.err, c.path, std::strerror(c.cause));
        EXPECT_EQ(after_banner(r.out), "");
    }
    if (::geteuid() != 0) {
        EXPECT_EQ(slurp(read_only), "keep\r\n");
    }
}

// The input named again as output, directly or through a link, is refused
// before anything is emptied.
TEST_F(quorvel_run, output_naming_the_input_is_refused) {
    const std::string data = slurp(fixture("twelve_crlf.tri"));
    spill(at("in.tri"), data);
    fs::create_symlink("in.tri", at("soft.tri"));
    fs::create_hard_link(at("in.tri"), at("hard.tri"));
    for (const char* out : {"in.tri", "./in.tri", "soft.tri", "hard.tri"}) {
        SCOPED_TRACE(out);
        const run_result r = run({"in.tri", out}, true);
        EXPECT_EQ(r.status, status_open);
        expect_one_line(r.err, out, "is the input file in.tri");
        EXPECT_EQ(after_banner(r.out), "");
        EXPECT_EQ(slurp(at("in.tri")), data);
    }
}

// A folder is refused when it is opened, as a missing input: an existing
// output keeps its content.
TEST_F(quorvel_run, input_that_is_a_folder_cannot_be_opened) {
    const std::string in = at("folder");
    const std::string out = at("out.raw");
    fs::create_directory(in);
    spill(out, "old line\r\n");
    const run_result r = run({in, out});
    EXPECT_EQ(r.status, status_open);
    expect_one_line(r.err, in, std::strerror(EISDIR));
    EXPECT_EQ(after_banner(r.out), "");
    EXPECT_EQ(slurp(out), "old line\r\n");
}

// A read that fails: the memory of the process itself at address 0.
TEST_F(quorvel_run, read_error_keeps_an_empty_output) {
    if (!fs::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem";
    const std::string out = at("out.raw");
    const run_result r = run({"/proc/self/mem", out});
    EXPECT_EQ(r.status, status_io);
    expect_one_line(r.err, "/proc/self/mem", std::strerror(EIO));
    EXPECT_EQ(after_banner(r.out), progress(0));
    EXPECT_EQ(slurp(out), "");
}

// A full disk: at the close for a small output, in the middle of the run for
// one larger than the output buffer.
TEST_F(quorvel_run, full_disk_fails_to_write) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const std::string big = at("many.tri");
    spill(big, numbered_records(2000));
    for (const std::string& in : {fixture("twelve_crlf.tri"), big}) {
        SCOPED_TRACE(in);
        const run_result r = run({in, "/dev/full"});
        EXPECT_EQ(r.status, status_io);
        expect_one_line(r.err, "/dev/full", std::strerror(ENOSPC));
        const std::string shown = after_banner(r.out);
        EXPECT_EQ(shown.rfind(progress(0), 0), 0u) << shown;
        EXPECT_EQ(shown.find("Conversion complete"), std::string::npos) << shown;
    }
}

// ---- the renderer's file as the output ------------------------------------------

// Names that put a TRIANGLE file second: it is refused before anything is
// read or written, whatever its line ends, and keeps its bytes.
struct renderer_output_case {
    const char* name;
    std::vector<std::string> args;  // run in the work folder, which holds the files below
    const char* refused;            // the output named in the message
};

void PrintTo(const renderer_output_case& c, std::ostream* os) { print_case(c, os); }

const renderer_output_case renderer_outputs[] = {
    {"glob_of_three", {"a.tri", "b.tri", "c.tri"}, "b.tri"},
    {"glob_into_a_mesh_name", {"a.tri", "b.tri", "out.obj"}, "b.tri"},
    {"swapped_with_raw", {"scene.raw", "a.tri"}, "a.tri"},
    {"swapped_with_stl", {"scene.stl", "a.tri"}, "a.tri"},
    {"crlf_line_ends", {"a.tri", "crlf.tri"}, "crlf.tri"},
    {"standard_input", {"-", "a.tri"}, "a.tri"},
    {"format_chosen", {"-f", "glb", "a.tri", "b.tri"}, "b.tri"},
};

class renderer_output : public quorvel_run,
                        public ::testing::WithParamInterface<renderer_output_case> {};

TEST_P(renderer_output, is_refused_and_kept) {
    const renderer_output_case& c = GetParam();
    const std::string lf = slurp(fixture("twelve_spread.tri"));
    const std::string record_a_line = numbered_records(3);
    spill(at("a.tri"), record_a_line);
    spill(at("b.tri"), "\n\n" + record_a_line);
    spill(at("c.tri"), record_a_line);
    spill(at("crlf.tri"), slurp(fixture("twelve_crlf.tri")));
    ASSERT_EQ(run({"a.tri", "scene.raw"}, true).status, status_done);
    ASSERT_EQ(run({"a.tri", "scene.stl"}, true).status, status_done);
    const std::string kept = slurp(at(c.refused));
    const run_result r = run(c.args, true);
    EXPECT_EQ(r.status, status_open);
    const std::string last = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
    expect_one_line(last, c.refused, "holds TRIANGLE records");
    EXPECT_NE(last.find("remove it first"), std::string::npos) << last;
    EXPECT_EQ(slurp(at(c.refused)), kept);
    EXPECT_FALSE(fs::exists(at("out.obj")));
    EXPECT_EQ(after_banner(r.out), "");
}

INSTANTIATE_TEST_SUITE_P(names, renderer_output, ::testing::ValuesIn(renderer_outputs),
                         case_name<renderer_output_case>);

// Every format's own output is replaced by the next run into it, glTF's
// JSON and the binary forms included; so is a file whose 24 numbers are
// not on its first line, and a binary STL whose free header holds them.
TEST_F(quorvel_run, outputs_of_every_format_are_replaced) {
    const std::string in = fixture("twelve_crlf.tri");
    for (const char* name : {"out.raw", "out.stl", "out.obj", "out.ply", "out.glb", "out.gltf"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(run({in, at(name)}).status, status_done);
        const std::string first = slurp(at(name));
        spill(at(name), first.substr(0, first.size() / 2));
        const run_result r = run({in, at(name)});
        EXPECT_EQ(r.status, status_done) << r.err;
        EXPECT_EQ(slurp(at(name)), first);
    }
    spill(at("second.raw"), "1 2 3\n" + numbered_records(1));
    EXPECT_EQ(run({in, at("second.raw")}).status, status_done);
    EXPECT_EQ(slurp(at("second.raw")), slurp(fixture("twelve.raw")));

    std::string header;
    for (int i = 1; i <= 24; ++i) header += std::to_string(i) + " ";
    header.resize(79, ' ');
    spill(at("free.stl"), header + "\n" + std::string("\1\0\0\0", 4) + std::string(50, '\0'));
    const run_result r = run({in, at("free.stl")});
    EXPECT_EQ(r.status, status_done) << r.err;
    EXPECT_EQ(slurp(at("free.stl")).size(), 84U + 12 * 50);
}

// ---- records that begin inside a line ------------------------------------------

// Record i of ten, one a line, holds 100 i ... 100 i + 23; `change` edits
// its text.
template <class edit>
std::string ten_records(const char* end, edit change) {
    std::string text;
    for (int i = 1; i <= 10; ++i) {
        std::string line;
        for (int j = 0; j < 24; ++j) {
            if (j != 0) line += ' ';
            line += std::to_string(100 * i + j);
        }
        change(i, line);
        text += line + end;
    }
    return text;
}

struct inside_line_case {
    const char* name;
    std::string text;
    bool strict;
    int status;
    int lines;            // of the raw output
    const char* message;  // a line on standard error after "quorvel: <input>"; "": none
};

void PrintTo(const inside_line_case& c, std::ostream* os) { print_case(c, os); }

void missing_value(int i, std::string& line) {
    if (i == 4) line.erase(line.find(" 405"), 4);
}

// Record i on two lines, the second from its 13th value.
void spread_line(int i, std::string& line) {
    const std::string blank_before = ' ' + std::to_string(100 * i + 12);
    line[line.find(blank_before)] = '\n';
}

std::string raw_lines() {
    return repeat(
        "1.000000e+00 2.000000e+00 3.000000e+00 4.000000e+00 5.000000e+00 6.000000e+00 "
        "7.000000e+00 8.000000e+00 9.000000e+00\r\n",
        16);
}

const inside_line_case inside_line_cases[] = {
    {"value_missing", ten_records("\n", missing_value), false, status_done, 9,
     ":5:5: record 5 begins inside a line, so the values before it are likely short or long; 6 "
     "records began inside a line"},
    {"value_missing_strict", ten_records("\n", missing_value), true, status_bad_text, 3,
     ":4:1: record 4 ends inside a line, so its values are likely short or long (3 records "
     "written)"},
    {"value_extra", ten_records("\n", [](int i, std::string& l) { l += i == 4 ? " 7" : ""; }),
     false, status_done, 10, ": ignored 1 values after the last complete record"},
    {"value_extra_strict",
     ten_records("\n", [](int i, std::string& l) { l += i == 4 ? " 7" : ""; }), true,
     status_bad_text, 3,
     ":4:1: record 4 ends inside a line, so its values are likely short or long (3 records "
     "written)"},
    {"carriage_return_alone", ten_records("\r", [](int, std::string&) {}), false, status_done, 9,
     ": ignored 15 values after the last complete record"},
    {"carriage_return_alone_strict", ten_records("\r", [](int, std::string&) {}), true,
     status_bad_text, 0,
     ":1:1: record 1 ends inside a line, as the file's lines end with a carriage return alone, "
     "which ends no line (0 records written)"},
    {"raw_file_as_input", raw_lines(), false, status_done, 6,
     ":3:79: record 2 begins inside a line, so the values before it are likely short or long; 4 "
     "records began inside a line"},
    {"raw_file_as_input_strict", raw_lines(), true, status_bad_text, 0,
     ":1:1: record 1 ends inside a line, so its values are likely short or long (0 records "
     "written)"},
    {"records_spread_over_lines", ten_records("\n", spread_line), false, status_done, 10, ""},
    {"records_spread_over_lines_strict", ten_records("\r\n", spread_line), true, status_done, 10,
     ""},
};

class inside_line : public quorvel_run, public ::testing::WithParamInterface<inside_line_case> {};

TEST_P(inside_line, warns_or_stops_strict) {
    const inside_line_case& c = GetParam();
    const std::string in = at("in.tri");
    spill(in, c.text);
    std::vector<std::string> args = {in, at("out.raw")};
    if (c.strict) args.insert(args.begin(), "--strict");
    const run_result r = run(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    const std::string out = slurp(at("out.raw"));
    EXPECT_EQ(static_cast<int>(std::count(out.begin(), out.end(), '\n')), c.lines);
    if (*c.message == '\0') {
        EXPECT_EQ(r.err, "");
        return;
    }
    const std::string line = "quorvel: " + in + c.message + "\n";
    EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(texts, inside_line, ::testing::ValuesIn(inside_line_cases),
                         case_name<inside_line_case>);

// The plain run's warning comes once, before the line on values left over.
TEST_F(quorvel_run, one_warning_on_records_inside_lines) {
    const std::string in = at("in.tri");
    spill(in, ten_records("\r", [](int, std::string&) {}));
    const run_result r = run({in, at("out.raw")});
    EXPECT_EQ(r.err, "quorvel: " + in +
                         ":1:100: record 2 begins inside a line, as the file's lines end with a "
                         "carriage return alone, which ends no line; 9 records began inside a "
                         "line\nquorvel: " +
                         in + ": ignored 15 values after the last complete record\n");
}

// ---- text that is no number ------------------------------------------------------

struct bad_text_case {
    const char* name;
    const char* input;     // fixture converted
    const char* expected;  // fixture holding the records written before the text
    int written;
    const char* report;  // the message after "quorvel: <input>"
};

const bad_text_case bad_texts[] = {
    {"letter_inside_a_record", "bad_alpha.tri", "first3.raw", 3,
     ":4:16: not a number at 'a' (3 records written)"},
    {"nul_byte", "bad_nul.tri", "first3.raw", 3, ":4:6: not a number at \\x00 (3 records written)"},
    {"byte_above_127", "bad_high.tri", "first3.raw", 3,
     ":2:1: not a number at \\xFF (3 records written)"},
    {"unsigned_word_in_first_record", "bad_first.tri", "empty.raw", 0,
     ":1:7: not a number at 'I' (0 records written)"},
};

void PrintTo(const bad_text_case& c, std::ostream* os) { print_case(c, os); }

class bad_text : public quorvel_run, public ::testing::WithParamInterface<bad_text_case> {};

TEST_P(bad_text, keeps_earlier_records_and_reports_the_place) {
    const bad_text_case& c = GetParam();
    const std::string in = fixture(c.input);
    const std::string out = at("out.raw");
    const run_result r = run({in, out});
    EXPECT_EQ(r.status, status_bad_text);
    // The last line; a fixture of several records a line draws a warning
    // before it.
    const std::size_t last = r.err.rfind('\n', r.err.size() - 2);
    EXPECT_EQ(r.err.substr(last == std::string::npos ? 0 : last + 1),
              "quorvel: " + in + c.report + "\n");
    EXPECT_EQ(slurp(out), slurp(fixture(c.expected)));
    EXPECT_EQ(after_banner(r.out), progress(c.written));
}

INSTANTIATE_TEST_SUITE_P(fixtures, bad_text, ::testing::ValuesIn(bad_texts),
                         case_name<bad_text_case>);

// The place is counted across input blocks, and every record before it has
// left the output buffer.
TEST_F(quorvel_run, bad_text_after_thousands_of_records) {
    const std::string in = at("many.tri");
    const std::string out = at("out.raw");
    spill(in, numbered_records(2000) + "1 2 3 ? 5\r\n");
    const run_result r = run({in, out});
    EXPECT_EQ(r.status, status_bad_text);
    EXPECT_EQ(r.err, "quorvel: " + in + ":2001:7: not a number at '?' (2000 records written)\n");
    EXPECT_EQ(slurp(out), repeat(one_to_nine_line, 2000));
    EXPECT_EQ(after_banner(r.out), progress(2000));
}

}  // namespace
