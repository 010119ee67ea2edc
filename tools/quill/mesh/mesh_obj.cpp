// Wavefront OBJ key frames to a mesh: positions, texture coordinates, normals and faces (read by
// tinyobjloader); one vertex for every distinct corner, the same corners in every frame.
#include "tools/quill/mesh/mesh.h"

#include "tools/quill/common/key_values.h"

#include <tiny_obj_loader.h>

#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

namespace quill::mesh {

namespace {

using Vec3 = std::array<double, 3>;

Vec3 Sub(const Vec3 &a, const Vec3 &b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Vec3 Cross(const Vec3 &a, const Vec3 &b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec3 Normalized(const Vec3 &v) {
    double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return l > 0 ? Vec3{v[0] / l, v[1] / l, v[2] / l} : Vec3{0, 0, -1};
}

// A face corner: indices into the frame's lists (0-based; -1 = absent) and its smoothing group.
struct Corner {
    long v = -1, t = -1, n = -1;
    int group = 0;   // 0: flat
    size_t face = 0; // which polygon, for flat corners without normals
    // Two corners become one vertex when their keys match. With a normal given, group and polygon
    // drop out; without one, the smoothing group keeps vertices of different groups apart, and in
    // group 0 the polygon number does the same for neighbouring polygons, which gives hard edges.
    auto Key() const { return std::make_tuple(v, t, n, n < 0 ? group : 0, n < 0 && group == 0 ? face : 0); }
};

struct Frame {
    std::vector<Vec3> positions, normals;
    std::vector<std::array<double, 2>> uvs;
    std::vector<std::array<Corner, 3>> triangles;
    std::vector<int> lineOfTriangle;
    size_t polygons = 0;
};

// What the OBJ reader accepts without a word: numbers that are not numbers, statements short of
// numbers, faces of fewer than three corners, corners that name nothing. Checked line by line first,
// so each is reported where it is. The lines of the faces, in order, are noted for later messages.
bool CheckLines(const ObjSource &src, std::vector<int> &faceLines, Diagnostics &diag) {
    int errorsBefore = diag.ErrorCount();
    std::istringstream in(src.text);
    std::string raw;
    int line = 0;
    size_t defined[3] = {0, 0, 0}; // positions, texture coordinates, normals before this line
    while (std::getline(in, raw)) {
        ++line;
        size_t hash = raw.find('#');
        if (hash != std::string::npos) raw.resize(hash);
        std::istringstream words(raw);
        std::string kind;
        if (!(words >> kind)) continue;
        auto numbers = [&](size_t least, size_t most) {
            std::string w;
            size_t count = 0;
            while (words >> w) {
                double v = 0;
                if (!ParseNumber(w, v)) {
                    diag.Error(src.path, line, "'" + w + "' is not a number");
                    return false;
                }
                ++count;
            }
            if (count < least || count > most) {
                diag.Error(src.path, line,
                           "'" + kind + "' takes " + std::to_string(least) +
                               (least == most ? "" : " to " + std::to_string(most)) + " numbers");
                return false;
            }
            return true;
        };
        if (kind == "v") {
            if (numbers(3, 4)) ++defined[0];
        } else if (kind == "vt") {
            if (numbers(1, 3)) ++defined[1];
        } else if (kind == "vn") {
            if (numbers(3, 3)) ++defined[2];
        } else if (kind == "f") {
            faceLines.push_back(line);
            std::string w;
            size_t corners = 0;
            bool ok = true;
            while (ok && words >> w) {
                ++corners;
                size_t start = 0;
                for (int k = 0; k < 3 && start <= w.size(); ++k) {
                    size_t slash = w.find('/', start);
                    std::string part =
                        w.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
                    if (!part.empty()) {
                        double v = 0;
                        if (!ParseNumber(part, v) || v == 0 || v != std::floor(v)) {
                            diag.Error(src.path, line,
                                       "'" + w + "' is no face corner (v, v/vt, v//vn or v/vt/vn)");
                            ok = false;
                            break;
                        }
                        long index =
                            v > 0 ? long(v) - 1 : long(defined[k]) + long(v); // negative: counted back
                        if (index < 0 || size_t(index) >= defined[k]) {
                            const char *what[3] = {"position", "texture coordinate", "normal"};
                            diag.Error(src.path, line,
                                       "'" + w + "' names " + what[k] + " " + part + ", but only " +
                                           std::to_string(defined[k]) + " are defined before this line");
                            ok = false;
                            break;
                        }
                    } else if (k == 0) {
                        diag.Error(src.path, line, "'" + w + "' has no position index");
                        ok = false;
                        break;
                    }
                    if (slash == std::string::npos) break;
                    start = slash + 1;
                }
            }
            if (ok && corners < 3) diag.Error(src.path, line, "a face needs at least three corners");
        }
        // o, g, usemtl, mtllib, l, p and the rest say nothing the mesh format can hold
    }
    return diag.ErrorCount() == errorsBefore;
}

// One key frame, read by tinyobjloader: its lists in the engine's axes (z towards the viewer is
// negative there, texture rows from the top) and its polygons as fans of triangles.
bool ParseFrame(const ObjSource &src, Frame &frame, Diagnostics &diag) {
    std::vector<int> faceLines;
    if (!CheckLines(src, faceLines, diag)) return false;
    tinyobj::ObjReaderConfig config;
    config.triangulate = false; // the fans below keep each polygon's first corner, as key frames need
    config.vertex_color = false;
    tinyobj::ObjReader reader;
    // materials are not read: a mesh file holds no material, and a missing .mtl is no problem
    if (!reader.ParseFromString(src.text, "", config)) {
        std::string message = reader.Error();
        while (!message.empty() && (message.back() == '\n' || message.back() == '.')) message.pop_back();
        diag.Error(src.path, 0, "cannot read the OBJ: " + message);
        return false;
    }
    const tinyobj::attrib_t &attrib = reader.GetAttrib();
    for (size_t i = 0; i + 2 < attrib.vertices.size(); i += 3)
        frame.positions.push_back(
            {attrib.vertices[i], attrib.vertices[i + 1], -double(attrib.vertices[i + 2])});
    for (size_t i = 0; i + 1 < attrib.texcoords.size(); i += 2)
        frame.uvs.push_back({attrib.texcoords[i], 1.0 - double(attrib.texcoords[i + 1])});
    for (size_t i = 0; i + 2 < attrib.normals.size(); i += 3)
        frame.normals.push_back(
            Normalized({attrib.normals[i], attrib.normals[i + 1], -double(attrib.normals[i + 2])}));
    for (const tinyobj::shape_t &shape : reader.GetShapes()) {
        const tinyobj::mesh_t &mesh = shape.mesh;
        size_t at = 0;
        for (size_t f = 0; f < mesh.num_face_vertices.size(); ++f) {
            size_t count = mesh.num_face_vertices[f];
            std::vector<Corner> corners;
            for (size_t k = 0; k < count; ++k) {
                const tinyobj::index_t &index = mesh.indices[at + k];
                Corner c;
                c.v = index.vertex_index;
                c.t = index.texcoord_index;
                c.n = index.normal_index;
                c.group = f < mesh.smoothing_group_ids.size() ? int(mesh.smoothing_group_ids[f]) : 0;
                c.face = frame.polygons;
                corners.push_back(c);
            }
            at += count;
            // faces come in the order of their lines, each checked above
            int line = frame.polygons < faceLines.size() ? faceLines[frame.polygons] : 0;
            ++frame.polygons;
            for (size_t k = 1; k + 1 < corners.size(); ++k) {
                frame.triangles.push_back({corners[0], corners[k], corners[k + 1]});
                frame.lineOfTriangle.push_back(line);
            }
        }
    }
    if (frame.triangles.empty()) {
        diag.Error(src.path, 0, "no faces");
        return false;
    }
    return true;
}

} // namespace

std::optional<Mesh> MeshFromObj(const std::vector<ObjSource> &sources, Diagnostics &diag) {
    if (sources.empty()) {
        diag.Error("mesh", 0, "no OBJ file given");
        return std::nullopt;
    }
    std::vector<Frame> frames(sources.size());
    bool ok = true;
    for (size_t i = 0; i < sources.size(); ++i) ok = ParseFrame(sources[i], frames[i], diag) && ok;
    if (!ok) return std::nullopt;

    // Every frame must have the first frame's corners, face by face.
    const Frame &first = frames[0];
    for (size_t f = 1; f < frames.size(); ++f) {
        const Frame &other = frames[f];
        if (other.triangles.size() != first.triangles.size()) {
            diag.Error(sources[f].path, 0,
                       std::to_string(other.triangles.size()) + " triangles, but the first key frame (" +
                           sources[0].path + ") has " + std::to_string(first.triangles.size()));
            ok = false;
            continue;
        }
        for (size_t t = 0; t < first.triangles.size(); ++t)
            for (int k = 0; k < 3; ++k)
                if (other.triangles[t][size_t(k)].Key() != first.triangles[t][size_t(k)].Key()) {
                    diag.Error(sources[f].path, other.lineOfTriangle[t],
                               "this face's corners differ from the same face in the first key frame (" +
                                   sources[0].path + " line " + std::to_string(first.lineOfTriangle[t]) +
                                   "): key frames must share one topology");
                    ok = false;
                    t = first.triangles.size() - 1;
                    break;
                }
    }
    if (!ok) return std::nullopt;

    Mesh mesh;
    std::map<decltype(Corner().Key()), uint16_t> vertexOf;
    std::vector<Corner> vertexCorner;
    std::vector<std::array<uint16_t, 3>> drawn;
    for (const auto &tri : first.triangles) {
        std::array<uint16_t, 3> ids{};
        for (int k = 0; k < 3; ++k) {
            const Corner &c = tri[size_t(k)];
            auto [it, added] = vertexOf.emplace(c.Key(), uint16_t(vertexCorner.size()));
            if (added) {
                vertexCorner.push_back(c);
                mesh.uv.push_back(c.t >= 0 ? std::array<float, 2>{float(first.uvs[size_t(c.t)][0]),
                                                                  float(first.uvs[size_t(c.t)][1])}
                                           : std::array<float, 2>{0.0f, 0.0f});
                if (vertexCorner.size() > kMaxVertices) {
                    diag.Error(sources[0].path, 0,
                               "more than " + std::to_string(kMaxVertices) + " distinct vertices");
                    return std::nullopt;
                }
            }
            ids[size_t(k)] = it->second;
        }
        drawn.push_back(ids);
    }
    for (const auto &d : drawn) AddDrawnTriangle(mesh, d[0], d[1], d[2]);

    for (const Frame &frame : frames) {
        // Computed normals point to the side a triangle is drawn from: in the engine's space a drawn
        // triangle's edge cross product points away from the viewer. A polygon's normal is the sum of its
        // triangles' area vectors; a smoothed corner takes the sum over the polygons of its group that meet
        // there, each polygon once.
        std::vector<Vec3> faceNormal(frame.polygons);
        for (const auto &tri : frame.triangles) {
            Vec3 p0 = frame.positions[size_t(tri[0].v)], p1 = frame.positions[size_t(tri[1].v)],
                 p2 = frame.positions[size_t(tri[2].v)];
            Vec3 c = Cross(Sub(p1, p0), Sub(p2, p0));
            for (int k = 0; k < 3; ++k) faceNormal[tri[0].face][size_t(k)] -= c[size_t(k)];
        }
        std::map<std::pair<long, int>, Vec3> smooth;
        std::set<std::pair<size_t, long>> counted;
        for (const auto &tri : frame.triangles)
            for (const Corner &corner : tri)
                if (corner.n < 0 && corner.group != 0 && counted.insert({corner.face, corner.v}).second) {
                    Vec3 &sum = smooth[{corner.v, corner.group}];
                    for (int k = 0; k < 3; ++k) sum[size_t(k)] += faceNormal[corner.face][size_t(k)];
                }
        std::vector<std::array<float, 6>> out(vertexCorner.size());
        for (size_t i = 0; i < vertexCorner.size(); ++i) {
            const Corner &c = vertexCorner[i];
            Vec3 p = frame.positions[size_t(c.v)];
            Vec3 n = c.n >= 0       ? frame.normals[size_t(c.n)]
                     : c.group != 0 ? Normalized(smooth[{c.v, c.group}])
                                    : Normalized(faceNormal[c.face]);
            out[i] = {float(p[0]), float(p[1]), float(p[2]), float(n[0]), float(n[1]), float(n[2])};
        }
        mesh.frames.push_back(std::move(out));
    }
    if (!CheckMesh(mesh, sources[0].path, diag)) return std::nullopt;
    return mesh;
}

} // namespace quill::mesh
