// The normal of a triangle's face, as the binary mesh formats that want one
// store it.
#pragma once

#include "triangle_writer.h"

namespace quorvel {

// The unit normal of (c2 - c1) x (c3 - c1), worked out in double precision,
// where no product of single values can overflow or lose its smallest bits,
// and rounded once to single; all zero when the triangle has no area or a
// corner is not finite.
void face_normal(const corner_values& c, float (&n)[3]) noexcept;

}  // namespace quorvel
