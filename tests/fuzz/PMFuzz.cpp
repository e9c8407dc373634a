// Model templates: load from a file, then what the engine reads of a loaded one (corner coordinates,
// vertex copies, normals, per-vertex triangle lists, helpers).
#include <cstdint>
#include <vector>

#include "FuzzEngine.h"
#include "content/models/vyxPMTemplate.h"

// Each input is written to input.pm in the shared engine's scratch folder and loaded into a
// template named "input"; a failed load ends the run before any accessor is touched.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CEngine& engine = fuzzsupport::Engine();
    fuzzsupport::WriteFile("input.pm", std::string_view(reinterpret_cast<const char*>(data), size));
    CPMTemplate tmpl("input");
    if (!tmpl.Load(engine.GetLevel(), "input.pm", &engine, 0, true)) return 0;
    float u, v;
    for (unsigned t = 0; t < tmpl.GetNumTriangles(); ++t)
        for (int corner = 0; corner < 3; ++corner) tmpl.GetCornerUV(t, corner, u, v);
    // Four floats per vertex, with the count widened to size_t before the multiplication.
    std::vector<float> vertices(std::size_t{tmpl.GetNumVertices()} * 4);
    // Only the count CopyVertices reports is handed to the normal generators, so they are given no
    // more vertices than were copied.
    const unsigned copied = tmpl.CopyVertices(vertices.data(), tmpl.GetNumVertices());
    // One face normal per triangle and one normal per vertex.
    std::vector<Vector3D> faces(tmpl.GetNumTriangles()), normals(tmpl.GetNumVertices());
    tmpl.GenNormals(vertices.data(), copied, faces.data(), normals.data());
    tmpl.GenUnitNormals(vertices.data(), copied, faces.data(), normals.data());
    // A null face array, passed twice in a row, is a path the two calls above do not take.
    for (int twice = 0; twice < 2; ++twice) tmpl.GenUnitNormals(vertices.data(), copied, nullptr, normals.data());
    tmpl.ComputeNormals();
    const CPMTemplate::SAdjacency& adjacency = tmpl.GetAdjacency();
    // Every triangle index in a vertex's adjacency list must name an existing triangle;
    // __builtin_trap stops the process so the fuzzer reports the input.
    for (unsigned vertex = 0; vertex < tmpl.GetNumVertices(); ++vertex)
        for (std::uint32_t t : adjacency[vertex])
            if (t >= tmpl.GetNumTriangles()) __builtin_trap();
    tmpl.FindHelper("mast");
    for (unsigned m = 0; m < tmpl.GetNumMaterials(); ++m) tmpl.GetTextureName(m);
    return 0;
}
