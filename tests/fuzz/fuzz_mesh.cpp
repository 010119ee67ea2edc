// Fuzz target: any bytes as a mesh file, loaded by LoadMesh (into a table that may be nearly full),
// coloured, animated through its key frames with the loop points and speed the input gives, and
// drawn for several frames; the stand-in GL reads the vertex, colour, texture coordinate and normal
// of every index drawn, so a face naming a vertex the mesh lacks shows. The mesh arrays are freed
// at the end of each input, so anything the loader keeps beyond them is reported as a leak.
// Input: [mode][8 parameter bytes][the file]. Mode bit 0: the entry is enciphered; bit 1: the table
// has one record left; bit 2: the animator loops; bit 3: the mesh is untextured.
#include "tests/fuzz/fuzz_device.h"
#include "tests/fuzz/fuzz_engine.h"

using fuzzeng::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = fuzzdev::SetUpDeviceOnce();
    (void)ready;
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    fuzzeng::Split input = fuzzeng::SplitInput(data + 1, size - 1, 8);
    fuzzeng::InstallPack({{"Data/Game/Models/Fuzz.bin", input.file, (mode & 1) != 0}});

    ClearMeshData();
    if (mode & 2) {
        for (int32_t i = 0; i < MESH_COUNT - 1; ++i) {
            snprintf(meshList[i].name, sizeof(meshList[i].name), "Data/Game/Models/Other%d.bin", i);
            meshList[i].vertexCount = meshList[i].indexCount = meshList[i].frameCount = 0;
        }
        meshCount = MESH_COUNT - 1;
    }
    MeshInfo *mesh = LoadMesh("Data/Game/Models/Fuzz.bin", (mode & 8) ? 255 : 0);
    fuzzeng::CheckReaderIdle();
    Check(meshCount >= 0 && meshCount <= MESH_COUNT);
    if (mesh) {
        Check(mesh >= meshList && mesh < meshList + MESH_COUNT);
        Check(LoadMesh("Data/Game/Models/Fuzz.bin", 0) == mesh);
        Check(mesh->indexCount % 3 == 0);
        Check(mesh->frameCount < 2 || mesh->frames != nullptr);
        fuzzeng::Params &p = input.params;
        SetMeshVertexColors(mesh, p.U8(), p.U8(), p.U8(), p.U8());
        MeshAnimator animator = {};
        animator.loop = (mode & 4) ? 1 : 0;
        float speed = float(int8_t(p.U8())) / 16.0f;
        SetMeshAnimation(mesh, &animator, uint16_t(p.Next(2)), uint16_t(p.Next(2)), speed);
        for (int frame = 0; frame < 12; ++frame) {
            AnimateMesh(mesh, &animator);
            RenderMesh(mesh, uint8_t(frame % 3), uint8_t(frame & 1));
            if (frame % 4 == 3) fuzzdev::SubmitFrame();
        }
    }
    fuzzdev::SubmitFrame();
    ClearMeshData();
    CloseCASKContainers();
    return 0;
}
