// The change of --axes and --scale, made to each record on its way from the
// record loop to the writer, the same for every output format.
//
// --axes=A,B,C: the output's x, y and z are the input's axes A, B and C,
// each x, y or z with an optional '-'. Positions and normals are taken
// apart and put together again: only places and sign bits change, so every
// value stays exact (a '-' flips the sign bit of zeros and NaNs too).
// A mapping that mirrors (an odd number of swaps and sign changes) would
// turn each triangle's front to its back: the second and third corner then
// change places, with their normals and texture coordinates, so that the
// winding still agrees with the normals.
// --scale=S: positions times S (position_scale.h). Normals and texture
// coordinates stay as they are.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "position_scale.h"
#include "triangle_record.h"
#include "triangle_writer.h"

namespace quorvel {

// Per output axis x, y, z: the input axis (0, 1, 2) it is taken from, and
// whether its sign changes.
struct axis_map {
    std::array<std::uint8_t, 3> from{0, 1, 2};
    std::array<bool, 3> negate{false, false, false};

    bool is_identity() const noexcept;
    // Whether the mapping turns a right-handed frame into a left-handed one.
    bool mirrors() const noexcept;
};

// "A,B,C" as above; nothing for any other text (an axis twice, a missing
// or extra one, blanks, capitals).
std::optional<axis_map> parse_axes(std::string_view text);

class record_transform {
public:
    record_transform(const axis_map& axes, const std::optional<scale_factor>& scale) noexcept;

    // Whether records pass unchanged: no writer needs wrapping.
    bool is_identity() const noexcept { return identity_; }

    // The record `in` as written: `out`. The positions are scaled first:
    // a correctly rounded product changes its sign with the value's, so the
    // order does not matter. Every value is stored and loaded 4 bytes at a
    // time on its way, so that no load spans several fresh stores (which
    // the processor cannot forward and makes wait).
    void apply(const triangle_record& in, triangle_record& out) const noexcept {
        std::uint32_t from[record_values];
        std::memcpy(from, &in, sizeof in);
        if (scale_ != nullptr) scale_->apply(from);
        if (!turn_) {
            for (std::size_t i = 0; i < record_values; ++i) put(out, i, from[i]);
            return;
        }
        // Corner by corner: output corner c takes input corner
        // corner_from_[c]; its axis k the input axis axis_from_[k], its
        // bits flipped by axis_flip_[k] (the sign bit or none).
        const std::size_t x = axis_from_[0], y = axis_from_[1], z = axis_from_[2];
        const std::uint32_t fx = axis_flip_[0], fy = axis_flip_[1], fz = axis_flip_[2];
        for (std::size_t c = 0; c < 3; ++c) {
            const std::size_t p = 3 * std::size_t{corner_from_[c]};
            const std::size_t n = corner_value_count + p;
            const std::size_t uv = 2 * corner_value_count + 2 * std::size_t{corner_from_[c]};
            put(out, 3 * c, from[p + x] ^ fx);
            put(out, 3 * c + 1, from[p + y] ^ fy);
            put(out, 3 * c + 2, from[p + z] ^ fz);
            put(out, corner_value_count + 3 * c, from[n + x] ^ fx);
            put(out, corner_value_count + 3 * c + 1, from[n + y] ^ fy);
            put(out, corner_value_count + 3 * c + 2, from[n + z] ^ fz);
            put(out, 2 * corner_value_count + 2 * c, from[uv]);
            put(out, 2 * corner_value_count + 2 * c + 1, from[uv + 1]);
        }
    }

private:
    // Value i of the record, in reading order, set to the bits b.
    static void put(triangle_record& r, std::size_t i, std::uint32_t b) noexcept {
        r.*record_fields[i] = std::bit_cast<float>(b);
    }

    std::array<std::uint8_t, 3> corner_from_{0, 1, 2};
    std::array<std::uint8_t, 3> axis_from_{0, 1, 2};
    std::array<std::uint32_t, 3> axis_flip_{0, 0, 0};
    bool turn_ = false;                    // the axes change
    const scale_factor* scale_ = nullptr;  // none: the positions are not scaled
    bool identity_ = true;
};

// A writer seen by the record loop with every record changed first. The
// rest goes to the writer itself, which the run keeps using for its
// outcome.
template <triangle_writer Writer>
class transformed_writer : public writer_stage<Writer> {
public:
    transformed_writer(Writer& out, const record_transform& change) noexcept
        : writer_stage<Writer>(out), change_(&change) {}

    void write(const triangle_record& rec) noexcept {
        triangle_record changed;
        change_->apply(rec, changed);
        this->out_->write(changed);
    }

private:
    const record_transform* change_;
};

}  // namespace quorvel
