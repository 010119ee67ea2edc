// Meshes from the engine's binary mesh files, their vertex colours and the key-frame animator that
// interpolates positions and normals on the CPU.
#include "engine/io/io.h" // to read mesh files
#include "engine/render/device/device.h"
#include "engine/render/device/device_internal.h"

#include <stdlib.h>
#include <string.h>

// Meshes live until ClearMeshData; their arrays are the only heap memory the device keeps.
MeshInfo meshList[MESH_COUNT];
// LoadMesh appends at this index and raises it only after a whole file has loaded, so records
// below it are complete and an abandoned one is reused by the next load.
int32_t meshCount = 0;

enum {
    MESH_FACE_LIMIT = 65535 / 3, // indexCount is 16 bits
    KEYFRAME_FLOATS = 6          // x, y, z, normal x, y, z
};

// Builds the value low byte first whatever the processor's byte order: 0x34, 0x12 gives 0x1234.
static uint16_t ReadUInt16() {
    uint8_t bytes[2];
    FileRead(bytes, 2);
    return (uint16_t)(bytes[0] | bytes[1] << 8);
}

static float ReadFloat() {
    uint8_t bytes[4];
    FileRead(bytes, 4);
    uint32_t bits =
        (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24;
    // The bits are copied rather than read through a cast pointer, which the aliasing rules
    // forbid.
    float value;
    memcpy(&value, &bits, 4);
    return value;
}

// True when the open file still holds count more bytes; a truncated file is refused rather than
// read past its end into arrays sized by its own counts.
static bool FileHolds(const FileInfo *info, uint64_t count) {
    int32_t remaining = info->fileSize - GetFilePosition();
    // The sign is tested before the cast; a negative remainder would otherwise turn into a huge
    // unsigned one and pass.
    return remaining >= 0 && count <= (uint64_t)remaining;
}

// Clearing the pointers and counts makes a second call harmless. Key frames are only allocated for
// more than one frame, hence the test on frameCount.
static void FreeMeshArrays(MeshInfo *mesh) {
    if (mesh->frameCount > 1) free(mesh->frames);
    free(mesh->indices);
    free(mesh->vertices);
    mesh->frames = nullptr;
    mesh->indices = nullptr;
    mesh->vertices = nullptr;
    mesh->vertexCount = 0;
    mesh->indexCount = 0;
    mesh->frameCount = 0;
}

// Drops a half-read mesh and closes the file; the record stays free.
static MeshInfo *AbandonMesh(MeshInfo *mesh) {
    FreeMeshArrays(mesh);
    mesh->name[0] = 0;
    CloseFile();
    return nullptr;
}

// A path already loaded returns the same shared record, and the texture argument is then ignored.
// Null means the file could not be opened, was refused, or the table or memory ran out.
MeshInfo *LoadMesh(const char *path, uint8_t texture) {
    for (int32_t i = 0; i < meshCount && i < MESH_COUNT; ++i) {
        if (StringComp(meshList[i].name, path)) return &meshList[i];
    }
    FileInfo info;
    if (!LoadFile(path, &info)) return nullptr;
    uint8_t signature[4];
    FileRead(signature, 4);
    if (signature[0] != 'Q' || signature[1] != '3' || signature[2] != 'D' || signature[3] != 0 ||
        meshCount < 0 || meshCount >= MESH_COUNT) {
        CloseFile();
        return nullptr;
    }

    MeshInfo *mesh = &meshList[meshCount];
    // AbandonMesh frees whatever the record holds, so the pointers must be null before the first
    // early return.
    memset(mesh, 0, sizeof(*mesh));
    CopyResourceName(mesh->name, MESH_NAME_SIZE, path);
    mesh->texture = texture;

    uint16_t vertexCount = ReadUInt16();
    // Each vertex takes 8 bytes (u and v), and the 2 extra are the face count that follows: 100
    // vertices need 802 bytes.
    if (!FileHolds(&info, (uint64_t)vertexCount * 8 + 2)) return AbandonMesh(mesh);
    // At least one element is requested, since calloc of zero may return null and an empty mesh
    // would look like a failed allocation.
    mesh->vertices = (DrawVertex *)calloc(vertexCount ? vertexCount : 1, sizeof(DrawVertex));
    if (!mesh->vertices) return AbandonMesh(mesh);
    mesh->vertexCount = vertexCount;
    for (int32_t v = 0; v < vertexCount; ++v) {
        DrawVertex *vertex = &mesh->vertices[v];
        vertex->u = ReadFloat();
        vertex->v = ReadFloat();
        vertex->r = vertex->g = vertex->b = vertex->a = 255;
    }

    // Faces are stored reversed (c, b, a). A face naming a vertex the mesh does not have, or one
    // past what 16-bit index counts can hold, is left out.
    uint16_t faceCount = ReadUInt16();
    if (!FileHolds(&info, (uint64_t)faceCount * 6 + 2)) return AbandonMesh(mesh);
    mesh->indices = (uint16_t *)calloc(faceCount ? 3 * (size_t)faceCount : 1, sizeof(uint16_t));
    if (!mesh->indices) return AbandonMesh(mesh);
    int32_t indexCount = 0;
    for (int32_t f = 0; f < faceCount; ++f) {
        uint16_t a = ReadUInt16();
        uint16_t b = ReadUInt16();
        uint16_t c = ReadUInt16();
        // The test comes after all three reads, so a skipped face still moves the file on to the
        // next one.
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount || f >= MESH_FACE_LIMIT) continue;
        mesh->indices[indexCount++] = c;
        mesh->indices[indexCount++] = b;
        mesh->indices[indexCount++] = a;
    }
    // The cast loses nothing: at most 21845 faces are kept, which is 65535 indices.
    mesh->indexCount = (uint16_t)indexCount;

    uint16_t frameCount = ReadUInt16();
    // Worked out in 64 bits because the largest counts, 65535 x 65535 x 6, overflow 32.
    uint64_t frameFloats = (uint64_t)frameCount * vertexCount * KEYFRAME_FLOATS;
    if (!FileHolds(&info, frameFloats * 4)) return AbandonMesh(mesh);
    // A single frame goes straight into the vertices; AnimateMesh leaves such a mesh alone.
    if (frameCount == 1) {
        for (int32_t v = 0; v < vertexCount; ++v) {
            DrawVertex *vertex = &mesh->vertices[v];
            vertex->x = ReadFloat();
            vertex->y = ReadFloat();
            vertex->z = ReadFloat();
            vertex->nx = ReadFloat();
            vertex->ny = ReadFloat();
            vertex->nz = ReadFloat();
        }
    } else if (frameCount > 1) {
        // Positions are filled by the first AnimateMesh.
        mesh->frames = (float *)malloc(frameFloats ? frameFloats * sizeof(float) : 1);
        if (!mesh->frames) return AbandonMesh(mesh);
        for (uint64_t i = 0; i < frameFloats; ++i) mesh->frames[i] = ReadFloat();
    }
    mesh->frameCount = frameCount;

    meshCount++;
    CloseFile();
    return mesh;
}

// The colours last until the next call, as AnimateMesh writes only positions and normals.
// RenderMesh queues a pointer to these vertices, so a change before RenderScene also shows in
// draws already queued.
void SetMeshVertexColors(MeshInfo *mesh, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    if (!mesh || !mesh->vertices) return;
    for (int32_t v = 0; v < mesh->vertexCount; ++v) {
        DrawVertex *vertex = &mesh->vertices[v];
        vertex->r = r;
        vertex->g = g;
        vertex->b = b;
        vertex->a = a;
    }
}

void SetMeshAnimation(MeshInfo *mesh, MeshAnimator *animator, uint16_t loopStart, uint16_t endFrame,
                      float speed) {
    if (!mesh || !animator) return;
    // Out-of-range frames are pulled into the mesh: with 10 frames, an endFrame of 20 becomes 9
    // and a loopStart of 12 becomes 0. The animator's progress, loop and finished fields keep
    // their values.
    animator->endFrame = endFrame < mesh->frameCount ? endFrame : (uint16_t)(mesh->frameCount - 1);
    animator->loopStart = loopStart < mesh->frameCount ? loopStart : 0;
    animator->frame = animator->loopStart;
    animator->speed = speed;
}

// Each call adds speed to progress, steps at most one frame forward or back, then rewrites the
// vertices as a blend of two key frames.
void AnimateMesh(MeshInfo *mesh, MeshAnimator *animator) {
    if (!mesh || !animator || mesh->frameCount < 2 || !mesh->frames) return;
    if (animator->finished == 1) {
        // Switching loop on revives a finished animator, but this call only clears the flag;
        // movement resumes with the next.
        if (animator->loop == 1) animator->finished = 0;
        return;
    }

    const uint16_t frameCount = mesh->frameCount;
    const uint16_t loopStart = animator->loopStart;
    const uint16_t endFrame = animator->endFrame;
    animator->progress += animator->speed;
    bool nextFixed = false;
    uint16_t next = 0;
    if (animator->progress > 1.0f) {
        // The remainder carries over: 0.9 plus a speed of 0.2 leaves 0.1 into the next frame.
        animator->progress -= 1.0f;
        animator->frame++;
        if (animator->loop == 1 && animator->frame > endFrame) animator->frame = loopStart;
        if (animator->loop == 0 && animator->frame >= endFrame) {
            animator->frame = endFrame;
            // Zero progress makes the final pose exactly endFrame, with nothing of loopStart
            // blended in.
            animator->progress = 0.0f;
            animator->finished = 1;
        }
    } else if (animator->progress < 0.0f) {
        animator->progress += 1.0f;
        animator->frame--;
        // The frame number is unsigned, so stepping back from 0 gives 65535; the comparison with
        // frameCount catches that.
        bool outside = animator->frame < loopStart || animator->frame >= frameCount;
        if (animator->loop == 0 && outside) {
            animator->frame = loopStart;
            animator->progress = 0.0f;
            animator->finished = 1;
        } else if (animator->loop == 1 && outside) {
            // Playing backwards over the start with frames 2 to 5, progress -0.1 becomes 0.9 and
            // frame becomes 5, a pose nine tenths of the way from 5 to 2.
            animator->frame = endFrame;
            next = loopStart;
            nextFixed = true;
        }
    }
    // The end frame blends towards loopStart, which closes the loop without a jump.
    if (!nextFixed) next = animator->frame == endFrame ? loopStart : (uint16_t)(animator->frame + 1);

    // An animator set up by hand can name frames the mesh does not have: nothing is read then.
    if (animator->frame >= frameCount || next >= frameCount) return;
    const float t = animator->progress;
    const size_t frameSize = (size_t)mesh->vertexCount * KEYFRAME_FLOATS;
    const float *current = &mesh->frames[animator->frame * frameSize];
    const float *following = &mesh->frames[next * frameSize];
    for (int32_t v = 0; v < mesh->vertexCount;
         ++v, current += KEYFRAME_FLOATS, following += KEYFRAME_FLOATS) {
        float value[KEYFRAME_FLOATS];
        // Normals are blended linearly like positions and not rescaled, so they can come out
        // shorter than unit length.
        for (int32_t k = 0; k < KEYFRAME_FLOATS; ++k) value[k] = current[k] * (1.0f - t) + following[k] * t;
        DrawVertex *vertex = &mesh->vertices[v];
        vertex->x = value[0];
        vertex->y = value[1];
        vertex->z = value[2];
        vertex->nx = value[3];
        vertex->ny = value[4];
        vertex->nz = value[5];
    }
}

// Pointers from LoadMesh no longer lead to usable meshes after this, and states queued by
// RenderMesh still point at the freed arrays, so it must not run between RenderMesh and
// RenderScene.
void ClearMeshData() {
    for (int32_t i = meshCount - 1; i >= 0; --i) {
        if (i >= MESH_COUNT) continue;
        FreeMeshArrays(&meshList[i]);
    }
    // Old names stay in the records, but LoadMesh searches only below meshCount and so no longer
    // finds them.
    meshCount = 0;
}
