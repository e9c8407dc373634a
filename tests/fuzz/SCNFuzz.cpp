// SCN scenes from memory: the reader, then what loading does with what it read (material seams,
// tangent frames, attributes, the box tree), the buffer's vertex variants and index runs, triangle
// enumeration, the references' matrices, the grass cells and a cull.
#include <cstdint>
#include <vector>

#include "content/scenes/vyxSCNLoader.h"
#include "content/scenes/vyxSCNVertexVariants.h"
#include "engine/vyxLog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        vyxLib::SetLogSink([](const std::string&) {});
        return true;
    }();
    (void)quiet;
    const std::vector<std::uint8_t> image(data, data + size);
    const bool flags[4] = {size % 2 == 0, size % 3 == 0, size % 5 == 0, size % 7 != 0};   // the input decides
    SCNLoader scene(nullptr, "fuzz.scn", &image, flags[0], true, flags[1], flags[3]);
    if (!scene.IsLoaded()) return 0;

    std::vector<CSCNSubMesh> subMeshes = scene.SubMeshes();
    for (CSCNSubMesh& sub : subMeshes) sub.ComputeTangentFrames();
    CSCNVertexVariants::SOptions options;
    options.lightmaps = flags[0];
    options.tangents = flags[2];
    std::vector<std::uint8_t> bytes;
    CSCNVertexVariants::Build(subMeshes, options, bytes);

    scene.EnumTriangles([](const float*, std::uint32_t) {});
    Vector3D p;
    scene.GetHelper("Point01", p, false);
    for (const vyxSCN::SReference& reference : scene.References()) scene.ReferenceMatrix(reference);
    scene.BuildClusters(nullptr);
    CFrustum frustum;
    for (int i = 0; i < CFrustum::PlaneCount; ++i) frustum.SetPlane(i, 0.0f, i % 2 ? 1.0f : -1.0f, 0.0f, 100.0f);
    scene.CullAndRefill(nullptr, frustum);
    return 0;
}
