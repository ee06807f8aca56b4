#include "command_line.h"

#include <cstring>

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
    ++cl.names;
}

command_line_error set_format(command_line& cl, const char* name) {
    cl.format = format_named(name);
    if (!cl.format) return {"unknown format (raw, stl, obj, ply, glb or gltf):", name};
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

// An option that takes a value, as "--name=VALUE" or "--name VALUE": sets
// it with `set`, taking `next` when the value is not in arg itself.
template <class Set>
command_line_error valued(std::string_view a, const char* arg, const char* next, bool& used_next,
                          command_line& cl, Set set) {
    const std::size_t equals = a.find('=');
    if (equals != std::string_view::npos) return set(cl, arg + equals + 1);
    if (next == nullptr) return {"option needs a value:", arg};
    used_next = true;
    return set(cl, next);
}

// One argument that starts with "-"; `next` is the argument after it, taken
// when the option needs a value and has none of its own. Sets used_next.
command_line_error parse_option(const char* arg, const char* next, bool& used_next,
                                command_line& cl) {
    const std::string_view a = arg;
    if (a == "--help")
        cl.help = true;
    else if (a == "--version")
        cl.version = true;
    else if (a == "--weld")
        cl.mesh.weld = true;
    else if (a == "--no-normals")
        cl.mesh.normals = false;
    else if (a == "--no-uv")
        cl.mesh.uv = false;
    else if (a == "-q" || a == "--quiet")
        cl.quiet = true;
    else if (a == "--strict")
        cl.strict = true;
    else if (a == "--axes" || a.starts_with("--axes="))
        return valued(a, arg, next, used_next, cl, set_axes);
    else if (a == "--scale" || a.starts_with("--scale="))
        return valued(a, arg, next, used_next, cl, set_scale);
    else if (a.starts_with("--format="))
        return set_format(cl, arg + std::strlen("--format="));
    else if (a.starts_with("-f") && a.size() > 2)
        return set_format(cl, arg + 2);
    else if (a == "-f" || a == "--format") {
        if (next == nullptr)
            return {"option needs a format name (raw, stl, obj, ply, glb or gltf):", arg};
        used_next = true;
        return set_format(cl, next);
    } else {
        return {"unknown option (try --help):", arg};
    }
    return {};
}

}  // namespace

command_line_error parse_command_line(int argc, char** argv, command_line& cl) {
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (options_ended || arg[0] != '-' || arg[1] == '\0') {
            add_name(cl, arg);
        } else if (std::strcmp(arg, "--") == 0) {
            options_ended = true;
        } else {
            bool used_next = false;
            const command_line_error e =
                parse_option(arg, i + 1 < argc ? argv[i + 1] : nullptr, used_next, cl);
            if (e.message != nullptr) return e;
            if (used_next) ++i;
        }
    }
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
