// Writing the engine's mesh files and checking what they can hold.
#include "tools/quill/mesh/mesh.h"

#include <cstring>

namespace quill::mesh {

// Checks a Mesh against the limits of the file format and lays it out as bytes. CheckMesh has to
// pass before EncodeMesh, which tests nothing itself. Triangles come in through AddDrawnTriangle
// in drawing order and are kept reversed, so 0, 1, 2 is stored as 2, 1, 0.
void AddDrawnTriangle(Mesh &mesh, uint16_t a, uint16_t b, uint16_t c) {
    mesh.faces.push_back({c, b, a});
}

namespace {

// Low byte first on every host. Higher bits are dropped, so a count of 65536 would be written as
// 0.
void Put16(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// Copies the bit pattern, then writes it low byte first: 1.0f is 0x3F800000 and becomes 00 00 80
// 3F.
void PutFloat(std::vector<uint8_t> &out, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(bits >> (8 * i)));
}

} // namespace

// Every check runs, so one call can report several problems, but each loop stops at its first bad
// entry.
bool CheckMesh(const Mesh &mesh, std::string_view name, Diagnostics &diag) {
    bool ok = true;
    auto fail = [&](const std::string &message) {
        diag.Error(name, 0, message);
        ok = false;
    };
    if (mesh.uv.size() > kMaxVertices)
        fail(std::to_string(mesh.uv.size()) + " vertices: a mesh holds at most " +
             std::to_string(kMaxVertices));
    if (mesh.faces.size() > kMaxFaces)
        fail(std::to_string(mesh.faces.size()) + " triangles: a mesh holds at most " +
             std::to_string(kMaxFaces));
    if (mesh.frames.empty()) fail("the mesh has no key frame");
    if (mesh.frames.size() > kMaxFrames)
        fail(std::to_string(mesh.frames.size()) + " key frames: a mesh holds at most " +
             std::to_string(kMaxFrames));
    for (const auto &frame : mesh.frames)
        if (frame.size() != mesh.uv.size()) {
            fail("a key frame has " + std::to_string(frame.size()) + " vertices, the mesh " +
                 std::to_string(mesh.uv.size()));
            break;
        }
    for (const auto &f : mesh.faces)
        if (f[0] >= mesh.uv.size() || f[1] >= mesh.uv.size() || f[2] >= mesh.uv.size()) {
            fail("a triangle names a vertex the mesh does not have");
            break;
        }
    return ok;
}

std::vector<uint8_t> EncodeMesh(const Mesh &mesh) {
    std::vector<uint8_t> out = {'Q', '3', 'D', 0};
    Put16(out, uint32_t(mesh.uv.size()));
    for (const auto &uv : mesh.uv) {
        PutFloat(out, uv[0]);
        PutFloat(out, uv[1]);
    }
    Put16(out, uint32_t(mesh.faces.size()));
    for (const auto &f : mesh.faces)
        for (uint16_t i : f) Put16(out, i);
    // Frames carry no vertex count of their own, so each must have exactly uv.size() entries. With
    // 4 vertices, 2 faces and 1 frame the file takes 4 + 2 + 32 + 2 + 12 + 2 + 96 = 150 bytes.
    Put16(out, uint32_t(mesh.frames.size()));
    for (const auto &frame : mesh.frames)
        for (const auto &v : frame)
            for (float x : v) PutFloat(out, x);
    return out;
}

} // namespace quill::mesh
