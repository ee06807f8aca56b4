#include "record_transform.h"

#include "single_bits.h"

namespace quorvel {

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
    turn_ = !axes.is_identity();
    identity_ = !turn_ && scale_ == nullptr;
    // A mirror takes corner 2's values for corner 1 and the reverse.
    if (axes.mirrors()) corner_from_ = {0, 2, 1};
    for (std::size_t k = 0; k < 3; ++k) {
        axis_from_[k] = axes.from[k];
        axis_flip_[k] = axes.negate[k] ? single_sign_bit : 0;
    }
}

}  // namespace quorvel
