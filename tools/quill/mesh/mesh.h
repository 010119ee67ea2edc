// `quill mesh` as a library: the engine's mesh files (signature "Q3D", texture coordinates, faces
// and one or more key frames of positions and normals) from Wavefront OBJ files, one file per key
// frame, or from the shape generators the menus need (panels, boxes, rounded buttons, rings).
//
// Space: the engine's menu space has x to the right, y up and z into the screen, and it draws
// counter-clockwise triangles; OBJ files are right-handed with z towards the viewer. Import negates
// z, so a model that faces you in a modelling program faces you in the menu, and stores each face
// in the order the engine's loader turns back into the OBJ's own.
#pragma once

#include "tools/quill/common/diagnostics.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill::mesh {

// What the engine's loader and 16-bit counts can hold.
inline constexpr size_t kMaxVertices = 65535;
inline constexpr size_t kMaxFaces = 65535 / 3; // three indices a face in a 16-bit index count
inline constexpr size_t kMaxFrames = 65535;

struct Mesh {
    std::vector<std::array<float, 2>> uv;                  // per vertex, 0..1, v down the picture
    std::vector<std::array<uint16_t, 3>> faces;            // as stored in the file
    std::vector<std::vector<std::array<float, 6>>> frames; // per frame and vertex: x, y, z, nx, ny, nz
};

// Appends a triangle given in the order it is to be drawn; the file keeps it reversed, as the
// engine's loader reverses it again.
void AddDrawnTriangle(Mesh &mesh, uint16_t a, uint16_t b, uint16_t c);

// The mesh file; the mesh must pass CheckMesh.
std::vector<uint8_t> EncodeMesh(const Mesh &mesh);

// Reports counts past the limits above and frames of different sizes.
bool CheckMesh(const Mesh &mesh, std::string_view name, Diagnostics &diag);

struct ObjSource {
    std::string path; // for messages
    std::string text;
};

// One OBJ per key frame; every frame must have the same faces with the same corners. Faces with
// more than three corners are split into fans; missing normals are computed (smoothed within an OBJ
// smoothing group, flat outside one).
std::optional<Mesh> MeshFromObj(const std::vector<ObjSource> &frames, Diagnostics &diag);

// A generated shape from "key = value" text: shape = panel | box | rounded | ring, with its sizes
// (see ShapeTemplate).
std::optional<Mesh> MeshFromShape(std::string_view text, const std::string &file, Diagnostics &diag);

// Every key of the shape text with its meaning.
std::string ShapeTemplate();

} // namespace quill::mesh
