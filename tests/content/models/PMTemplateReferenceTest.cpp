// What a template builds at load (per-vertex triangle lists, draw batches, the static record, the
// computed normals) compared exactly with a slow, obvious rebuild from the template's own data, on
// jumbled meshes made by code: shared corners, triangles naming one vertex twice, unused vertices,
// texture coordinates that split a vertex, that agree within the tolerance, or that chain just
// beyond it, NaN and infinite coordinates, planar and explicit mapping, mixed plain and transparent materials.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "PmWriter.h"
#include "content/models/vyxPMTemplate.h"
#include "engine/vyxLevel.h"
#include "engine/vyxScene.h"
#include "files/vyxVirtualFile.h"
#include "support/TempDir.h"

using testsupport::TempDir;
using vyxWriters::CPmWriter;

namespace {

struct MeshCase {
    const char* label;
    int vertices, triangles, materials;
    bool planar, normals, separateBatches, recenter;
    bool tidy = false;   // every vertex used, with one coordinate (nudged within the tolerance only)
};

void PrintTo(const MeshCase& c, std::ostream* os) { *os << c.label; }

// A deterministic mesh: a third of the vertices are unused (the last ones), every ninth triangle
// names a vertex twice, and each corner's coordinate is the vertex's own one, nudged within the
// tolerance, nudged twice (0.0009 then 0.0018: a chain that only order decides), or moved away.
CPmWriter Jumbled(const MeshCase& c) {
    CPmWriter pm;
    std::uint32_t seed = 7u + static_cast<std::uint32_t>(c.vertices * 31 + c.triangles);
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int v = 0; v < c.vertices; ++v) {
        pm.AddVertex(float(next() % 2000) * 0.01f - 10, float(next() % 2000) * 0.02f, float(next() % 2000) * 0.015f);
        if (c.normals) pm.SetNormal(v, float(next() % 7) - 3, 1, float(next() % 5) * 0.25f);
    }
    for (int m = 0; m < c.materials; ++m) pm.AddMaterial("m" + std::to_string(m), m % 3 == 1 ? vyxPM::kMaterialTransparent : 0);
    // Materials no triangle uses make no batch.
    pm.AddMaterial("unused");
    pm.AddMaterial("unusedGlass", vyxPM::kMaterialTransparent);
    const int used = c.tidy ? c.vertices : c.vertices - c.vertices / 3;
    const float nudges[] = {0.0f, 0.0004f, 0.0009f, 0.0018f, 0.5f};
    const unsigned nudgeCount = c.tidy ? 2 : 5;
    for (int t = 0; t < c.triangles; ++t) {
        int v[3];
        for (int& k : v) k = int(next() % used);
        if (t % 9 == 0) v[2] = v[0];
        if (c.tidy) v[1] = t % used;
        const int material = int(next() % c.materials);
        if (c.planar) {
            // A handful of planes: corners of one vertex get the same coordinate under one plane.
            const float a = float(next() % 3) * 0.1f, d = float(next() % 2);
            pm.AddPlanarTriangle(v[0], v[1], v[2], material, {a, 0.05f, 0, d}, {0, 0, 0.02f, -d});
        } else {
            std::array<float, 6> uv{};
            for (int corner = 0; corner < 3; ++corner) {
                const float base = float(v[corner] % 17) * 0.0625f;
                uv[corner * 2] = base + nudges[next() % nudgeCount];
                uv[corner * 2 + 1] = base * 0.5f + nudges[next() % nudgeCount];
            }
            if (c.tidy) {
                pm.AddTriangle(v[0], v[1], v[2], material, uv);
                continue;
            }
            // A NaN coordinate matches nothing, not even itself: every such corner is a variant of its own.
            if (t % 23 == 5) uv[2] = std::numeric_limits<float>::quiet_NaN();
            // Nor does an infinity: infinity minus itself is NaN.
            if (t % 29 == 3) uv[5] = std::numeric_limits<float>::infinity();
            pm.AddTriangle(v[0], v[1], v[2], material, uv);
        }
    }
    return pm;
}

std::vector<std::uint32_t> AdjacencyOf(const CPMTemplate& tmpl, unsigned vertex) {
    const auto list = tmpl.GetAdjacency()[vertex];
    return std::vector<std::uint32_t>(list.begin(), list.end());
}

// The obvious rebuilds.

std::vector<std::vector<std::uint32_t>> SlowAdjacency(const CPMTemplate& tmpl) {
    std::vector<std::vector<std::uint32_t>> lists(tmpl.GetNumVertices());
    for (unsigned t = 0; t < tmpl.GetNumTriangles(); ++t)
        for (int c = 0; c < 3; ++c) lists[tmpl.GetTriangles()[t].vertex[c]].push_back(t);
    return lists;
}

struct SlowBatch {
    std::uint16_t material;
    std::vector<std::uint32_t> triangles;
};

std::vector<SlowBatch> SlowBatches(const CPMTemplate& tmpl, bool separate) {
    std::map<unsigned, std::vector<std::uint32_t>> groups;
    for (unsigned t = 0; t < tmpl.GetNumTriangles(); ++t) {
        const unsigned m = tmpl.GetTriangles()[t].material;
        const bool transparent = tmpl.GetMaterials()[m].flags & vyxPM::kMaterialTransparent;
        groups[separate ? m + (transparent ? 1024 : 0) : (transparent ? CPMTemplate::kMergedBatch : m)].push_back(t);
    }
    std::vector<SlowBatch> batches;
    for (auto& [key, triangles] : groups) {
        const bool merged = !separate && key == CPMTemplate::kMergedBatch;
        const std::uint16_t material = merged ? CPMTemplate::kMergedBatch : tmpl.GetTriangles()[triangles.front()].material;
        batches.push_back({material, triangles});
    }
    return batches;
}

struct SlowRecord {
    std::vector<std::uint32_t> variantCounts, firstVariant, variantVertex, indices;
    std::vector<CPMTemplate::SStaticVertex> vertices;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> batchRanges;   // lowest vertex, span
};

SlowRecord SlowStaticRecord(const CPMTemplate& tmpl, const std::vector<SlowBatch>& batches) {
    const unsigned n = tmpl.GetNumVertices();
    std::vector<std::vector<std::pair<float, float>>> variants(n);
    std::map<std::pair<unsigned, int>, std::uint32_t> cornerVariant;
    for (unsigned t = 0; t < tmpl.GetNumTriangles(); ++t)
        for (int c = 0; c < 3; ++c) {
            float u, v;
            tmpl.GetCornerUV(t, c, u, v);
            auto& list = variants[tmpl.GetTriangles()[t].vertex[c]];
            std::uint32_t k = 0;
            while (k < list.size() && !(std::fabs(list[k].first - u) < 0.001f && std::fabs(list[k].second - v) < 0.001f))
                ++k;
            if (k == list.size()) list.emplace_back(u, v);
            cornerVariant[{t, c}] = k;
        }
    SlowRecord r;
    for (unsigned i = 0; i < n; ++i) {
        r.firstVariant.push_back(static_cast<std::uint32_t>(r.vertices.size()));
        r.variantCounts.push_back(static_cast<std::uint32_t>(variants[i].size()));
        const Vector3D p = tmpl.GetVertices()[i];
        const Vector3D normal = tmpl.GetNormals() ? tmpl.GetNormals()[i] : Vector3D(0, 1, 0);
        for (const auto& [u, v] : variants[i]) {
            r.vertices.push_back({{p.x, p.y, p.z}, {normal.x, normal.y, normal.z}, u, v});
            r.variantVertex.push_back(i);
        }
    }
    for (const SlowBatch& batch : batches) {
        std::uint32_t lowest = UINT32_MAX, highest = 0;
        for (std::uint32_t t : batch.triangles)
            for (int c = 2; c >= 0; --c) {
                const std::uint32_t index = r.firstVariant[tmpl.GetTriangles()[t].vertex[c]] + cornerVariant[{t, c}];
                r.indices.push_back(index);
                lowest = std::min(lowest, index);
                highest = std::max(highest, index);
            }
        r.batchRanges.emplace_back(lowest, highest - lowest);
    }
    return r;
}

bool SameBits(const std::vector<CPMTemplate::SStaticVertex>& a, const std::vector<CPMTemplate::SStaticVertex>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0;
}

class PMTemplateReferenceTest : public ::testing::TestWithParam<MeshCase> {
protected:
    void SetUp() override {
        CVirtualFile::ResetArchivesForTests();
        engine.LoadEmptyLevel("sea");
        engine.SwitchLevel("sea");
    }
    void TearDown() override { CVirtualFile::ResetArchivesForTests(); }

    TempDir dir;
    CEngine engine;
};

}  // namespace

TEST_P(PMTemplateReferenceTest, LoadBuildsWhatTheSlowRebuildBuilds) {
    const MeshCase& c = GetParam();
    const std::vector<std::uint8_t> bytes = Jumbled(c).Build();
    dir.Write("reef.pm", std::string(bytes.begin(), bytes.end()));
    CPMTemplate tmpl("reef");
    tmpl.SetSeparateMaterialBatches(c.separateBatches);
    tmpl.SetRecenter(c.recenter);
    ASSERT_TRUE(tmpl.Load(engine.GetLevel(), "reef.pm", &engine, 0, true));
    ASSERT_EQ(tmpl.GetNumVertices(), unsigned(c.vertices));
    ASSERT_EQ(tmpl.GetNumTriangles(), unsigned(c.triangles));

    const auto adjacency = SlowAdjacency(tmpl);
    for (unsigned v = 0; v < tmpl.GetNumVertices(); ++v) ASSERT_EQ(AdjacencyOf(tmpl, v), adjacency[v]) << "vertex " << v;

    const std::vector<SlowBatch> batches = SlowBatches(tmpl, c.separateBatches);
    ASSERT_EQ(tmpl.GetNumBatches(), batches.size());
    const SlowRecord expected = SlowStaticRecord(tmpl, batches);
    std::uint32_t firstIndex = 0;
    for (std::size_t b = 0; b < batches.size(); ++b) {
        const CPMTemplate::SBatch& batch = tmpl.Batches()[b];
        EXPECT_EQ(batch.material, batches[b].material) << "batch " << b;
        EXPECT_EQ(batch.triangles, batches[b].triangles) << "batch " << b;
        EXPECT_EQ(batch.firstIndex, firstIndex) << "batch " << b;
        EXPECT_EQ(batch.lowestVertex, expected.batchRanges[b].first) << "batch " << b;
        EXPECT_EQ(batch.vertexSpan, expected.batchRanges[b].second) << "batch " << b;
        firstIndex += static_cast<std::uint32_t>(batches[b].triangles.size() * 3);
    }

    const CPMTemplate::SStaticRecord& record = tmpl.GetStaticRecord();
    EXPECT_EQ(record.variantCounts, expected.variantCounts);
    EXPECT_EQ(record.firstVariant, expected.firstVariant);
    EXPECT_EQ(record.variantVertex, expected.variantVertex);
    EXPECT_EQ(record.indices, expected.indices);
    EXPECT_TRUE(SameBits(record.vertices, expected.vertices));
    // The fixture must exercise what it is for: split vertices and unused ones, or neither.
    if (c.tidy) {
        EXPECT_EQ(record.vertices.size(), unsigned(c.vertices));
    } else {
        EXPECT_GT(record.vertices.size(), unsigned(c.vertices - c.vertices / 3));
        EXPECT_EQ(record.variantCounts.back(), 0u);
    }

    // Computed normals: each vertex's face sums in its list's order, normalized; up when degenerate.
    if (c.normals) return;
    std::vector<Vector3D> faces;
    for (unsigned t = 0; t < tmpl.GetNumTriangles(); ++t) {
        const std::uint16_t* v = tmpl.GetTriangles()[t].vertex;
        const Vector3D p0 = tmpl.GetVertices()[v[0]], p1 = tmpl.GetVertices()[v[1]], p2 = tmpl.GetVertices()[v[2]];
        faces.push_back(Cross(p0 - p1, p2 - p0));
    }
    tmpl.ComputeNormals();
    ASSERT_NE(tmpl.GetNormals(), nullptr);
    for (unsigned v = 0; v < tmpl.GetNumVertices(); ++v) {
        Vector3D sum;
        for (std::uint32_t t : adjacency[v]) sum += faces[t];
        const float length = sum.Length();
        const Vector3D normal = length < 1e-10f ? Vector3D(0, 1, 0) : sum * (1.0f / length);
        ASSERT_EQ(std::memcmp(&normal, &tmpl.GetNormals()[v], sizeof normal), 0) << "vertex " << v;
    }
    for (std::size_t k = 0; k < record.vertices.size(); ++k)
        ASSERT_EQ(std::memcmp(record.vertices[k].normal, &tmpl.GetNormals()[record.variantVertex[k]], 12), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Meshes, PMTemplateReferenceTest,
    ::testing::Values(MeshCase{"Explicit", 60, 200, 4, false, false, false, false},
                      MeshCase{"ExplicitSeparateBatches", 60, 200, 5, false, false, true, false},
                      MeshCase{"ExplicitWithNormals", 45, 150, 3, false, true, false, false},
                      MeshCase{"Planar", 60, 200, 4, true, false, false, false},
                      MeshCase{"PlanarRecentredSeparate", 30, 120, 6, true, false, true, true},
                      // Two bytes a vertex before the triangles: an odd count leaves them off their alignment.
                      MeshCase{"PlanarOddVertexCount", 45, 150, 3, true, false, false, false},
                      MeshCase{"OneMaterialManyTriangles", 300, 3000, 1, false, false, false, false},
                      MeshCase{"TidyOneMaterial", 300, 3000, 1, false, false, false, false, true},
                      MeshCase{"TidyMixedBatches", 90, 400, 4, false, true, false, false, true}),
    [](const auto& info) { return std::string(info.param.label); });
