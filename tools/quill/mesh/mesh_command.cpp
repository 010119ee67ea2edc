// `quill mesh`: OBJ key frames and generated shapes to the engine's mesh files.
#include "tools/quill/mesh/mesh_command.h"

#include "tools/quill/common/command.h"
#include "tools/quill/common/diagnostics.h"
#include "tools/quill/common/files.h"
#include "tools/quill/mesh/mesh.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace quill::mesh {

namespace {

// Turns one command line into one mesh file: arguments are sorted into options and inputs, the
// inputs become a Mesh through MeshFromObj or MeshFromShape, and the bytes from EncodeMesh go to
// the -o path. Input problems collect in one Diagnostics, and nothing is written unless a mesh
// came back and no error was reported.
const char *const kUsage =
    "usage: quill mesh obj FRAME.obj [FRAME.obj ...] -o OUT.bin [--quiet]\n"
    "       quill mesh shape SHAPE.txt -o OUT.bin [--quiet]\n"
    "       quill mesh gen KIND key=value ... -o OUT.bin [--quiet]\n"
    "       quill mesh shape --template\n"
    "\n"
    "obj      Wavefront OBJ (positions, texture coordinates, normals, faces of any size) to a mesh;\n"
    "         several files are the key frames of one animated mesh and must share their faces\n"
    "shape    a generated shape described by a 'key = value' file (--template lists the keys):\n"
    "         panel, box, rounded (buttons, with corner radius and thickness) or ring (and discs)\n"
    "gen      the same from the command line: KIND is the shape, the rest its keys\n"
    "\n"
    "example: quill mesh gen rounded width=120 height=32 radius=8 depth=4 -o "
    "build/Data/Game/Models/Button.bin\n"
    "         quill mesh obj intro/f0.obj intro/f1.obj intro/f2.obj -o build/Data/Game/Models/Intro.bin\n";

} // namespace

int RunMeshCommand(int argc, char **argv) {
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    std::string verb = argv[1], out;
    std::vector<std::string> inputs;
    bool templateText = false;
    // Options may stand anywhere after the action; whatever is no option is an input. An -o in
    // last place has no value to take, so it falls through to the unknown option branch. A lone
    // '-' is too short for that branch and counts as an input.
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "-o" && i + 1 < argc)
            out = argv[++i];
        else if (a == "--template")
            templateText = true;
        else if (a == "--quiet")
            SetQuiet(true);
        else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "quill mesh: unknown option '%s'\n", a.c_str());
            return 2;
        } else
            inputs.push_back(a);
    }
    if (verb != "obj" && verb != "shape" && verb != "gen") {
        std::fprintf(stderr, "quill mesh: unknown action '%s'\n\n%s", verb.c_str(), kUsage);
        return 2;
    }
    // Has to precede the check below, because --template needs neither an input nor -o.
    if (verb == "shape" && templateText) {
        std::fputs(ShapeTemplate().c_str(), stdout);
        return 0;
    }
    // obj takes one or more files and gen its KIND plus any number of keys, but shape reads
    // exactly one file.
    if (inputs.empty() || out.empty() || (verb == "shape" && inputs.size() != 1)) {
        std::fprintf(stderr, "quill mesh %s: needs its input and -o OUT.bin (quill mesh --help)\n",
                     verb.c_str());
        return 2;
    }

    Diagnostics diag;
    std::optional<Mesh> mesh;
    if (verb == "obj") {
        std::vector<ObjSource> frames;
        // Goes on after an unreadable file so that one run names them all. Command line order is
        // key frame order, and the first file is the one MeshFromObj compares the others with.
        for (const std::string &path : inputs) {
            auto text = ReadTextFile(path);
            if (!text)
                diag.Error(path, 0, "cannot read the file");
            else
                frames.push_back({path, std::move(*text)});
        }
        if (!diag.Ok()) return 1;
        mesh = MeshFromObj(frames, diag);
    } else if (verb == "shape") {
        auto text = ReadTextFile(inputs[0]);
        if (!text) {
            diag.Error(inputs[0], 0, "cannot read the file");
            return 1;
        }
        mesh = MeshFromShape(*text, inputs[0], diag);
    } else {
        // Builds the text a shape file would hold, one key per line: 'rounded width=120 height=32'
        // becomes 'shape = rounded', 'width=120', 'height=32'. KIND must therefore be the first
        // input.
        std::string text = "shape = " + inputs[0] + "\n";
        for (size_t i = 1; i < inputs.size(); ++i) text += inputs[i] + "\n";
        mesh = MeshFromShape(text, "mesh gen", diag);
    }
    // The second test also stops a mesh that was returned although errors were reported.
    if (!mesh || !diag.Ok()) return 1;
    std::vector<uint8_t> bytes = EncodeMesh(*mesh);
    if (!WriteFileAtomic(out, bytes)) {
        diag.Error(out, 0, "cannot write the file");
        return 1;
    }
    Progress("mesh: wrote " + out + " (" + std::to_string(mesh->uv.size()) + " vertices, " +
             std::to_string(mesh->faces.size()) + " triangles, " + std::to_string(mesh->frames.size()) +
             " key frame" + (mesh->frames.size() == 1 ? "" : "s") + ")");
    return 0;
}

} // namespace quill::mesh

QUILL_COMMAND(mesh, "OBJ key frames and generated menu shapes to mesh files", quill::mesh::RunMeshCommand);
