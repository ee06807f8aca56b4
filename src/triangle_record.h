// One triangle record of the renderer's TRIANGLE file: 24 single-precision
// values in the order the file holds them. Only the three corners
// (x1 ... z3) are ever written out; the rest is read and dropped.
#pragma once

#include <cstddef>

namespace quorvel {

struct triangle_record {
    float x1, x2, x3, y1, y2, y3, z1, z2, z3;
    float a1, a2, a3, b1, b2, b3, c1, c2, c3;
    float misc1, misc2, misc3, misc4, misc5, misc6;
};

inline constexpr std::size_t record_values = 24;
// The corner values x1 ... z3 lead the record: the part that is written out.
inline constexpr std::size_t corner_value_count = 9;
static_assert(offsetof(triangle_record, a1) == corner_value_count * sizeof(float));
static_assert(sizeof(triangle_record) == record_values * sizeof(float));

// The fields in reading order, so a reader can fill them one by one.
inline constexpr float triangle_record::*record_fields[record_values] = {
    &triangle_record::x1,    &triangle_record::x2,    &triangle_record::x3,
    &triangle_record::y1,    &triangle_record::y2,    &triangle_record::y3,
    &triangle_record::z1,    &triangle_record::z2,    &triangle_record::z3,
    &triangle_record::a1,    &triangle_record::a2,    &triangle_record::a3,
    &triangle_record::b1,    &triangle_record::b2,    &triangle_record::b3,
    &triangle_record::c1,    &triangle_record::c2,    &triangle_record::c3,
    &triangle_record::misc1, &triangle_record::misc2, &triangle_record::misc3,
    &triangle_record::misc4, &triangle_record::misc5, &triangle_record::misc6,
};

}  // namespace quorvel
