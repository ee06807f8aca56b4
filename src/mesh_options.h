// What a mesh writer keeps of each record besides the corners' positions,
// and whether equal corners share one vertex.
#pragma once

namespace quorvel {

struct mesh_options {
    bool weld = false;    // equal corners become one vertex
    bool normals = true;  // each corner's normal, a1 ... c3
    bool uv = true;       // each corner's texture coordinate, misc1 ... misc6
};

}  // namespace quorvel
