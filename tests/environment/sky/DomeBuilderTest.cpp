/*
 * Tests CDomeBuilder, which takes a radius, an optional scale and a tessellation of segments per
 * ring and a range of rings. It builds vertex positions, unit directions, texture coordinates and
 * 16-bit triangle-strip indices over the same vertex order, ring by ring from the zenith down.
 * Strip mode 1 closes each ring with its own band. Mode 0 walks the bands in the other order and
 * joins them with repeated indices. Three meshes the sky and weather build fix the expected
 * counts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "environment/sky/vyxDomeBuilder.h"

namespace {

struct DomeCase {
    const char* name;
    int segments, rings, firstRing, lastRing, mode;
    size_t vertices, indices;
};
void PrintTo(const DomeCase& c, std::ostream* os) { *os << c.name; }

class DomeCounts : public ::testing::TestWithParam<DomeCase> {};

// The sky dome, the planet sphere and the cloud dome the sky and the weather build.
INSTANTIATE_TEST_SUITE_P(Meshes, DomeCounts,
                         ::testing::Values(DomeCase{"SkyDome", 64, 64, 0, 33, 1, 2176, 33 * 130},
                                           DomeCase{"Planet", 16, 16, 0, 16, 0, 272, 34 + 15 * 36},
                                           DomeCase{"Clouds", 32, 64, 0, 33, 1, 1088, 33 * 66}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(DomeCounts, VerticesAndStripIndices) {
    const DomeCase& c = GetParam();
    CDomeBuilder builder;
    builder.SetRadius(500.0f);
    builder.SetTessellation(c.segments, c.rings, c.firstRing, c.lastRing);
    EXPECT_EQ(builder.BuildPositions().size(), c.vertices);
    EXPECT_EQ(builder.BuildDirections().size(), c.vertices);
    EXPECT_EQ(builder.BuildTexCoords(true).size(), c.vertices);
    const auto indices = builder.BuildStripIndices(c.mode);
    ASSERT_EQ(indices.size(), c.indices);
    for (auto index : indices) ASSERT_LT(index, c.vertices);
    // Every vertex is used by the strip.
    EXPECT_EQ(std::set<std::uint16_t>(indices.begin(), indices.end()).size(), c.vertices);
}

TEST(DomeBuilder, RingsRunFromTheZenithDownAroundTheVerticalAxis) {
    CDomeBuilder builder;
    builder.SetRadius(500.0f);
    builder.SetTessellation(64, 64, 0, 33);
    const auto p = builder.BuildPositions();
    const auto d = builder.BuildDirections();
    EXPECT_NEAR(p[0].y, 500.0f, 1e-3f);
    // Ring 32 is the horizon; its first segment lies toward -z, the next turns toward +x.
    EXPECT_NEAR(p[32 * 64].y, 0.0f, 1e-3f);
    EXPECT_NEAR(p[32 * 64].z, -500.0f, 1e-3f);
    EXPECT_GT(p[32 * 64 + 1].x, 0.0f);
    // The last ring lies just below the horizon.
    EXPECT_LT(p.back().y, 0.0f);
    for (size_t i = 0; i < d.size(); ++i) {
        ASSERT_NEAR(d[i].Length(), 1.0f, 1e-5f) << i;
        ASSERT_NEAR(p[i].Length(), 500.0f, 1e-2f) << i;
    }
}

TEST(DomeBuilder, TheScaleStretchesPositionsAndDirectionsStayUnit) {
    CDomeBuilder builder;
    builder.SetRadius(10.0f);
    builder.SetScale(Vector3D(1.0f, 0.5f, 1.0f));
    builder.SetTessellation(8, 8, 0, 8);
    // A y scale of 0.5 halves the zenith height from 10 to 5, while directions stay unit length.
    EXPECT_NEAR(builder.BuildPositions()[0].y, 5.0f, 1e-5f);
    EXPECT_NEAR(builder.BuildDirections()[0].y, 1.0f, 1e-5f);
    EXPECT_NEAR(builder.BuildDirections()[8 * 2 + 1].Length(), 1.0f, 1e-5f);
}

TEST(DomeBuilder, TextureCoordinatesFollowTheSegmentsAndRings) {
    CDomeBuilder builder;
    builder.SetRadius(1.0f);
    builder.SetTessellation(32, 64, 0, 33);
    const auto byRing = builder.BuildTexCoords(false);
    EXPECT_FLOAT_EQ(byRing[0].first, 0.0f);
    // u is the segment over the segment count: 5/32.
    EXPECT_FLOAT_EQ(byRing[5].first, 5.0f / 32.0f);
    EXPECT_FLOAT_EQ(byRing[33 * 32].second, 1.0f);
    const auto byAngle = builder.BuildTexCoords(true);
    // With true, v is the ring over the ring count, 33/64. With false it reached 1 at the last
    // ring.
    EXPECT_FLOAT_EQ(byAngle[33 * 32].second, 33.0f / 64.0f);
}

TEST(DomeBuilder, TheSkyStripClosesEachRingAndThePlanetStripJoinsItsBands) {
    CDomeBuilder builder;
    builder.SetRadius(1.0f);
    builder.SetTessellation(4, 4, 0, 2);
    const auto sky = builder.BuildStripIndices(1);
    // Sky band 0 interleaves rings 0 and 1 and repeats 0, 4 to close the ring. The next band
    // starts at 4.
    const std::vector<std::uint16_t> skyBand0 = {0, 4, 1, 5, 2, 6, 3, 7, 0, 4};
    EXPECT_EQ(std::vector<std::uint16_t>(sky.begin(), sky.begin() + 10), skyBand0);
    EXPECT_EQ(sky[10], 4);
    const auto planet = builder.BuildStripIndices(0);
    // The planet strip puts ring 1 first in each pair. After closing with 4, 0 it repeats 0 and 8,
    // making zero-area triangles that join to the next band.
    const std::vector<std::uint16_t> planetStart = {4, 0, 5, 1, 6, 2, 7, 3, 4, 0, 0, 8, 8, 4};
    EXPECT_EQ(std::vector<std::uint16_t>(planet.begin(), planet.begin() + 14), planetStart);
}

// A default builder has no segments, so every build is empty.
TEST(DomeBuilder, NothingWithoutSegments) {
    CDomeBuilder builder;
    EXPECT_TRUE(builder.BuildPositions().empty());
    EXPECT_TRUE(builder.BuildStripIndices(1).empty());
}

}  // namespace
