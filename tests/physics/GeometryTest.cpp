// The level's collision: built from an object's triangles with their face ids, the ring wall, the
// world box, sub-parts, and the cache file: a round trip, and every kind of damage rebuilt.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "CollisionCacheWriter.h"
#include "PhysicsFixture.h"
#include "physics/vyxCollisionGeometry.h"

namespace {

using physicstest::PhysicsFixture;
namespace kit = vyxPlatform::physics;

// An object whose triangles carry face ids, as a scene's do: a grid of bumpy ground cells at a
// height, each cell's two triangles in the sub-part of its row.
class CGround : public CEngineObject {
public:
    // The ground is a square of cells per side, each cell's side being the size divided by the
    // cells, with the base height y.
    CGround(int cells, float size, float y) : m_cells(cells), m_size(size), m_y(y) {}
    // These overrides do nothing and report success; only EnumTriangles is exercised.
    bool OnEvict() override { return true; }
    bool OnReset(IDirect3DDevice8*, CEngine*) override { return true; }
    bool Update(CEngine*) override { return true; }
    int Render(IDirect3DDevice8*, CEngine*) override { return 0; }
    // Each triangle goes to the collector as nine floats (three corners) together with its face
    // id.
    void EnumTriangles(void* collector, void*) override {
        const auto& add = *static_cast<CEngineObject::TriangleCollector*>(collector);
        // For the fixture's ground, each step is 4000 / 20 = 200 units.
        const float step = m_size / static_cast<float>(m_cells);
        // The bumps are at most 20 units, so the default ground lies between -320 and -280. This
        // is why tests allow 21 units about -300.
        const auto height = [this](int i, int j) { return m_y + 20.0f * std::sin(i * 0.7f) * std::cos(j * 0.9f); };
        for (int j = 0; j < m_cells; ++j)
            for (int i = 0; i < m_cells; ++i) {
                // The grid is centred on the origin: x0 and z0 run from -2000 to 1800.
                const float x0 = -m_size / 2 + i * step, z0 = -m_size / 2 + j * step;
                // Triangles a and b split a cell along its diagonal. Shared corners use the same
                // height, so neighbouring faces meet without gaps.
                const float a[9] = {x0, height(i, j), z0, x0 + step, height(i + 1, j), z0,
                                    x0, height(i, j + 1), z0 + step};
                const float b[9] = {x0 + step, height(i + 1, j), z0, x0 + step, height(i + 1, j + 1), z0 + step,
                                    x0, height(i, j + 1), z0 + step};
                // The row goes in the high 16 bits and twice the column in the low bits; b takes
                // the odd id. For example, cell (10, 10) gives 10<<16|20 and 10<<16|21.
                const auto id = static_cast<std::uint32_t>(j << 16 | (i * 2));
                add(a, id);
                add(b, id + 1);
            }
    }

private:
    int m_cells;
    float m_size, m_y;
};

class Geometry : public PhysicsFixture {
protected:
    void SetUp() override {
        PhysicsFixture::SetUp();
        ground = std::make_unique<CGround>(20, 4000.0f, -300.0f);
        // The ground is exposed to Lua as the variable `ground` through its handle number.
        ASSERT_EQ(Run("ground = " + std::to_string(vyxLib::ObjectToLua(ground.get()))), 0);
    }
    void TearDown() override {
        ground.reset();
        PhysicsFixture::TearDown();
    }
    const CBodyData* Level(CPhysicsWorld* w) { return CBodyData::Of(w->GetLevelBody()); }
    // A second world of the same level, as a later run makes it.
    CPhysicsWorld* NewWorld(const std::string& variable) {
        // The new world comes from a Lua include; dynamic_cast yields null if the handle is not a
        // CPhysicsWorld.
        EXPECT_EQ(Run(variable + " = include('newton.dll')"), 0);
        return dynamic_cast<CPhysicsWorld*>(Handle(variable));
    }
    std::string Cache() { return dir.Read("level.col"); }

    std::unique_ptr<CGround> ground;
};

TEST_F(Geometry, FacesKeepTheirIdsAndReverseTheirCorners) {
    ASSERT_EQ(Run("geometry(world, ground)"), 0);
    // 20 x 20 cells at two triangles each gives 800 faces.
    EXPECT_TRUE(Logged("geometry: 800 triangles"));
    const CBodyData* level = Level(world);
    ASSERT_NE(level, nullptr);
    EXPECT_TRUE(level->isLevel);
    ASSERT_EQ(level->FaceCount(), 800);
    EXPECT_EQ(level->faces[0].id, 0);
    // Row 1 starts at face 40, so face 41 is its first cell's b triangle.
    EXPECT_EQ(level->faces[41].id, 1 << 16 | 1);
    EXPECT_EQ(level->subParts.size(), 20u);
    // There is one sub-part per row; row 3 covers faces 3 x 40 = 120 through 159.
    EXPECT_EQ(level->subParts[3].first, 120);
    EXPECT_EQ(level->subParts[3].last, 159);
    // Straight down onto the ground: the face's id comes back, and its normal faces up.
    const std::vector<double> hit = Numbers("intersect(world, 0, 10, 500, 10, 10, -1000, 10)");
    ASSERT_EQ(hit.size(), 8u);
    EXPECT_EQ(hit[0], 1);
    EXPECT_NEAR(hit[2], -300.0, 21.0);
    EXPECT_GT(hit[5], 0.9);
    // At x 10, z 10 the cell is column (10 + 2000) / 200 = 10 and row 10. The offsets of 10 and 10
    // fall in triangle a, giving 10<<16|20.
    EXPECT_EQ(hit[7], 10 << 16 | 20);
}

TEST_F(Geometry, WithoutAnObjectOrTrianglesNothingIsBuilt) {
    // With zero cells the object gives no triangles.
    auto empty = std::make_unique<CGround>(0, 100.0f, 0.0f);
    ASSERT_EQ(Run("empty = " + std::to_string(vyxLib::ObjectToLua(empty.get())) + " geometry(world) geometry(world, empty)"),
              0);
    EXPECT_EQ(world->GetLevelBody(), nullptr);
    EXPECT_FALSE(dir.Exists("level.col"));
    // A cache name with no object and no file builds nothing and writes nothing.
    ASSERT_EQ(Run("geometry(world, nil, 'level.col')"), 0);
    EXPECT_EQ(world->GetLevelBody(), nullptr);
    EXPECT_FALSE(dir.Exists("level.col"));
}

TEST_F(Geometry, TheRingWallAddsOneHundredFacesInsideTheEdge) {
    ASSERT_EQ(Run("geometry(world, ground, nil, 1)"), 0);
    const CBodyData* level = Level(world);
    // The wall's 100 faces take ids 800 to 899, after the ground's faces.
    ASSERT_EQ(level->FaceCount(), 900);
    EXPECT_EQ(level->faces[800].id, 800);
    EXPECT_EQ(level->faces[899].id, 899);
    // 40 m across: the wall stands 10 m in from the edge, 10 m from the centre, up to 2 m.
    const std::vector<double> hit = Numbers("intersect(world, 0, 0, 100, 0, 3000, 100, 0)");
    EXPECT_EQ(hit[0], 1);
    // 1000 x cos(pi/50), about 998.03, is the distance to the middle of a side of a 50-sided ring
    // whose corners lie 1000 units out.
    EXPECT_NEAR(hit[1], 1000.0 * std::cos(3.14159265 / 50), 1.0);
    // At y 250 the ray passes over the wall.
    EXPECT_EQ(Results("intersect(world, 0, 0, 250, 0, 3000, 250, 0)"), "0,0,0,0,0,0,0,0");
    Vector3D lo, hi;
    kit::GetWorldSize(world->Kit(), &lo.x, &hi.x);
    // With the ring, the world's top is 2 higher than the 1000 it has without it.
    EXPECT_FLOAT_EQ(hi.y, 1002.0f);
}

TEST_F(Geometry, TheWorldBoxIsTheLevelsReachingFarAboveTheWaterLine) {
    ASSERT_EQ(Run("geometry(world, ground)"), 0);
    Vector3D lo, hi;
    kit::GetWorldSize(world->Kit(), &lo.x, &hi.x);
    // The world size is in metres: the ground's x and z extent of ±2000 units reads as ±20.
    EXPECT_FLOAT_EQ(hi.y, 1000.0f);
    EXPECT_NEAR(lo.y, -3.2f, 0.01f);
    EXPECT_NEAR(lo.x, -20.0f, 1e-4f);
    EXPECT_NEAR(hi.z, 20.0f, 1e-4f);
}

// Above a level that lies under the water a body falls; only one that truly left the world freezes.
TEST_F(Geometry, BodiesAboveTheWaterFallAndOnlyThoseGoneFromTheWorldFreeze) {
    struct SCase {
        const char* where;
        Vector3D at;
        bool frozen;
    };
    // The world reaches 1000 m up and ±20 m across, and its bottom sits near -3.2 m. The frozen
    // cases lie outside those bounds; the others lie above the ground.
    const SCase cases[] = {
        {"10 cm above the water", {0, 60, 0}, false},
        {"high above the water", {0, 5000, 0}, false},
        {"far above the world", {0, 101000, 0}, true},
        {"beside the world", {2500, -100, 0}, true},
        {"under its floor", {0, -1000, 0}, true},
    };
    ASSERT_EQ(Run("geometry(world, ground)"), 0);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.where);
        ASSERT_EQ(Run("box = InsertObject('cube', " + std::to_string(c.at.x) + ", " + std::to_string(c.at.y) + ", " +
                      std::to_string(c.at.z) + ") newbox(world, box, 1)"),
                  0);
        // Half a second decides the sleep state. The next half second shows a frozen box stays put
        // and a free box falls more than 100 units.
        Step(0.5f);
        EXPECT_EQ(kit::IsBodyFrozen(Body("box")), c.frozen);
        const Vector3D at = BodyAt("box");
        Step(0.5f);
        if (c.frozen) EXPECT_NEAR((BodyAt("box") - at).Length(), 0.0f, 1e-3f);
        else EXPECT_LT(BodyAt("box").y, c.at.y - 100.0f);
        // Each case removes its box before the next one is made.
        ASSERT_EQ(Run("deleteobj(world, box) Destroy(box)"), 0);
    }
}

TEST_F(Geometry, ASecondGeometryReplacesTheLevelBody) {
    ASSERT_EQ(Run("geometry(world, ground)"), 0);
    ASSERT_EQ(Run("f = InsertObject('floor', 0, 100, 0) geometry(world, f)"), 0);
    // The floor at y 100 gives two faces.
    EXPECT_EQ(Level(world)->FaceCount(), 2);
    // The first level no longer catches rays in the world.
    EXPECT_EQ(Results("intersectall(world, 0, 50, 0, 0, -1000, 0)"), "0,0,0,0,0,0,-1");
}

TEST_F(Geometry, DisabledSubPartsLetRaysAndBodiesThrough) {
    ASSERT_EQ(Run("geometry(world, ground)"), 0);
    // Row 10 (z from 0 to 200) switched off: rays pass to nothing, then on again.
    ASSERT_EQ(Run("disablesub(world, 0, " + std::to_string(10 << 16 | 5) + ")"), 0);
    EXPECT_EQ(Results("intersect(world, 0, 10, 500, 10, 10, -1000, 10)"), "0,0,0,0,0,0,0,0");
    EXPECT_EQ(Results("intersectall(world, 10, 500, 10, 10, -1000, 10)"), "0,0,0,0,0,0,-1");
    // At z -10 the ray lies in row 9, which is still on.
    EXPECT_EQ(Numbers("intersectall(world, 10, 500, -10, 10, -1000, -10)")[0], 1);
    // A box dropped onto the row falls through it, until it leaves the world's box and freezes.
    ASSERT_EQ(Run("box = InsertObject('cube', 100, -200, 100) newbox(world, box) nosink(world, box, 0)"), 0);
    Step(1.0f);
    EXPECT_LT(BodyAt("box").y, -370.0f);
    EXPECT_TRUE(kit::IsBodyFrozen(Body("box")));
    // A fourth argument of 0 switches the row back on; nil does as well as 0 for the level.
    ASSERT_EQ(Run("disablesub(world, nil, " + std::to_string(10 << 16) + ", 0)"), 0);
    EXPECT_EQ(Numbers("intersect(world, 0, 10, 500, 10, 10, -1000, 10)")[0], 1);
}

TEST_F(Geometry, IntersectallSkipsDisabledLevelFacesAndCountsAlongTheWholeRay) {
    // Two levels of ground in one object: the upper one's rows in sub-parts 0..19, the lower one's too.
    ASSERT_EQ(Run("geometry(world, ground)"), 0);
    // Gravity is off so the box stays at -900 on the ray's line.
    ASSERT_EQ(Run("box = InsertObject('cube', 10, -900, 10) newbox(world, box) nogravity(world, box, 1)"), 0);
    // Ground first, then the box.
    std::vector<double> hit = Numbers("intersectall(world, 10, 500, 10, 10, -2000, 10)");
    EXPECT_NEAR(hit[2], -300.0, 21.0);
    EXPECT_EQ(hit[4], 0);
    EXPECT_EQ(hit[6], 10 << 16 | 20);
    // The ground's row switched off: the box beyond it is nearer than nothing.
    ASSERT_EQ(Run("disablesub(world, 0, " + std::to_string(10 << 16) + ")"), 0);
    hit = Numbers("intersectall(world, 10, 500, 10, 10, -2000, 10)");
    // With row 10 off, the ray meets the box's top at -900 + 50 = -850, and the face id is -1 for
    // a body.
    EXPECT_NEAR(hit[2], -850.0, 0.5);
    EXPECT_EQ(hit[4], Number("box"));
    EXPECT_EQ(hit[6], -1);
}

TEST_F(Geometry, SubPartIdsWithTheSignBitSetAreLeftOut) {
    // The body data is built by hand, with no kit body, to test the sub-part rules alone.
    CBodyData data(nullptr);
    // Face 0 has the sign bit set. Faces 1 and 3 are in part 2, and face 2 is in part 0.
    data.faces = {{static_cast<std::int32_t>(0x80000001u), 0}, {2 << 16, 0}, {0, 0}, {2 << 16 | 7, 0}};
    data.BuildSubParts();
    // The highest part is 2, so there are three parts, part 1 with no faces at all.
    ASSERT_EQ(data.subParts.size(), 3u);
    EXPECT_EQ(data.subParts[0].first, 2);
    EXPECT_EQ(data.subParts[1].first, 4);   // no faces: first = count, last = 0
    EXPECT_EQ(data.subParts[1].last, 0);
    EXPECT_EQ(data.subParts[2].first, 1);
    EXPECT_EQ(data.subParts[2].last, 3);
    // Neither a sign-bit id nor a part with no entry changes any face.
    data.DisableSubPart(static_cast<std::int32_t>(0x80000001u), true);
    data.DisableSubPart(9 << 16, true);
    for (const CBodyData::SFace& f : data.faces) EXPECT_EQ(f.disabled, 0);
    // The whole range from the part's first face to its last goes, whatever lies between.
    data.DisableSubPart(2 << 16, true);
    EXPECT_FALSE(data.IsFaceDisabled(1));
    EXPECT_TRUE(data.IsFaceDisabled(2));
    EXPECT_TRUE(data.IsFaceDisabled(3));
    EXPECT_TRUE(data.IsFaceDisabled(4));
}

// ---- The cache file ----

unsigned g_seed = 12345;
// This linear congruential step with a fixed seed gives the same 1000 rays on every run. Bits 16
// to 30 give 0 to 32767, scaled into [lo, hi].
float Random(float lo, float hi) {
    g_seed = g_seed * 214013u + 2531011u;
    return lo + (hi - lo) * static_cast<float>((g_seed >> 16) & 0x7FFF) / 32767.0f;
}

TEST_F(Geometry, TheCacheGivesTheSameLevelForAThousandRays) {
    ASSERT_EQ(Run("geometry(world, ground, 'level.col', 1)"), 0);
    const std::string bytes = Cache();
    // The file starts with a 4-byte face count, followed by one 4-byte id per face.
    ASSERT_GE(bytes.size(), 4u + 900u * 4u);
    std::int32_t count = 0;
    std::memcpy(&count, bytes.data(), 4);
    EXPECT_EQ(count, 900);
    std::int32_t id = 0;
    // Face 41's id sits at 4 + 41 x 4 bytes.
    std::memcpy(&id, bytes.data() + 4 + 41 * 4, 4);
    EXPECT_EQ(id, 1 << 16 | 1);
    CPhysicsWorld* second = NewWorld("second");
    // A nil object forces the second world to build from the cache alone.
    ASSERT_EQ(Run("geometry(second, nil, 'level.col', 1)"), 0);
    EXPECT_TRUE(Logged("loading collision from 'level.col'"));
    ASSERT_NE(Level(second), nullptr);
    ASSERT_EQ(Level(second)->FaceCount(), 900);
    for (int i = 0; i < 900; ++i) ASSERT_EQ(Level(second)->faces[i].id, Level(world)->faces[i].id);
    EXPECT_EQ(Level(second)->subParts.size(), Level(world)->subParts.size());
    // Random segments spanning the ground, each ±500 units in y, must give identical result
    // strings in both worlds.
    for (int i = 0; i < 1000; ++i) {
        char ray[200];
        std::snprintf(ray, sizeof ray, "%.3f, %.3f, %.3f, %.3f, %.3f, %.3f", Random(-2500, 2500), Random(-500, 500),
                      Random(-2500, 2500), Random(-2500, 2500), Random(-500, 500), Random(-2500, 2500));
        ASSERT_EQ(Results("intersect(world, 0, " + std::string(ray) + ")"),
                  Results("intersect(second, 0, " + std::string(ray) + ")"))
            << ray;
    }
}

TEST_F(Geometry, AReadableCacheNeedsNoObject) {
    ASSERT_EQ(Run("geometry(world, ground, 'level.col')"), 0);
    const std::string written = Cache();
    // The ground is freed first, so only the file can supply the level.
    ground.reset();
    CPhysicsWorld* second = NewWorld("second");
    ASSERT_EQ(Run("geometry(second, 0, 'level.col')"), 0);
    EXPECT_EQ(Level(second)->FaceCount(), 800);
    // A readable cache is loaded and not written again.
    EXPECT_EQ(Cache(), written);
}

// The cache the writer makes of the ground's faces, with where its parts lie.
std::string WrittenCache(CEngineObject* ground, vyxWriters::CCollisionCacheWriter::Layout* layout = nullptr) {
    // The collected triangles are fed to the writer in collection order, each with its face id.
    vyxWriters::CCollisionCacheWriter writer;
    for (const CCollisionGeometry::STriangle& t : CCollisionGeometry::Collect(ground)) {
        const auto corner = [&t](int k) {
            return vyxWriters::CCollisionCacheWriter::Vec3{t.corners[k].x, t.corners[k].y, t.corners[k].z};
        };
        writer.AddFace(corner(0), corner(1), corner(2), t.id);
    }
    // Build fills in the layout's offsets when a layout is given.
    const std::vector<std::uint8_t> bytes = writer.Build(layout);
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(Geometry, ADamagedCacheWithoutAnObjectSaysNothingIsBuilt) {
    // The file holds bytes that cannot be read as a cache.
    dir.Write("level.col", "damaged");
    ASSERT_EQ(Run("geometry(world, nil, 'level.col')"), 0);
    EXPECT_TRUE(Logged("collision cache 'level.col' is damaged and no object has triangles to rebuild it: the level "
                       "has no collision"));
    EXPECT_FALSE(Logged("collision cache 'level.col' is damaged: rebuilding it"));
    EXPECT_EQ(world->GetLevelBody(), nullptr);
    // With nothing to rebuild from, the damaged file is left as it was.
    EXPECT_EQ(dir.Read("level.col"), "damaged");
}

TEST_F(Geometry, TheEngineWritesTheCacheTheWriterDescribes) {
    ASSERT_EQ(Run("geometry(world, ground, 'level.col')"), 0);
    // The engine's file must match the writer's output byte for byte.
    EXPECT_EQ(Cache(), WrittenCache(ground.get()));
}

struct SDamage {
    const char* name;
    // Apply changes the good bytes in place, using the layout's offsets.
    std::function<void(std::string&, const vyxWriters::CCollisionCacheWriter::Layout&)> apply;
};
void PrintTo(const SDamage& damage, std::ostream* out) { *out << damage.name; }

class DamagedCache : public Geometry, public ::testing::WithParamInterface<SDamage> {};

TEST_P(DamagedCache, IsRebuiltFromTheObjectAndWrittenAgain) {
    vyxWriters::CCollisionCacheWriter::Layout layout;
    // The good bytes and their layout come from the writer, so each damage can target an exact
    // field.
    const std::string good = WrittenCache(ground.get(), &layout);
    std::string damaged = good;
    GetParam().apply(damaged, layout);
    dir.Write("level.col", damaged);
    ASSERT_EQ(Run("geometry(world, ground, 'level.col')"), 0);
    EXPECT_TRUE(Logged("loading collision from 'level.col'"));
    EXPECT_TRUE(Logged("collision cache 'level.col' is damaged: rebuilding it"));
    ASSERT_NE(Level(world), nullptr);
    EXPECT_EQ(Level(world)->FaceCount(), 800);
    // The rebuilt file must equal the good one byte for byte.
    EXPECT_EQ(Cache(), good);
    EXPECT_EQ(Numbers("intersect(world, 0, 10, 500, 10, 10, -1000, 10)")[0], 1);
}

using Layout = vyxWriters::CCollisionCacheWriter::Layout;

// The value is written in native byte order; the caller keeps at + 4 within the string.
void Put32(std::string& s, std::size_t at, std::uint32_t v) { std::memcpy(&s[at], &v, 4); }

// A changed record whose checksum is made to match again: only the other checks can catch it.
void Rehash(std::string& s, const Layout& l) {
    // The hash is 32-bit FNV-1a, run from the 4-byte triangle count up to the checksum, and it is
    // stored at the checksum.
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = l.triangles - 4; i < l.checksum; ++i) hash = (hash ^ static_cast<std::uint8_t>(s[i])) * 16777619u;
    Put32(s, l.checksum, hash);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedCache,
    ::testing::Values(
        SDamage{"Empty", [](std::string& s, const Layout&) { s.clear(); }},
        SDamage{"CutInTheIds", [](std::string& s, const Layout& l) { s.resize(l.ids + 10); }},
        SDamage{"CutInTheTriangles", [](std::string& s, const Layout& l) { s.resize(l.triangles + 5000); }},
        SDamage{"CutChecksum", [](std::string& s, const Layout& l) { s.resize(l.checksum + 2); }},
        SDamage{"CountNegative", [](std::string& s, const Layout&) { Put32(s, 0, 0xFFFFFFFFu); }},
        SDamage{"CountZero", [](std::string& s, const Layout&) { Put32(s, 0, 0); }},
        SDamage{"CountTooLarge", [](std::string& s, const Layout&) { Put32(s, 0, 801); }},
        SDamage{"CountHuge", [](std::string& s, const Layout&) { Put32(s, 0, 0x7FFFFFFF); }},
        SDamage{"Magic", [](std::string& s, const Layout& l) { s[l.stream] = 'X'; }},
        SDamage{"Version", [](std::string& s, const Layout& l) { Put32(s, l.stream + 4, 2); }},
        SDamage{"TriangleCount",
                [](std::string& s, const Layout& l) {
                    // The triangle count drops to 799, and 40 bytes (one record) are cut before
                    // the checksum. The shifted layout then rehashes, so only the mismatch with
                    // the 800 at the start remains.
                    Put32(s, l.triangles - 4, 799);
                    s.erase(l.checksum - 40, 40);
                    Rehash(s, Layout{l.ids, l.stream, l.triangles, l.checksum - 40, l.end - 40});
                }},
        SDamage{"NotFinite",
                [](std::string& s, const Layout& l) {
                    // An IEEE-754 quiet NaN goes into the first record's second float.
                    Put32(s, l.triangles + 4, 0x7FC00000u);
                    Rehash(s, l);
                }},
        SDamage{"Infinite",
                [](std::string& s, const Layout& l) {
                    // Positive infinity goes into record 7's first float.
                    Put32(s, l.triangles + 40 * 7, 0x7F800000u);
                    Rehash(s, l);
                }},
        SDamage{"AttributeOutOfRange",
                [](std::string& s, const Layout& l) {
                    // The attribute at byte 36 of record 0 gets 801, one more than the 800 faces.
                    Put32(s, l.triangles + 36, 801);
                    Rehash(s, l);
                }},
        SDamage{"AttributeZero",
                [](std::string& s, const Layout& l) {
                    // Record 5's attribute is set to zero, which the loader also treats as damage.
                    Put32(s, l.triangles + 40 * 5 + 36, 0);
                    Rehash(s, l);
                }},
        SDamage{"FlippedBit", [](std::string& s, const Layout& l) { s[l.triangles + 100] ^= 0x10; }},
        SDamage{"Checksum", [](std::string& s, const Layout& l) { s[l.checksum] ^= 1; }},
        SDamage{"TrailingBytes", [](std::string& s, const Layout&) { s += "more"; }}),
    [](const ::testing::TestParamInfo<SDamage>& info) { return std::string(info.param.name); });

TEST_F(Geometry, ACacheThatCannotBeWrittenOnlySkipsTheWriting) {
    // This creates the `locked` directory; the cache path then goes through `missing`, which is
    // never created, so the write fails.
    dir.Write("locked/keep", "");
    ASSERT_EQ(Run("geometry(world, ground, 'locked/missing/level.col')"), 0);
    // The level is still built even though its cache could not be written.
    EXPECT_NE(world->GetLevelBody(), nullptr);
}

}  // namespace
