// Generated menu shapes: panels, boxes, rounded buttons and rings, in the engine's menu space
// (x right, y up, z into the screen), facing the viewer, centred on the origin.
#include "tools/quill/mesh/mesh.h"

#include "tools/quill/common/key_values.h"

#include <cmath>

namespace quill::mesh {

namespace {

using Vec3 = std::array<double, 3>;

Vec3 Add(const Vec3 &a, const Vec3 &b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
Vec3 Scale(const Vec3 &a, double s) {
    return {a[0] * s, a[1] * s, a[2] * s};
}
Vec3 Sub(const Vec3 &a, const Vec3 &b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
// With the engine's axes x cross y gives +z, which points into the screen. Face and Triangle both
// depend on this sign: swapping the operands would mirror every face and turn every triangle over.
Vec3 Cross(const Vec3 &a, const Vec3 &b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Dot(const Vec3 &a, const Vec3 &b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Collects the corners and triangles of one shape. Vertex appends to positions, normals and
// mesh.uv together, so one index fits all three, and Triangle takes the indices it returns. The
// offset and the uv rectangle are applied as each corner is added, so both have to be set before
// the first Vertex call. Finish ends the work.
struct Builder {
    Mesh mesh;
    std::vector<Vec3> positions, normals;
    Vec3 offset{0, 0, 0};
    std::array<double, 4> uvRect{0, 0, 1, 1}; // u0 v0 u1 v1: where the shape's 0..1 mapping lands

    // The index is 16 bits wide, so a shape may hold 65536 corners at most. The limits in
    // MeshFromShape keep well below that: the largest ring has 2 * 4097 = 8194 corners, the
    // largest rounded shape 2 * 1029 + 2 * 1029 = 4116.
    uint16_t Vertex(const Vec3 &p, const Vec3 &n, double u, double v) {
        positions.push_back(Add(p, offset));
        normals.push_back(n);
        // Linear from the first edge to the second: with uvRect 0.5 0 1 1, u = 0.5 lands at 0.75.
        // The edges need not ascend, so 1 0 0 1 mirrors the texture left to right.
        mesh.uv.push_back(
            {float(uvRect[0] + u * (uvRect[2] - uvRect[0])), float(uvRect[1] + v * (uvRect[3] - uvRect[1]))});
        return uint16_t(positions.size() - 1);
    }

    // Drawn counter-clockwise as seen from the side the normals point to; in the engine's
    // left-handed space that is the order whose edge cross product points against the normal.
    void Triangle(uint16_t a, uint16_t b, uint16_t c) {
        // The sum serves as the facing of the whole triangle, as the corners of a curved wall have
        // different normals. Its length does not matter, because only the sign of the dot product
        // is used.
        Vec3 n = Add(Add(normals[a], normals[b]), normals[c]);
        Vec3 cross = Cross(Sub(positions[b], positions[a]), Sub(positions[c], positions[a]));
        if (Dot(cross, cross) < 1e-18) return; // no area: two corners in one place
        // Callers may pass the corners in either order. For a panel's tl, tr, bl the cross product
        // points to -z, the same way as the normal, so the last two are swapped and the triangle
        // is drawn tl, bl, tr.
        if (Dot(cross, n) > 0) std::swap(b, c);
        AddDrawnTriangle(mesh, a, b, c);
    }

    // A rectangle seen from outside along -normal, right and up as it looks to that viewer.
    void Face(const Vec3 &centre, const Vec3 &normal, const Vec3 &up, double halfWidth, double halfHeight) {
        // For the viewer's side, (0,0,-1) cross (0,1,0) is +x. For the back it is -x, because
        // someone looking from behind has x running to the left. normal and up must be
        // perpendicular unit vectors, or the half sizes would be scaled.
        Vec3 right = Cross(normal, up);
        Vec3 r = Scale(right, halfWidth), u = Scale(up, halfHeight);
        uint16_t tl = Vertex(Add(Sub(centre, r), u), normal, 0, 0);
        uint16_t tr = Vertex(Add(Add(centre, r), u), normal, 1, 0);
        uint16_t bl = Vertex(Sub(Sub(centre, r), u), normal, 0, 1);
        uint16_t br = Vertex(Sub(Add(centre, r), u), normal, 1, 1);
        // Both halves share the diagonal from top right to bottom left, so the four corners are
        // enough for the two triangles.
        Triangle(tl, tr, bl);
        Triangle(tr, br, bl);
    }

    // Positions stay in double until here, so the area and direction tests in Triangle work before
    // any rounding to float. The mesh is moved out, which leaves the builder spent: call this
    // once, after the last triangle.
    Mesh Finish() {
        std::vector<std::array<float, 6>> frame;
        for (size_t i = 0; i < positions.size(); ++i)
            frame.push_back({float(positions[i][0]), float(positions[i][1]), float(positions[i][2]),
                             float(normals[i][0]), float(normals[i][1]), float(normals[i][2])});
        mesh.frames.push_back(std::move(frame));
        return std::move(mesh);
    }
};

const Vec3 kToViewer{0, 0, -1}, kAway{0, 0, 1}, kUp{0, 1, 0};

// Each face brings its own four corners, 24 in all, because a corner shared by three faces could
// carry only one normal and the edges would look rounded. Every face also shows the whole uv
// rectangle.
void Box(Builder &b, double w, double h, double d) {
    double x = w / 2, y = h / 2, z = d / 2;
    b.Face({0, 0, -z}, kToViewer, kUp, x, y);
    b.Face({0, 0, z}, kAway, kUp, x, y);
    // On the left and right sides the viewer's horizontal runs along z, so the half depth takes
    // the place of the half width.
    b.Face({x, 0, 0}, {1, 0, 0}, kUp, z, y);
    b.Face({-x, 0, 0}, {-1, 0, 0}, kUp, z, y);
    // The top and bottom cannot use kUp, which is parallel to their normals and would make the
    // cross product zero. The directions chosen here give both of them +x as their right.
    b.Face({0, y, 0}, {0, 1, 0}, kAway, x, z);
    b.Face({0, -y, 0}, {0, -1, 0}, {0, 0, -1}, x, z);
}

// The outline of a rounded rectangle, corner by corner counter-clockwise from the top right, with
// the outward direction at each point. A corner of radius 0 keeps two points in one place, so the
// side wall still gets one normal per edge.
void RoundedOutline(double w, double h, double radius, int segments, std::vector<Vec3> &points,
                    std::vector<Vec3> &out) {
    // Centres of the four corner arcs, in the order top right, top left, bottom left, bottom
    // right. For 120 x 32 with radius 8 the first is (52, 8), and its arc runs from (60, 8) to
    // (52, 16).
    const double cx[4] = {w / 2 - radius, -(w / 2 - radius), -(w / 2 - radius), w / 2 - radius};
    const double cy[4] = {h / 2 - radius, h / 2 - radius, -(h / 2 - radius), -(h / 2 - radius)};
    // Each corner yields steps + 1 points: 28 in all for 6 segments, 8 for sharp corners. The one
    // step of a sharp corner is what gives its two points directions 90 degrees apart.
    int steps = radius > 0 ? segments : 1;
    for (int corner = 0; corner < 4; ++corner)
        for (int s = 0; s <= steps; ++s) {
            // The last angle of one corner equals the first of the next, but the arc centre has
            // moved on, so the straight edge lies between those two points and has the same
            // outward direction at both ends.
            double a = M_PI / 2 * (corner + double(s) / steps);
            points.push_back({cx[corner] + radius * std::cos(a), cy[corner] + radius * std::sin(a), 0});
            out.push_back({std::cos(a), std::sin(a), 0});
        }
}

void Rounded(Builder &b, double w, double h, double radius, int segments, double depth) {
    std::vector<Vec3> outline, outward;
    RoundedOutline(w, h, radius, segments, outline, outward);
    // Flat mapping over the full width and height, with v growing downwards. The back takes 1 - u,
    // so the texture reads the right way round from behind: x = 60 of a width of 120 is u = 1 in
    // front and 0 at the back.
    auto planar = [&](const Vec3 &p, bool mirrored) {
        double u = p[0] / w + 0.5;
        return std::array<double, 2>{mirrored ? 1 - u : u, 0.5 - p[1] / h};
    };
    // A flat shape gets its front only. With thickness, the front lies at -depth / 2, nearer to
    // the viewer, as z grows into the screen.
    for (int side = 0; side < (depth > 0 ? 2 : 1); ++side) {
        double z = side == 0 ? -depth / 2 : depth / 2;
        Vec3 n = side == 0 ? kToViewer : kAway;
        uint16_t centre = b.Vertex({0, 0, z}, n, 0.5, 0.5);
        std::vector<uint16_t> ring;
        for (const Vec3 &p : outline) {
            auto uv = planar(p, side == 1);
            ring.push_back(b.Vertex({p[0], p[1], z}, n, uv[0], uv[1]));
        }
        // A fan from the centre covers the outline because it is convex; the modulo closes the
        // last wedge. Where two outline points coincide, as at sharp corners, Triangle drops the
        // empty wedge.
        for (size_t i = 0; i < ring.size(); ++i) b.Triangle(centre, ring[i], ring[(i + 1) % ring.size()]);
    }
    if (depth > 0) {
        // the side wall, its texture running once around the outline
        double perimeter = 0;
        // Measured along the same straight steps that the columns below take, so the last column
        // arrives at u = 1.
        for (size_t i = 0; i < outline.size(); ++i) {
            Vec3 e = Sub(outline[(i + 1) % outline.size()], outline[i]);
            perimeter += std::sqrt(Dot(e, e));
        }
        double along = 0;
        std::vector<std::array<uint16_t, 2>> columns;
        // One column more than there are points: the first point comes again with u = 1. Reusing
        // column 0 would squeeze the whole texture backwards into the last strip. For a sharp 120
        // x 32 shape the perimeter is 304, and the top left corner gets u = 120 / 304, about 0.39.
        for (size_t i = 0; i <= outline.size(); ++i) {
            const Vec3 &p = outline[i % outline.size()];
            double u = perimeter > 0 ? along / perimeter : 0;
            // The wall has corners of its own, apart from those of the front and back, since its
            // normals point outwards and its v runs from front to back.
            columns.push_back({b.Vertex({p[0], p[1], -depth / 2}, outward[i % outline.size()], u, 0),
                               b.Vertex({p[0], p[1], depth / 2}, outward[i % outline.size()], u, 1)});
            Vec3 e = Sub(outline[(i + 1) % outline.size()], p);
            along += std::sqrt(Dot(e, e));
        }
        for (size_t i = 0; i + 1 < columns.size(); ++i) {
            b.Triangle(columns[i][0], columns[i + 1][0], columns[i][1]);
            b.Triangle(columns[i + 1][0], columns[i + 1][1], columns[i][1]);
        }
    }
}

void Ring(Builder &b, double outer, double inner, int segments, double start, double end) {
    // A full turn reuses its first points to close, an open arc needs one more at its end. The
    // small tolerance keeps rounding in end - start from leaving a seam.
    bool full = std::fabs(end - start) >= 360.0 - 1e-9;
    int points = full ? segments : segments + 1;
    auto uv = [&](double x, double y) {
        return std::array<double, 2>{x / (2 * outer) + 0.5, 0.5 - y / (2 * outer)};
    };
    std::vector<uint16_t> outerRing, innerRing;
    uint16_t centre = 0;
    // A disc is a fan around this extra point; a ring with a hole has no use for it and gets pairs
    // of outer and inner points.
    if (inner <= 0) centre = b.Vertex({0, 0, 0}, kToViewer, 0.5, 0.5);
    for (int i = 0; i < points; ++i) {
        double a = (start + (end - start) * double(i) / segments) * M_PI / 180.0;
        double x = std::cos(a), y = std::sin(a);
        auto o = uv(outer * x, outer * y);
        outerRing.push_back(b.Vertex({outer * x, outer * y, 0}, kToViewer, o[0], o[1]));
        if (inner > 0) {
            // The inner edge is mapped by its real place within the outer circle, so the texture
            // is cut out and not bent around the ring: inner 48 of outer 64 at angle 0 gives u =
            // 48 / 128 + 0.5 = 0.875.
            auto in = uv(inner * x, inner * y);
            innerRing.push_back(b.Vertex({inner * x, inner * y, 0}, kToViewer, in[0], in[1]));
        }
    }
    for (int i = 0; i < segments; ++i) {
        // The modulo wraps only for a full turn. In an open arc i + 1 is at most segments, which
        // is the last index there.
        size_t a = size_t(i), c = size_t((i + 1) % points);
        if (inner > 0) {
            b.Triangle(innerRing[a], outerRing[a], outerRing[c]);
            b.Triangle(innerRing[a], outerRing[c], innerRing[c]);
        } else {
            b.Triangle(centre, outerRing[a], outerRing[c]);
        }
    }
}

} // namespace

// Reads the keys every shape shares, then those of the chosen one, and builds only when nothing
// was reported on the way. Each branch keeps going after an error, so one run shows as many
// mistakes as possible.
std::optional<Mesh> MeshFromShape(std::string_view text, const std::string &file, Diagnostics &diag) {
    // diag may already hold errors from earlier work, so only those added from here on count
    // against this shape.
    int errorsBefore = diag.ErrorCount();
    KeyValueFile kv(text, file, diag);
    const double big = 100000;
    std::string shape = kv.Word("shape", "", {"panel", "box", "rounded", "ring"});
    if (!kv.Has("shape")) diag.Error(file, 0, "no 'shape = panel | box | rounded | ring' line");
    Builder b;
    std::vector<double> uv = kv.Numbers("uv", -big, big);
    if (kv.Has("uv") && uv.size() != 4)
        diag.Error(file, kv.LineOf("uv"), "uv takes four numbers: u0 v0 u1 v1");
    else if (uv.size() == 4)
        b.uvRect = {uv[0], uv[1], uv[2], uv[3]};
    std::vector<double> offset = kv.Numbers("offset", -big, big);
    if (kv.Has("offset") && offset.size() != 3)
        diag.Error(file, kv.LineOf("offset"), "offset takes three numbers: x y z");
    else if (offset.size() == 3)
        b.offset = {offset[0], offset[1], offset[2]};

    // Reports a missing key without stopping. The fallback of 1 that the reads below pass for such
    // a key never reaches a mesh, as the error count has changed by then.
    auto need = [&](const char *key) {
        if (!kv.Has(key)) diag.Error(file, 0, "shape " + shape + " needs '" + key + " = ...'");
    };
    if (shape == "panel") {
        need("width");
        need("height");
        double w = kv.Number("width", 1, 1e-6, big), h = kv.Number("height", 1, 1e-6, big);
        kv.ReportUnknown();
        if (diag.ErrorCount() != errorsBefore) return std::nullopt;
        b.Face({0, 0, 0}, kToViewer, kUp, w / 2, h / 2);
    } else if (shape == "box") {
        need("width");
        need("height");
        need("depth");
        double w = kv.Number("width", 1, 1e-6, big), h = kv.Number("height", 1, 1e-6, big),
               d = kv.Number("depth", 1, 1e-6, big);
        kv.ReportUnknown();
        if (diag.ErrorCount() != errorsBefore) return std::nullopt;
        Box(b, w, h, d);
    } else if (shape == "rounded") {
        need("width");
        need("height");
        double w = kv.Number("width", 1, 1e-6, big), h = kv.Number("height", 1, 1e-6, big);
        // A quarter of the smaller side, 8 for 120 x 32, can never trip the check below. At
        // exactly half, 16 here, the short ends become half circles.
        double r = kv.Number("radius", std::min(w, h) / 4, 0, big);
        int segments = kv.Integer("segments", 6, 1, 256);
        double depth = kv.Number("depth", 0, 0, big);
        kv.ReportUnknown();
        if (r > std::min(w, h) / 2)
            diag.Error(file, kv.LineOf("radius"), "the radius is more than half the width or height");
        if (diag.ErrorCount() != errorsBefore) return std::nullopt;
        Rounded(b, w, h, r, segments, depth);
    } else if (shape == "ring") {
        need("outer");
        double outer = kv.Number("outer", 1, 1e-6, big);
        double inner = kv.Number("inner", 0, 0, big);
        int segments = kv.Integer("segments", 48, 3, 4096);
        // start is read first because the default end hangs on it: start = 90 alone gives a full
        // turn to 450.
        double start = kv.Number("start", 0, -3600, 3600), end = kv.Number("end", start + 360, -3600, 3600);
        kv.ReportUnknown();
        if (inner >= outer) diag.Error(file, kv.LineOf("inner"), "inner must be smaller than outer");
        if (end <= start || end - start > 360)
            diag.Error(file, kv.LineOf("end"), "end must lie after start, by at most 360 degrees");
        if (diag.ErrorCount() != errorsBefore) return std::nullopt;
        Ring(b, outer, inner, segments, start, end);
    } else {
        // Reached when no known shape was named; a missing shape line has been reported above.
        kv.ReportUnknown();
        return std::nullopt;
    }
    Mesh mesh = b.Finish();
    // The finished mesh still has to pass the general mesh check before the caller gets it.
    if (!CheckMesh(mesh, file, diag)) return std::nullopt;
    return mesh;
}

// The lines without a leading # make a complete rounded shape, and every key they set is one that
// branch reads. Keep the defaults and key names told here in step with MeshFromShape.
std::string ShapeTemplate() {
    return "# A generated mesh for `quill mesh shape`: sizes are menu units (a point at depth 160 is\n"
           "# drawn at its size on the screen plane); the shape is centred on the origin and faces you.\n"
           "shape = rounded        # panel, box, rounded or ring\n"
           "width = 120            # panel, box, rounded\n"
           "height = 32            # panel, box, rounded\n"
           "depth = 4              # box (required); rounded: thickness, 0 = flat\n"
           "radius = 8             # rounded: corner radius (default a quarter of the smaller side)\n"
           "segments = 6           # rounded: steps per corner (6); ring: steps around (48)\n"
           "# outer = 64           # ring: outer radius (required)\n"
           "# inner = 48           # ring: inner radius, 0 = a disc\n"
           "# start = 0            # ring: first angle in degrees, counter-clockwise from the right\n"
           "# end = 360            # ring: last angle\n"
           "uv = 0 0 1 1           # the part of the texture mapped over the front: u0 v0 u1 v1\n"
           "offset = 0 0 0         # moves the shape: x right, y up, z into the screen\n";
}

} // namespace quill::mesh
