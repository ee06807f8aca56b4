// The command line as GNU tools take it, through the C library's
// getopt_long: every form of an option, names in their order with "-" and
// anything after "--" a name, and each refusal with the argument it names.
// Every case parses afresh in the same process, as the parser must allow.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "command_line.h"

using namespace quorvel;

namespace {

struct parsed {
    command_line cl;
    command_line_error error;
};

// Parses the words of `args` (split at blanks) after a program name; the
// strings live in `words` as getopt_long may reorder pointers.
parsed parse(const std::string& args, std::vector<std::string>& words) {
    words = {"quorvel"};
    std::istringstream in(args);
    for (std::string w; in >> w;) words.push_back(w == "''" ? std::string() : w);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    parsed p;
    p.error = parse_command_line(static_cast<int>(words.size()), argv.data(), p.cl);
    return p;
}

// What a parse gave, in one line: the error, or the names and options.
std::string describe(const parsed& p) {
    if (p.error.message != nullptr)
        return std::string(p.error.message) + " '" + p.error.argument + "'";
    const command_line& cl = p.cl;
    std::string s = "names " + std::to_string(cl.names) + ":";
    if (cl.input != nullptr) s += std::string(" [") + cl.input + "]";
    if (cl.output != nullptr) s += std::string(" [") + cl.output + "]";
    for (const char* name : cl.ignored) s += std::string(" ignored [") + name + "]";
    if (cl.format) s += std::string(" format=") + format_name(*cl.format);
    if (cl.mesh.weld) s += " weld";
    if (!cl.mesh.normals) s += " no-normals";
    if (!cl.mesh.uv) s += " no-uv";
    if (cl.quiet) s += " quiet";
    if (cl.strict) s += " strict";
    if (cl.help) s += " help";
    if (cl.version) s += " version";
    return s;
}

std::string describe(const std::string& args) {
    std::vector<std::string> words;
    return describe(parse(args, words));
}

struct form {
    const char* args;
    const char* gives;
};

void PrintTo(const form& f, std::ostream* os) { *os << "[" << f.args << "]"; }

const form forms[] = {
    // A value attached or apart, short or long, the long name shortened.
    {"-f obj in out", "names 2: [in] [out] format=obj"},
    {"-fobj in out", "names 2: [in] [out] format=obj"},
    {"--format obj in out", "names 2: [in] [out] format=obj"},
    {"--format=obj in out", "names 2: [in] [out] format=obj"},
    {"--forma=obj in out", "names 2: [in] [out] format=obj"},
    {"--f OBJ in out", "names 2: [in] [out] format=obj"},
    {"in out --form ply", "names 2: [in] [out] format=ply"},
    // Letters bundled, the value last in the bundle or after it.
    {"-qf obj in out", "names 2: [in] [out] format=obj quiet"},
    {"-qfobj in out", "names 2: [in] [out] format=obj quiet"},
    {"in -qfstl out -q", "names 2: [in] [out] format=stl quiet"},
    {"-fq in out", "unknown format (raw, stl, obj, ply, glb or gltf): 'q'"},
    // Options anywhere, the later of two values kept, every long name and
    // its prefixes.
    {"in --weld out", "names 2: [in] [out] weld"},
    {"in out --weld -f stl -f glb", "names 2: [in] [out] format=glb weld"},
    {"--we --no-n --no-u --str --qu in out",
     "names 2: [in] [out] weld no-normals no-uv quiet strict"},
    {"--weld --no-normals --no-uv --strict --quiet in out",
     "names 2: [in] [out] weld no-normals no-uv quiet strict"},
    {"--h", "names 0: help"},
    {"--vers", "names 0: version"},
    {"in out --help --version", "names 2: [in] [out] help version"},
    // Names in their order; the third and later kept apart; "-" a name.
    {"", "names 0:"},
    {"in", "names 1: [in]"},
    {"a -q b c -f obj d", "names 4: [a] [b] ignored [c] ignored [d] format=obj quiet"},
    {"- out", "names 2: [-] [out]"},
    {"in -", "names 2: [in] [-]"},
    {"-q - -", "names 2: [-] [-] quiet"},
    // After "--" every argument is a name, options and "--" included;
    // "./-x" is a name anywhere.
    {"-- -in -out", "names 2: [-in] [-out]"},
    {"-q -- -f obj", "names 2: [-f] [obj] quiet"},
    {"in -- --weld", "names 2: [in] [--weld]"},
    {"-- -- --", "names 2: [--] [--]"},
    {"-- - -x -y", "names 3: [-] [-x] ignored [-y]"},
    {"a b -- -c", "names 3: [a] [b] ignored [-c]"},
    {"-f stl -- -qfobj --format=ply", "names 2: [-qfobj] [--format=ply] format=stl"},
    {"./-x ./--weld", "names 2: [./-x] [./--weld]"},
    {"--", "names 0:"},
    // Refusals: the option as given, or the one letter of a bundle.
    {"--bogus in out", "unknown option (try --help): '--bogus'"},
    {"--bogus=3 in out", "unknown option (try --help): '--bogus'"},
    {"in out -x", "unknown option (try --help): '-x'"},
    {"-qx in out", "unknown option (try --help): '-x'"},
    {"-Q in out", "unknown option (try --help): '-Q'"},
    {"--no in out", "ambiguous option (try --help): '--no'"},
    {"--weld=yes in out", "option takes no value: '--weld=yes'"},
    {"--qu=1 in out", "option takes no value: '--qu=1'"},
    {"in out -f", "option needs a format name (raw, stl, obj, ply, glb or gltf): '-f'"},
    {"in out -qf", "option needs a format name (raw, stl, obj, ply, glb or gltf): '-f'"},
    {"in out --format", "option needs a format name (raw, stl, obj, ply, glb or gltf): '--format'"},
    {"in out --form", "option needs a format name (raw, stl, obj, ply, glb or gltf): '--form'"},
    {"-f xyz in out", "unknown format (raw, stl, obj, ply, glb or gltf): 'xyz'"},
    {"--format= in out", "unknown format (raw, stl, obj, ply, glb or gltf): ''"},
    {"-f -- in out", "unknown format (raw, stl, obj, ply, glb or gltf): '--'"},
    {"--bogus --weld=1", "unknown option (try --help): '--bogus'"},
};

class option_forms : public ::testing::TestWithParam<form> {};

TEST_P(option_forms, parse_as_gnu_tools_do) {
    EXPECT_EQ(describe(GetParam().args), GetParam().gives);
}

// POSIXLY_CORRECT would stop getopt_long at the first name: options after
// the names must still count, and names keep their order.
TEST_P(option_forms, same_with_posixly_correct) {
    ASSERT_EQ(::setenv("POSIXLY_CORRECT", "1", 1), 0);
    const std::string got = describe(GetParam().args);
    ::unsetenv("POSIXLY_CORRECT");
    EXPECT_EQ(got, GetParam().gives);
}

INSTANTIATE_TEST_SUITE_P(table, option_forms, ::testing::ValuesIn(forms));

// A parse that stopped inside a bundle leaves nothing behind for the next.
TEST(command_line, parses_afresh_after_a_refusal_inside_a_bundle) {
    EXPECT_EQ(describe("-xq in out"), "unknown option (try --help): '-x'");
    EXPECT_EQ(describe("-q in out"), "names 2: [in] [out] quiet");
    EXPECT_EQ(describe("in out -qf"),
              "option needs a format name (raw, stl, obj, ply, glb or gltf): '-f'");
    EXPECT_EQ(describe("a b"), "names 2: [a] [b]");
}

// The arguments keep their order: getopt_long moves nothing.
TEST(command_line, leaves_the_arguments_in_place) {
    std::vector<std::string> words;
    std::vector<char*> argv;
    const std::string args = "a -q b --weld c -- -d";
    words = {"quorvel", "a", "-q", "b", "--weld", "c", "--", "-d"};
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::vector<char*> before = argv;
    command_line cl;
    EXPECT_EQ(parse_command_line(static_cast<int>(words.size()), argv.data(), cl).message, nullptr);
    EXPECT_EQ(argv, before) << args;
    EXPECT_EQ(cl.names, 4);
}

}  // namespace
