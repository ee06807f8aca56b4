#include "record_transform.h"

#include <bit>
#include <cstring>

#include "single_bits.h"

namespace quorvel {

namespace {

// Where the values of corner c (0, 1, 2) stand in a record: its position's
// and normal's x, y, z and its texture coordinate's u, v.
constexpr std::size_t position_at(std::size_t c, std::size_t axis) { return 3 * c + axis; }
constexpr std::size_t normal_at(std::size_t c, std::size_t axis) {
    return corner_value_count + 3 * c + axis;
}
constexpr std::size_t uv_at(std::size_t c, std::size_t k) {
    return 2 * corner_value_count + 2 * c + k;
}

}  // namespace

bool axis_map::is_identity() const noexcept {
    return from == std::array<std::uint8_t, 3>{0, 1, 2} &&
           negate == std::array<bool, 3>{false, false, false};
}

bool axis_map::mirrors() const noexcept {
    // A permutation of three is odd when it fixes exactly one place (a swap),
    // even when it fixes all or none (the identity or a rotation).
    int fixed = 0, signs = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        fixed += from[i] == i ? 1 : 0;
        signs += negate[i] ? 1 : 0;
    }
    return ((fixed == 1 ? 1 : 0) + signs) % 2 == 1;
}

std::optional<axis_map> parse_axes(std::string_view text) {
    axis_map m;
    bool seen[3] = {false, false, false};
    std::size_t i = 0;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        if (axis > 0 && (i >= text.size() || text[i++] != ',')) return std::nullopt;
        m.negate[axis] = i < text.size() && text[i] == '-';
        if (m.negate[axis]) ++i;
        if (i >= text.size() || text[i] < 'x' || text[i] > 'z') return std::nullopt;
        const auto from = static_cast<std::uint8_t>(text[i++] - 'x');
        if (seen[from]) return std::nullopt;
        seen[from] = true;
        m.from[axis] = from;
    }
    if (i != text.size()) return std::nullopt;
    return m;
}

record_transform::record_transform(const axis_map& axes,
                                   const std::optional<scale_factor>& scale) noexcept {
    if (scale && !scale->is_one()) scale_ = &*scale;
    identity_ = axes.is_identity() && scale_ == nullptr;
    const bool mirror = axes.mirrors();
    for (std::size_t c = 0; c < 3; ++c) {
        // A mirror takes corner 2's values for corner 1 and the reverse.
        const std::size_t source = mirror && c > 0 ? 3 - c : c;
        for (std::size_t axis = 0; axis < 3; ++axis) {
            const std::size_t in = axes.from[axis];
            const std::uint32_t flip = axes.negate[axis] ? single_sign_bit : 0;
            from_[position_at(c, axis)] = static_cast<std::uint8_t>(position_at(source, in));
            from_[normal_at(c, axis)] = static_cast<std::uint8_t>(normal_at(source, in));
            flip_[position_at(c, axis)] = flip_[normal_at(c, axis)] = flip;
        }
        for (std::size_t k = 0; k < 2; ++k)
            from_[uv_at(c, k)] = static_cast<std::uint8_t>(uv_at(source, k));
    }
}

void record_transform::apply(triangle_record& rec) const noexcept {
    std::uint32_t in[record_values];
    std::uint32_t out[record_values];
    std::memcpy(in, &rec, sizeof rec);
    for (std::size_t i = 0; i < record_values; ++i) out[i] = in[from_[i]] ^ flip_[i];
    if (scale_ != nullptr)
        for (std::size_t i = 0; i < corner_value_count; ++i)
            out[i] = std::bit_cast<std::uint32_t>(scale_->apply(std::bit_cast<float>(out[i])));
    std::memcpy(&rec, out, sizeof rec);
}

}  // namespace quorvel
