/*
 * Divides the cross product of two edges that start at corner 0 by its length, so swapping two
 * corners turns the normal round.
 */
#include "face_normal.h"

#include <cmath>

namespace quorvel {

void face_normal(const corner_values& c, float (&n)[3]) noexcept {
    const float* p0 = c.corner(0);
    const float* p1 = c.corner(1);
    const float* p2 = c.corner(2);
    const double e1[3] = {double{p1[0]} - p0[0], double{p1[1]} - p0[1], double{p1[2]} - p0[2]};
    const double e2[3] = {double{p2[0]} - p0[0], double{p2[1]} - p0[1], double{p2[2]} - p0[2]};
    const double x = e1[1] * e2[2] - e1[2] * e2[1];
    const double y = e1[2] * e2[0] - e1[0] * e2[2];
    const double z = e1[0] * e2[1] - e1[1] * e2[0];
    const double length = std::sqrt(x * x + y * y + z * z);
    // A zero length would make the divisions below 0/0; NaN fails the comparison with 0, so it
    // ends here too.
    if (!(length > 0) || !std::isfinite(length)) {
        n[0] = n[1] = n[2] = 0.0F;
        return;
    }
    n[0] = static_cast<float>(x / length);
    n[1] = static_cast<float>(y / length);
    n[2] = static_cast<float>(z / length);
}

}  // namespace quorvel
