// `quill mesh`: OBJ files and generated shapes written by the tool and read back by the engine's mesh
// loader: counts, positions in the engine's space, texture coordinates, normals, the winding the
// engine's culling keeps, key frames through its animator, and the sources the tool refuses.
#include "engine/render/device/device.h"
#include "tests/support/fixture_files.h"
#include "tools/quill/mesh/mesh.h"
#include "tools/quill/mesh/mesh_command.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Vec3 = std::array<float, 3>;

Vec3 Pos(const DrawVertex &v) {
    return {v.x, v.y, v.z};
}
Vec3 Nrm(const DrawVertex &v) {
    return {v.nx, v.ny, v.nz};
}
Vec3 Sub(Vec3 a, Vec3 b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
// With this formula the edges (1, 0, 0) and (0, 1, 0) give (0, 0, 1). Swapping the arguments flips
// the sign, and the winding check below depends on that sign.
Vec3 Cross(Vec3 a, Vec3 b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float Dot(Vec3 a, Vec3 b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The engine's mesh data is global, so it is cleared on both sides of each test. The tests build a
// mesh in memory with Obj or Shape, hand it to Load, and check what the engine then holds rather
// than the tool's own structures.
class MeshTool : public ::testing::Test {
  protected:
    void SetUp() override { ClearMeshData(); }
    void TearDown() override { ClearMeshData(); }

    // The tool's mesh loaded by the engine (a fresh path each time, as loaded paths are kept).
    MeshInfo *Load(const quill::mesh::Mesh &mesh) {
        std::string path = "Data/Game/Models/M" + std::to_string(count++) + ".bin";
        files.Write(path, quill::mesh::EncodeMesh(mesh));
        // The 3 is an arbitrary texture number. The first test expects to find it again in
        // MeshInfo::texture.
        return LoadMesh(path.c_str(), 3);
    }

    // Turns each text into a source named by its place, f0.obj, f1.obj and so on, which are the
    // names the expected messages carry. One text makes a still mesh, several make key frames. The
    // result is empty when the tool refuses the input; err receives whatever was printed, on
    // success too.
    std::optional<quill::mesh::Mesh> Obj(const std::vector<std::string> &frames, std::string *err = nullptr) {
        std::vector<quill::mesh::ObjSource> sources;
        for (size_t i = 0; i < frames.size(); ++i)
            sources.push_back({"f" + std::to_string(i) + ".obj", frames[i]});
        quill::Diagnostics diag;
        testing::internal::CaptureStderr();
        auto mesh = quill::mesh::MeshFromObj(sources, diag);
        // The capture has to end before the function returns, because googletest allows one stderr
        // capture at a time and the next call starts another.
        std::string e = testing::internal::GetCapturedStderr();
        if (err) *err = e;
        return mesh;
    }

    // The counterpart of Obj for a shape description. Its messages name the source s.shape.
    std::optional<quill::mesh::Mesh> Shape(const std::string &text, std::string *err = nullptr) {
        quill::Diagnostics diag;
        testing::internal::CaptureStderr();
        auto mesh = quill::mesh::MeshFromShape(text, "s.shape", diag);
        std::string e = testing::internal::GetCapturedStderr();
        if (err) *err = e;
        return mesh;
    }

    // Holds the .bin files that Load writes; the command test also uses its root as a working
    // folder.
    fixture::LooseFiles files;
    int count = 0;
};

// The engine culls clockwise triangles; its space is left-handed (z into the screen), so a triangle
// it draws faces the side its edge cross product points away from.
void ExpectEveryTriangleFacesItsNormal(const MeshInfo *m, const std::string &label) {
    // Steps over whole triangles, three indices at a time.
    for (int i = 0; i + 2 < m->indexCount; i += 3) {
        const DrawVertex &a = m->vertices[m->indices[i]], &b = m->vertices[m->indices[i + 1]],
                         &c = m->vertices[m->indices[i + 2]];
        // For corners (0, 0, 0), (1, 0, 0), (0, 1, 0) the cross product is (0, 0, 1). With normals
        // of (0, 0, -1), towards the viewer, the sum below is (0, 0, -3) and the dot product -3,
        // so the triangle passes.
        Vec3 cross = Cross(Sub(Pos(b), Pos(a)), Sub(Pos(c), Pos(a)));
        Vec3 n = Nrm(a);
        // Summing the three corner normals gives the side the triangle faces as a whole, which
        // also serves smoothed meshes whose corners lean different ways. The sum is not scaled to
        // length 1, since only the sign of the dot product counts.
        for (int k = 0; k < 3; ++k) n[size_t(k)] += Nrm(b)[size_t(k)] + Nrm(c)[size_t(k)];
        // A triangle without area has a zero cross product and fails here as well. The assertion
        // leaves this helper at the first bad triangle, but the calling test goes on.
        ASSERT_LT(Dot(cross, n), 0) << label << ": triangle " << i / 3
                                    << " would be culled from the side it faces";
    }
}

// Eight positions are shared by six quads, and each quad has its own normal and uses texture
// corners 1 to 4 in order. Every position/texture/normal triple is therefore different, which the
// vertex counts in the first test build on.
const char *kCube = R"(# a unit cube, faces counter-clockwise seen from outside
v -1 -1 1
v 1 -1 1
v 1 1 1
v -1 1 1
v -1 -1 -1
v 1 -1 -1
v 1 1 -1
v -1 1 -1
vt 0 0
vt 1 0
vt 1 1
vt 0 1
vn 0 0 1
vn 0 0 -1
vn 1 0 0
vn -1 0 0
vn 0 1 0
vn 0 -1 0
f 1/1/1 2/2/1 3/3/1 4/4/1
f 6/1/2 5/2/2 8/3/2 7/4/2
f 2/1/3 6/2/3 7/3/3 3/4/3
f 5/1/4 1/2/4 4/3/4 8/4/4
f 4/1/5 3/2/5 7/3/5 8/4/5
f 5/1/6 6/2/6 2/3/6 1/4/6
)";

// Derives a cube without normals from the one above, so that the tool has to make them itself. The
// smoothing statement goes first and so applies to all faces. "f 1/1/1 2/2/1" becomes "f 1/1 2/2".
std::string WithoutNormals(const std::string &obj, const char *smoothing) {
    std::string out = std::string(smoothing) + "\n";
    size_t start = 0;
    // Each line is taken up to its newline, so the text passed in must end with one, as kCube
    // does.
    while (start < obj.size()) {
        size_t stop = obj.find('\n', start);
        std::string line = obj.substr(start, stop - start);
        start = stop + 1;
        if (line.rfind("vn", 0) == 0) continue;
        if (line.rfind("f ", 0) == 0) {
            std::string f = "f";
            size_t p = 2;
            while (p < line.size()) {
                size_t q = line.find(' ', p);
                std::string corner = line.substr(p, q == std::string::npos ? std::string::npos : q - p);
                // Cutting at the last slash removes the normal from a position/texture/normal
                // corner, so the input must use that full form.
                f += " " + corner.substr(0, corner.rfind('/'));
                if (q == std::string::npos) break;
                // The last corner has no space after it and leaves the loop above; the others
                // continue behind their space.
                p = q + 1;
            }
            line = f;
        }
        out += line + "\n";
    }
    return out;
}

TEST_F(MeshTool, ObjArrivesInTheEngineFacingTheViewerAndOutwards) {
    struct Case {
        const char *name;
        std::string obj;
        // Six quads make 12 triangles, so 36 indices each time. With a normal per face no corner
        // is shared: 6 * 4 = 24 vertices. Smoothed, a vertex is told apart by position and texture
        // corner alone, and the pairs 5/1, 6/2, 7/3 and 8/4 each occur in two faces, which leaves
        // 24 - 4 = 20.
        int vertices, indices;
    } cases[] = {
        {"cube-with-normals", kCube, 24, 36},
        {"cube-flat-without-normals", WithoutNormals(kCube, "s off"), 24, 36},
        {"cube-smoothed-without-normals", WithoutNormals(kCube, "s 1"), 20, 36},
    };
    for (const Case &c : cases) {
        auto mesh = Obj({c.obj});
        ASSERT_TRUE(mesh) << c.name;
        MeshInfo *m = Load(*mesh);
        ASSERT_NE(m, nullptr) << c.name;
        EXPECT_EQ(m->vertexCount, c.vertices) << c.name;
        EXPECT_EQ(m->indexCount, c.indices) << c.name;
        EXPECT_EQ(m->frameCount, 1) << c.name;
        EXPECT_EQ(m->texture, 3) << c.name;
        ExpectEveryTriangleFacesItsNormal(m, c.name);
        for (int i = 0; i < m->vertexCount; ++i) {
            const DrawVertex &v = m->vertices[i];
            // The cube is centred on the origin, so a position also points outwards and must agree
            // with its normal.
            EXPECT_GT(Dot(Pos(v), Nrm(v)), 0) << c.name << ": normals point out of the cube";
            EXPECT_NEAR(Dot(Nrm(v), Nrm(v)), 1.0f, 1e-4) << c.name;
            // The comparison can be exact, as the source has only 0 and 1 and turning v upside
            // down maps these onto each other.
            EXPECT_TRUE(v.u == 0 || v.u == 1) << c.name;
        }
    }
    // the face at OBJ z = +1 (towards the OBJ viewer) lies at engine z = -1 (towards the screen's viewer),
    // and texture coordinate v = 1 (the picture's top in OBJ) becomes 0 (the first row)
    auto mesh = Obj({kCube});
    MeshInfo *m = Load(*mesh);
    bool found = false;
    for (int i = 0; i < m->vertexCount; ++i) {
        const DrawVertex &v = m->vertices[i];
        // Picks the one vertex that comes from corner 3/3/1 of the first face: OBJ position (1, 1,
        // 1), texture (1, 1), normal (0, 0, 1).
        if (v.x == 1 && v.y == 1 && v.nz == -1) {
            EXPECT_EQ(v.z, -1);
            EXPECT_EQ(v.u, 1);
            EXPECT_EQ(v.v, 0);
            found = true;
        }
    }
    // Without this the loop would pass when no vertex matched at all.
    EXPECT_TRUE(found);
    // smoothing shares the normal of a corner over the faces of its group
    auto smooth = Obj({WithoutNormals(kCube, "s 1")});
    MeshInfo *s = Load(*smooth);
    for (int i = 0; i < s->vertexCount; ++i) {
        const DrawVertex &v = s->vertices[i];
        // Three faces at right angles meet in each corner. Their normals add up to (±1, ±1, ±1),
        // of length sqrt(3), so every component has the size 1 / sqrt(3), about 0.577.
        EXPECT_NEAR(std::fabs(v.nx), 1 / std::sqrt(3.0f), 1e-4);
        EXPECT_NEAR(std::fabs(v.ny), 1 / std::sqrt(3.0f), 1e-4);
    }
}

TEST_F(MeshTool, ObjCornerFormsAndPolygons) {
    struct Case {
        const char *name;
        const char *obj;
        // A polygon of n corners gives n - 2 triangles, so the pentagon has 3 * 3 = 9 indices. The
        // two cases with a split square differ only in "s 1": smoothed, the triangles share
        // corners 1 and 3 and need 4 vertices; flat, they keep 6 although those corners are equal.
        // Negative indices count back from the latest position, so -3 is the first of three.
        int vertices, indices;
    } cases[] = {
        {"positions-only", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", 3, 3},
        {"negative-indices", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -3 -2 -1\n", 3, 3},
        {"position-and-normal", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\n", 3, 3},
        {"pentagon-is-a-fan-of-three", "v 0 0 0\nv 1 0 0\nv 2 1 0\nv 1 2 0\nv 0 1 0\nf 1 2 3 4 5\n", 5, 9},
        {"smoothed-corners-are-shared",
         "s 1\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nf 1/1 2/1 3/1\nf 1/1 3/1 4/1\n", 4, 6},
        {"flat-faces-keep-their-own-corners",
         "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nf 1/1 2/1 3/1\nf 1/1 3/1 4/1\n", 6, 6},
        {"other-statements-are-ignored",
         "mtllib m.mtl\no thing\ng part\nusemtl red\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", 3, 3},
    };
    for (const Case &c : cases) {
        std::string err;
        auto mesh = Obj({c.obj}, &err);
        ASSERT_TRUE(mesh) << c.name << ": " << err;
        MeshInfo *m = Load(*mesh);
        ASSERT_NE(m, nullptr) << c.name;
        EXPECT_EQ(m->vertexCount, c.vertices) << c.name;
        EXPECT_EQ(m->indexCount, c.indices) << c.name;
        ExpectEveryTriangleFacesItsNormal(m, c.name);
    }
}

// The two frames differ in one number, the x of the second corner, which goes from 1 to 3. The
// second half of the test covers frames that cannot be blended because their faces do not match.
TEST_F(MeshTool, ObjKeyFramesAnimateInTheEngine) {
    std::string f0 = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\n";
    std::string f1 = "v 0 0 0\nv 3 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\n";
    auto mesh = Obj({f0, f1});
    ASSERT_TRUE(mesh);
    MeshInfo *m = Load(*mesh);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->frameCount, 2);
    MeshAnimator animator{};
    SetMeshAnimation(m, &animator, 0, 1, 0.5f);
    animator.loop = 1;
    // A single step with 0.5 must give 1 + 0.5 * (3 - 1) = 2, written into the mesh's own
    // vertices.
    AnimateMesh(m, &animator);
    // halfway between the key frames: the second corner at x = 2
    bool moved = false;
    // The corner is found by its position, not its index, so the test does not depend on the
    // vertex order. The other two corners have x = 0.
    for (int i = 0; i < m->vertexCount; ++i)
        if (m->vertices[i].y == 0 && m->vertices[i].x > 0) {
            EXPECT_FLOAT_EQ(m->vertices[i].x, 2.0f);
            moved = true;
        }
    EXPECT_TRUE(moved);

    std::string err;
    std::string other = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvn 0 0 1\nf 1//1 2//1 4//1\n";
    EXPECT_FALSE(Obj({f0, other}, &err));
    EXPECT_NE(err.find("f1.obj:6: this face's corners differ"), std::string::npos) << err;
    // A different number of triangles concerns the whole file, so this message has no line number.
    EXPECT_FALSE(Obj({f0, f0 + "f 1//1 3//1 2//1\n"}, &err));
    EXPECT_NE(err.find("f1.obj: 2 triangles, but the first key frame (f0.obj) has 1"), std::string::npos)
        << err;
}

TEST_F(MeshTool, BadObjIsReportedAtItsLine) {
    struct Case {
        const char *name;
        const char *obj;
        const char *message;
    } cases[] = {
        {"bad-number", "v 0 0 zero\n", "f0.obj:1: 'zero' is not a number"},
        {"too-few-numbers", "v 0 0\n", "f0.obj:1: 'v' takes 3 to 4 numbers"},
        {"index-past-the-list", "v 0 0 0\nv 1 0 0\nf 1 2 3\n", "f0.obj:3: '3' names position 3, but only 2"},
        {"normal-past-the-list", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1//1 2//1 3//1\n",
         "names normal 1, but only 0"},
        {"two-corners", "v 0 0 0\nv 1 0 0\nf 1 2\n", "f0.obj:3: a face needs at least three corners"},
        {"index-zero", "v 0 0 0\nf 0 1 1\n", "f0.obj:2: '0' is no face corner"},
        {"no-faces", "v 0 0 0\n", "f0.obj: no faces"},
    };
    for (const Case &c : cases) {
        std::string err;
        EXPECT_FALSE(Obj({c.obj}, &err)) << c.name;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
    }
}

TEST_F(MeshTool, GeneratedShapesHaveTheirSizeAndFaceTheViewer) {
    struct Case {
        const char *name;
        const char *text;
        // The flat button has four arcs of 4 + 1 points plus a centre: 21 vertices and 20
        // triangles. A closed ring of 16 segments needs 16 * 2 vertices and 16 * 6 indices. The
        // half ring does not close, so its 8 segments need 9 pairs, 18 vertices. The disc has no
        // inner edge and is a fan of 8 triangles around one centre.
        int vertices, indices;
        Vec3 size; // of the bounding box
    } cases[] = {
        {"panel", "shape = panel\nwidth = 64\nheight = 24\n", 4, 6, {64, 24, 0}},
        {"box", "shape = box\nwidth = 40\nheight = 20\ndepth = 10\n", 24, 36, {40, 20, 10}},
        {"flat-rounded-button",
         "shape = rounded\nwidth = 120\nheight = 32\nradius = 8\nsegments = 4\n",
         21,
         60,
         {120, 32, 0}},
        {"thick-rounded-button",
         "shape = rounded\nwidth = 120\nheight = 32\nradius = 8\nsegments = 4\ndepth = 6\n",
         84,
         120 + 120,
         {120, 32, 6}},
        {"square-cornered-button",
         "shape = rounded\nwidth = 10\nheight = 10\nradius = 0\ndepth = 2\n",
         36,
         48,
         {10, 10, 2}},
        {"ring", "shape = ring\nouter = 50\ninner = 40\nsegments = 16\n", 32, 96, {100, 100, 0}},
        {"disc", "shape = ring\nouter = 10\nsegments = 8\n", 9, 24, {20, 20, 0}},
        {"half-ring",
         "shape = ring\nouter = 10\ninner = 5\nsegments = 8\nstart = 0\nend = 180\n",
         18,
         48,
         {20, 10, 0}},
    };
    for (const Case &c : cases) {
        std::string err;
        auto mesh = Shape(c.text, &err);
        ASSERT_TRUE(mesh) << c.name << ": " << err;
        MeshInfo *m = Load(*mesh);
        ASSERT_NE(m, nullptr) << c.name;
        EXPECT_EQ(m->vertexCount, c.vertices) << c.name;
        EXPECT_EQ(m->indexCount, c.indices) << c.name;
        ExpectEveryTriangleFacesItsNormal(m, c.name);
        // Starts inside out, so that the first vertex sets both ends on every axis.
        Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
        bool facesViewer = false;
        for (int i = 0; i < m->vertexCount; ++i) {
            const DrawVertex &v = m->vertices[i];
            for (int k = 0; k < 3; ++k) {
                lo[size_t(k)] = std::min(lo[size_t(k)], Pos(v)[size_t(k)]);
                hi[size_t(k)] = std::max(hi[size_t(k)], Pos(v)[size_t(k)]);
            }
            // One vertex is enough, since the shapes with depth also have sides and a back that
            // face elsewhere.
            facesViewer = facesViewer || v.nz == -1;
            EXPECT_TRUE(v.u >= 0 && v.u <= 1 && v.v >= 0 && v.v <= 1) << c.name;
        }
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(hi[size_t(k)] - lo[size_t(k)], c.size[size_t(k)], 1e-3) << c.name << " axis " << k;
            // The half ring covers y from 0 to 10 only, so it is not centred on that axis: its
            // ends add up to 10.
            if (std::string(c.name) != "half-ring") {
                EXPECT_NEAR(hi[size_t(k)] + lo[size_t(k)], 0, 1e-3) << c.name << ": centred";
            }
        }
        EXPECT_TRUE(facesViewer) << c.name;
    }
    // uv and offset: the front maps onto the given part of the picture, and the shape moves
    auto mesh = Shape("shape = panel\nwidth = 2\nheight = 2\nuv = 0.5 0 1 0.25\noffset = 10 0 160\n");
    ASSERT_TRUE(mesh);
    MeshInfo *m = Load(*mesh);
    for (int i = 0; i < m->vertexCount; ++i) {
        const DrawVertex &v = m->vertices[i];
        // The panel is 2 wide and moved by 10, so its x values are 9 and 11 and the right edge
        // gets the upper u, 1. In the same way y = 1 is the top edge, which gets v = 0.
        EXPECT_EQ(v.u, v.x > 10 ? 1.0f : 0.5f);
        EXPECT_EQ(v.v, v.y > 0 ? 0.0f : 0.25f) << "the top of the panel is the top of the picture part";
        EXPECT_EQ(v.z, 160);
    }
}

TEST_F(MeshTool, BadShapesAreReported) {
    struct Case {
        const char *name;
        const char *text;
        // Line numbers point at the key that breaks the rule: a radius of 3 is over half the
        // height of 4, and inner equal to outer is already refused. A key is checked against the
        // chosen shape, so radius is unknown to a panel.
        const char *message;
    } cases[] = {
        {"no-shape", "width = 2\n", "s.shape: no 'shape = panel | box | rounded | ring' line"},
        {"unknown-shape", "shape = star\n", "s.shape:1: shape must be one of panel, box, rounded, ring"},
        {"box-without-depth", "shape = box\nwidth = 1\nheight = 1\n", "shape box needs 'depth = ...'"},
        {"radius-too-big", "shape = rounded\nwidth = 10\nheight = 4\nradius = 3\n",
         "s.shape:4: the radius is more than half"},
        {"inner-not-inside", "shape = ring\nouter = 5\ninner = 5\n",
         "s.shape:3: inner must be smaller than outer"},
        {"arc-backwards", "shape = ring\nouter = 5\nstart = 90\nend = 10\n",
         "s.shape:4: end must lie after start"},
        {"key-of-another-shape", "shape = panel\nwidth = 1\nheight = 1\nradius = 2\n",
         "s.shape:4: unknown key 'radius'"},
        {"bad-uv", "shape = panel\nwidth = 1\nheight = 1\nuv = 0 0 1\n", "s.shape:4: uv takes four numbers"},
    };
    for (const Case &c : cases) {
        std::string err;
        EXPECT_FALSE(Shape(c.text, &err)) << c.name;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
    }
}

// Runs the command inside the test process, with "mesh" in the place of the program name. What it
// prints to stdout is captured and dropped; stderr goes to err on success and failure alike.
int RunMesh(std::vector<std::string> args, std::string *err) {
    args.insert(args.begin(), "mesh");
    std::vector<char *> argv;
    // The pointers lead into the strings of args, so args must not change from here until the
    // command returns.
    for (auto &a : args) argv.push_back(a.data());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int status = quill::mesh::RunMeshCommand(int(argv.size()), argv.data());
    testing::internal::GetCapturedStdout();
    *err = testing::internal::GetCapturedStderr();
    return status;
}

TEST_F(MeshTool, CommandWritesTheMeshOrNothing) {
    namespace fs = std::filesystem;
    const std::string dir = files.root();
    {
        // Each stream is a temporary that closes at the end of its statement, so the files are
        // complete before the command reads them.
        std::ofstream(dir + "/cube.obj") << kCube;
        std::ofstream(dir + "/bad.obj") << "v 0 0 0\nf 1 1\n";
    }
    std::string err;
    // The test does not make the folder out itself; the command has to.
    EXPECT_EQ(RunMesh({"obj", dir + "/cube.obj", "-o", dir + "/out/Cube.bin"}, &err), 0) << err;
    EXPECT_TRUE(fs::exists(dir + "/out/Cube.bin"));
    // On the command line a shape's keys are given as key=value, in place of lines in a file.
    EXPECT_EQ(RunMesh({"gen", "ring", "outer=4", "inner=2", "-o", dir + "/out/Ring.bin"}, &err), 0) << err;
    EXPECT_TRUE(fs::exists(dir + "/out/Ring.bin"));
    EXPECT_EQ(RunMesh({"obj", dir + "/bad.obj", "-o", dir + "/out/Bad.bin"}, &err), 1);
    EXPECT_NE(err.find("bad.obj:2:"), std::string::npos) << err;
    // A refused input must not leave a mesh file behind, not even a partial one.
    EXPECT_FALSE(fs::exists(dir + "/out/Bad.bin"));
    EXPECT_EQ(RunMesh({"gen", "ring", "-o", dir + "/out/Ring2.bin"}, &err), 1)
        << "a ring needs its outer radius";
    EXPECT_FALSE(fs::exists(dir + "/out/Ring2.bin"));
    EXPECT_EQ(RunMesh({"shape", "--template"}, &err), 0);
}

} // namespace
