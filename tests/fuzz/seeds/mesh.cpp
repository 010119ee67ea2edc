// Writes the seed corpus of fuzz_mesh: mesh files made by the tool chain's mesh writer from its shape
// generator (one key frame) and from a hand-built two-triangle mesh with three key frames, in the
// target's modes and with animator parameters.
#include "tests/fuzz/seeds/seed_writer.h"
#include "tools/quill/mesh/mesh.h"

int main(int argc, char **argv) {
    seeds::Corpus corpus(argc, argv, "mesh");
    quill::Diagnostics diag;
    auto box =
        quill::mesh::MeshFromShape("shape = box\nwidth = 8\nheight = 4\ndepth = 2\n", "box.shape", diag);
    auto ring = quill::mesh::MeshFromShape("shape = panel\nwidth = 16\nheight = 8\n", "panel.shape", diag);
    if (!box || !ring) return 1;

    quill::mesh::Mesh keyed;
    keyed.uv = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    quill::mesh::AddDrawnTriangle(keyed, 0, 1, 2);
    quill::mesh::AddDrawnTriangle(keyed, 2, 1, 3);
    for (int f = 0; f < 3; ++f) {
        std::vector<std::array<float, 6>> frame;
        for (int v = 0; v < 4; ++v)
            frame.push_back({float(v % 2) + f, float(v / 2), 0.0f, 0.0f, 0.0f, -1.0f});
        keyed.frames.push_back(frame);
    }

    // colour, then speed (sixteenths), loop start and end frame
    seeds::Bytes params = {200, 100, 50, 255, 6};
    seeds::U16(params, 0);
    seeds::U16(params, 2);
    for (const auto *mesh : {&*box, &*ring, &keyed}) {
        seeds::Bytes file = quill::mesh::EncodeMesh(*mesh);
        for (uint8_t mode : {0x00, 0x01, 0x02, 0x04, 0x08}) corpus.Add({mode}, params, 8, file);
    }
    return corpus.Finish();
}
