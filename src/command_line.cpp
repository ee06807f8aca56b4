#include "command_line.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <system_error>

namespace quorvel {

namespace {

constexpr std::string_view format_names[] = {"raw", "stl", "obj", "ply", "glb", "gltf"};

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char c = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (c != b[i]) return false;
    }
    return true;
}

void add_name(command_line& cl, const char* name) {
    if (cl.names == 0) cl.input = name;
    if (cl.names == 1) cl.output = name;
    if (cl.names >= 2) cl.ignored.push_back(name);
    cl.all_names.push_back(name);
    ++cl.names;
}

// ---- what each option does -------------------------------------------------------

command_line_error set_format(command_line& cl, const char* name) {
    cl.format = format_named(name);
    if (!cl.format) return {"unknown format (raw, stl, obj, ply, glb or gltf):", name};
    return {};
}

command_line_error set_help(command_line& cl, const char*) {
    cl.help = true;
    return {};
}

command_line_error set_version(command_line& cl, const char*) {
    cl.version = true;
    return {};
}

command_line_error set_weld(command_line& cl, const char*) {
    cl.mesh.weld = true;
    return {};
}

command_line_error set_no_normals(command_line& cl, const char*) {
    cl.mesh.normals = false;
    return {};
}

command_line_error set_no_uv(command_line& cl, const char*) {
    cl.mesh.uv = false;
    return {};
}

command_line_error set_quiet(command_line& cl, const char*) {
    cl.quiet = true;
    return {};
}

command_line_error set_strict(command_line& cl, const char*) {
    cl.strict = true;
    return {};
}

command_line_error set_stats(command_line& cl, const char*) {
    cl.stats = true;
    return {};
}

command_line_error set_axes(command_line& cl, const char* text) {
    const std::optional<axis_map> axes = parse_axes(text);
    if (!axes)
        return {"--axes needs three different axes x, y, z, each with an optional '-' (as x,-z,y):",
                text};
    cl.axes = *axes;
    return {};
}

command_line_error set_scale(command_line& cl, const char* text) {
    scale_factor::refusal why{};
    cl.scale = scale_factor::parse(text, why);
    if (why == scale_factor::refusal::too_long)
        return {"--scale takes at most 800 significant digits:", text};
    if (!cl.scale)
        return {"--scale needs a positive finite decimal number (as 25.4 or 1e-3):", text};
    return {};
}

command_line_error set_jobs(command_line& cl, const char* text) {
    int n = 0;
    const std::string_view t = text;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), n);
    if (error != std::errc{} || end != t.data() + t.size() || n < 1)
        return {"number of jobs must be a whole number from 1:", text};
    cl.jobs = n;
    return {};
}

command_line_error set_output_dir(command_line& cl, const char* name) {
    if (*name == '\0') return {"option needs a folder name:", name};
    cl.output_dir = name;
    return {};
}

// ---- the options -------------------------------------------------------------------

// One option: its long name (without "--"), its letter ('\0' for none),
// whether it takes a value, the message when its value is missing, and
// what it does. A new option is one more row here and, when it needs one,
// a set_ function above.
struct option_rule {
    const char* name;
    char letter;
    bool takes_value;
    const char* value_missing;  // for options that take a value; null: a plain message
    command_line_error (*apply)(command_line& cl, const char* value);
};

constexpr option_rule rules[] = {
    {"format", 'f', true,
     "option needs a format name (raw, stl, obj, ply, glb or gltf):", set_format},
    {"weld", '\0', false, nullptr, set_weld},
    {"no-normals", '\0', false, nullptr, set_no_normals},
    {"no-uv", '\0', false, nullptr, set_no_uv},
    {"quiet", 'q', false, nullptr, set_quiet},
    {"strict", '\0', false, nullptr, set_strict},
    {"stats", '\0', false, nullptr, set_stats},
    {"axes", '\0', true, "option needs three axes (as x,-z,y):", set_axes},
    {"scale", '\0', true, "option needs a factor (as 25.4):", set_scale},
    {"output-dir", 'o', true, "option needs a folder name:", set_output_dir},
    {"jobs", 'j', true, "option needs a number of jobs:", set_jobs},
    {"help", '\0', false, nullptr, set_help},
    {"version", '\0', false, nullptr, set_version},
};
constexpr std::size_t rule_count = std::size(rules);

// getopt_long gives a long option the value first_long + its row, above
// every letter.
constexpr int first_long = 256;

// The tables getopt_long reads, made from the rules. The letters start
// with "-": names come back in their order, as option 1, whatever
// POSIXLY_CORRECT says, so that they are never moved behind the options.
struct getopt_tables {
    std::array<char, 2 + 2 * rule_count> letters{};
    std::array<::option, rule_count + 1> longs{};
};

getopt_tables make_tables() {
    getopt_tables t;
    std::size_t n = 0;
    t.letters[n++] = '-';
    for (std::size_t i = 0; i < rule_count; ++i) {
        const option_rule& r = rules[i];
        t.longs[i] = {r.name, r.takes_value ? required_argument : no_argument, nullptr,
                      first_long + static_cast<int>(i)};
        if (r.letter == '\0') continue;
        t.letters[n++] = r.letter;
        if (r.takes_value) t.letters[n++] = ':';
    }
    return t;
}

const getopt_tables& tables() {
    static const getopt_tables t = make_tables();
    return t;
}

const option_rule* rule_of_letter(int letter) {
    for (const option_rule& r : rules)
        if (r.letter != '\0' && r.letter == letter) return &r;
    return nullptr;
}

// ---- refusals ----------------------------------------------------------------------

const char* value_missing(const option_rule& r) {
    return r.value_missing != nullptr ? r.value_missing : "option needs a value:";
}

// A long option getopt_long refused ("--name" or "--name=value"): unknown,
// a prefix of more than one, a value it does not take, or its value
// missing. getopt_long says only that it refused; the words come from the
// rules.
command_line_error refused_long(const char* arg) {
    const std::string_view given = arg;
    const std::string_view name = given.substr(2, given.find('=') - 2);
    const bool has_value = given.find('=') != std::string_view::npos;
    const option_rule* found = nullptr;
    int matches = 0;
    for (const option_rule& r : rules) {
        const std::string_view full = r.name;
        if (full == name) {
            found = &r;
            matches = 1;
            break;
        }
        if (!name.empty() && full.starts_with(name)) {
            found = &r;
            ++matches;
        }
    }
    const std::string shown(name.empty() ? given : given.substr(0, 2 + name.size()));
    if (matches == 0) return {"unknown option (try --help):", shown};
    if (matches > 1) return {"ambiguous option (try --help):", shown};
    if (!found->takes_value && has_value) return {"option takes no value:", std::string(given)};
    return {value_missing(*found), std::string(given)};
}

// A letter getopt_long refused: unknown, or its value missing.
command_line_error refused_letter(int letter) {
    const char text[] = {'-', static_cast<char>(letter), '\0'};
    const option_rule* r = rule_of_letter(letter);
    if (r != nullptr && r->takes_value) return {value_missing(*r), text};
    return {"unknown option (try --help):", text};
}

}  // namespace

command_line_error parse_command_line(int argc, char** argv, command_line& cl) {
    const getopt_tables& t = tables();
    opterr = 0;  // its own messages off: the caller says what went wrong, in one line
    optind = 0;  // a fresh start, also after an earlier parse (glibc and MinGW-w64 alike)
    for (;;) {
        // The argument getopt_long is at: a bundle of letters keeps its place
        // until its last letter.
        const int at = std::max(optind, 1);
        const int c = ::getopt_long(argc, argv, t.letters.data(), t.longs.data(), nullptr);
        if (c == -1) break;
        if (c == 1) {
            add_name(cl, optarg);
            continue;
        }
        if (c == '?' || c == ':') {
            const char* arg = argv[at];
            return arg[1] == '-' ? refused_long(arg) : refused_letter(optopt);
        }
        const option_rule* r = c >= first_long ? &rules[c - first_long] : rule_of_letter(c);
        if (r == nullptr) return refused_letter(c);
        if (command_line_error e = r->apply(cl, optarg); e.message != nullptr) return e;
    }
    // After "--", every argument is a name.
    for (int i = optind; i < argc; ++i) add_name(cl, argv[i]);
    return {};
}

std::optional<output_format> format_named(std::string_view name) {
    for (std::size_t i = 0; i < std::size(format_names); ++i)
        if (equal_ignoring_case(name, format_names[i])) return static_cast<output_format>(i);
    return std::nullopt;
}

output_format format_of_name(std::string_view path) {
    const std::size_t dot = path.find_last_of("./\\");
    if (dot == std::string_view::npos || path[dot] != '.') return output_format::raw;
    const std::string_view extension = path.substr(dot + 1);
    for (std::size_t i = 1; i < std::size(format_names); ++i)
        if (equal_ignoring_case(extension, format_names[i])) return static_cast<output_format>(i);
    return output_format::raw;
}

const char* format_name(output_format f) {
    return format_names[static_cast<std::size_t>(f)].data();
}

}  // namespace quorvel
