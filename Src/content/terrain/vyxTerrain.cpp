/*
 * Builds a terrain from a square heightmap picture, then draws it, hit-tests it and finds paths
 * over it. SetPicture turns the picture's green channel into a height grid and a half-resolution
 * path grid. BuildErrorGrid then fills the error, radius and normal grids that CTerrainDescent
 * reads. CTerrainDescent halves each tile's two root triangles while the camera lies inside a
 * sphere grown from a vertex's error, and passes each finished triangle to a sink that fills a
 * vector or streams batches to the dynamic buffer. FindPath makes the path grid CAStarSearch's
 * current grid; the destructor and FreeGrids clear that again.
 */
#include "content/terrain/vyxTerrain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "content/terrain/vyxAStarSearch.h"
#include "content/textures/vyxMaterial.h"
#include "content/textures/vyxTexture.h"
#include "engine/vyxCommandWords.h"
#include "engine/vyxFrustum.h"
#include "engine/vyxIntersectInfo.h"
#include "engine/vyxLog.h"
#include "engine/vyxScene.h"
#include "engine/vyxStageStates.h"
#include "engine/vyxStringUtil.h"
#include "files/vyxVirtualFile.h"
#include "math/vyxMathFunctions.h"
#include "platform/gfx/vyxImageDecoder.h"
#include "script/host/vyxScriptArgs.h"
#include "script/host/vyxScriptHost.h"

extern "C" {
#include <lua.h>
}

namespace {

// Word limit handed to CommandWords; the path command reads six words: its name, four coordinates
// and a function name.
constexpr std::size_t kTerrainCommandWords = 7;
// In tiled mode the picture is cut into 4 x 4 tiles, one for each of the 16 textures LoadTextures
// loads.
constexpr int kTilesPerSide = 4;

// Neighbours whose edges make up a vertex normal.
constexpr int kNeighbours[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};

// Maps a unit component to a byte: -1 gives 1, 0 gives 128 and 1 gives 255. UnpackNormal divides
// by 128 and subtracts 1, so 255 comes back as about 0.992.
std::uint8_t PackAxis(float v) { return static_cast<std::uint8_t>(static_cast<int>(v * 127.0f + 128.0f)); }

// One axis of a ray in grid cells: cell coordinate start + slope x distance along the ray.
struct SCellAxis {
    // start is the ray origin in cells and slope the cells crossed per unit of distance, so a ray
    // from 3.25 moving 0.5 cells per unit sits at 4.25 after 2 units.
    double start, slope;
    // Narrows [enter, leave] to the distances over the grid's cells 0 .. kPictureSide - 1; false
    // when nothing is left (or the numbers are not finite).
    bool Clip(double& enter, double& leave) const {
        if (!std::isfinite(start) || !std::isfinite(slope)) return false;
        const double side = CTerrain::kPictureSide;
        // A ray parallel to this axis never crosses it, so the range survives only if the fixed
        // coordinate is already inside the grid.
        if (slope == 0.0) return start >= 0.0 && start < side && enter <= leave;
        // a and b are the distances where the coordinate reaches 0 and side. With start -2 and
        // slope 1 they are 2 and side + 2, so enter rises to at least 2. Clipping the second axis
        // narrows what the first left.
        const double a = -start / slope, b = (side - start) / slope;
        enter = std::max(enter, std::min(a, b));
        leave = std::min(leave, std::max(a, b));
        return enter <= leave;
    }
    // The distance at which the ray leaves cell `cell` along this axis (infinite when it never does).
    double Leaves(int cell) const {
        // Distance to the next boundary in the direction of travel: start 3.25, slope 0.5 and cell
        // 3 give (4 - 3.25) / 0.5 = 1.5.
        if (slope > 0.0) return (cell + 1 - start) / slope;
        // Moving toward lower cells the boundary is the cell's own lower edge; a negative
        // numerator over a negative slope keeps the distance positive.
        if (slope < 0.0) return (cell - start) / slope;
        // IntersectLine takes the minimum over both axes, so an infinite value leaves the other
        // axis to decide.
        return HUGE_VAL;
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The bintree descent, shared by the draw (into the dynamic buffer) and the queries (into a vector).

template <typename Sink>
class CTerrainDescent {
public:
    // The split scale turns a stored error byte into world units, times the caller's factor;
    // Render passes viewport width / 4.
    CTerrainDescent(const CTerrain& terrain, const Vector3D& camera, const CFrustum* frustum, float errorScale,
                    Sink& sink)
        : t(terrain), m_camera(camera), m_frustum(frustum), m_splitScale(t.heightScale * errorScale), m_sink(sink) {}

    // One tile: two root triangles sharing its centre as the hypotenuse midpoint.
    void Tile(int originColumn, int originRow, int size) {
        // The origin is kept so Vertex can give tile-relative texture coordinates. With origin (0,
        // 0) and size 256, the roots have right angles at (0, 0) and (256, 256), and both have
        // hypotenuse midpoint (128, 128).
        m_originColumn = originColumn;
        m_originRow = originRow;
        const int half = size / 2, cx = originColumn + half, cz = originRow + half;
        // cull 1 means the sphere test is still needed, 0 that an ancestor lay wholly inside so
        // descendants skip it, and 2 that it lay outside. Without a frustum or rootCulling, the
        // descent starts at 0 and never tests.
        const int cull = m_frustum && t.rootCulling ? 1 : 0;
        Triangle(originColumn, originRow, cx, cz, t.subdivisionDepth, cull);
        Triangle(originColumn + size, originRow + size, cx, cz, t.subdivisionDepth, cull);
    }

    int Count() const { return m_count; }

private:
    // Right angle at (rx, rz), hypotenuse midpoint at (mx, mz).
    void Triangle(int rx, int rz, int mx, int mz, int depth, int cull) {
        const int dx = mx - rx, dz = mz - rz;
        // A leg of one cell cannot be halved on the grid.
        const bool splittable = std::abs(dx) + std::abs(dz) > 1;
        // The other two corners come from turning (dx, dz) a quarter turn each way about the
        // midpoint: right angle (0, 0) with midpoint (128, 128) gives a = (0, 256) and b = (256,
        // 0).
        const int ax = mx - dz, az = mz + dx, bx = mx + dz, bz = mz - dx;
        bool split = false;
        // Without depth left or a midpoint on the error grid, the triangle is emitted whole
        // however near the camera is.
        if (splittable && depth > 0 && t.m_errors->Contains(mx, mz)) {
            const Vector3D p = t.VertexPosition(mx, mz);
            // The radius, turned from cells into world units by cellSize, comes from
            // ComputeError's subtree radii, so one sphere covers every vertex nested under this
            // one.
            const float radius = t.cellSize * static_cast<float>(t.m_radii->At(mx, mz));
            if (cull == 1) {
                const int where = m_frustum->SphereInFrustum(p, radius);
                // Inside sets cull to 0, so no descendant calls SphereInFrustum again. Outside
                // sets 2 and leaves split false, so the triangle is still emitted, but unsplit.
                cull = where == CFrustum::Outside ? 2 : where == CFrustum::Inside ? 0 : 1;
            }
            if (cull != 2) {
                // Splits when the camera lies within reach of the midpoint; comparing squares
                // avoids a square root. Error 10, split scale 2 and radius 5 give reach 25.
                const float reach = static_cast<float>(t.m_errors->At(mx, mz)) * m_splitScale + radius;
                const Vector3D d = p - m_camera;
                split = reach * reach - kivMath::Dot(d, d) >= 0.0f;
            }
        }
        if (!split) {
            Emit(rx, rz, ax, az, bx, bz);
            return;
        }
        // The leg midpoints become the children's hypotenuse midpoints and the old midpoint
        // becomes their right angle. For r (0, 0), a (0, 256) and b (256, 0), the children get
        // midpoints (0, 128) and (128, 0).
        const int lax = (rx + ax) / 2, laz = (rz + az) / 2, lbx = (rx + bx) / 2, lbz = (rz + bz) / 2;
        // At the last level the two halves m-r-a and m-b-r are emitted directly, the same corners
        // a depth-0 call would emit.
        if (depth > 1) {
            Triangle(mx, mz, lax, laz, depth - 1, cull);
            Triangle(mx, mz, lbx, lbz, depth - 1, cull);
        } else {
            Emit(mx, mz, rx, rz, ax, az);
            Emit(mx, mz, bx, bz, rx, rz);
        }
    }

    // Triangles with any corner outside 0 .. kPictureSide are dropped before sink space is taken,
    // so they are neither drawn nor counted.
    void Emit(int x0, int z0, int x1, int z1, int x2, int z2) {
        const int last = CTerrain::kPictureSide;
        if (x0 < 0 || x1 < 0 || x2 < 0 || z0 < 0 || z1 < 0 || z2 < 0 || x0 > last || x1 > last || x2 > last ||
            z0 > last || z1 > last || z2 > last)
            return;
        // Clockwise seen from above: the front face under counter-clockwise culling.
        if ((x1 - x0) * (z2 - z0) - (z1 - z0) * (x2 - x0) > 0) {
            std::swap(x1, x2);
            std::swap(z1, z2);
        }
        // A null slot, as from a failed lock, drops the triangle uncounted, so Count can fall
        // short of what the descent produced.
        CTerrain::SVertex* out = m_sink.Next();
        if (!out) return;
        Vertex(out[0], x0, z0);
        Vertex(out[1], x1, z1);
        Vertex(out[2], x2, z2);
        ++m_count;
    }

    // Normals come from the packed grid only when normalsOn is set and the grid exists; otherwise
    // they point straight up. In tiled mode m_uScale is 4 / kGridSide, so a tile of kPictureSide /
    // 4 cells spans about 0 to 1 of its own texture.
    void Vertex(CTerrain::SVertex& v, int c, int r) const {
        const Vector3D p = t.VertexPosition(c, r);
        v.x = p.x;
        v.y = p.y;
        v.z = p.z;
        const Vector3D n = t.normalsOn && t.m_normals ? CTerrain::UnpackNormal(t.m_normals->At(c, r)) : Vector3D(0, 1, 0);
        v.nx = n.x;
        v.ny = n.y;
        v.nz = n.z;
        v.u = static_cast<float>(c - m_originColumn) * t.m_uScale;
        v.v = static_cast<float>(r - m_originRow) * t.m_vScale;
    }

    // The sink is held by reference so Render can Open and Flush it around each Tile call.
    const CTerrain& t;
    Vector3D m_camera;
    const CFrustum* m_frustum;
    float m_splitScale;
    Sink& m_sink;
    int m_originColumn = 0, m_originRow = 0;
    // Triangles the sink accepted, summed over every Tile call on this object.
    int m_count = 0;
};

namespace {

// Triangles into a vector (or only counted).
struct SVectorSink {
    // With out null, every triangle is written to the same scratch slot, so triangles are counted
    // but kept nowhere.
    std::vector<CTerrain::SVertex>* out;
    CTerrain::SVertex scratch[3];
    CTerrain::SVertex* Next() {
        if (!out) return scratch;
        // The returned pointer holds only until the next call, which can reallocate; Emit fills it
        // before asking again.
        out->resize(out->size() + 3);
        return &(*out)[out->size() - 3];
    }
};

// Triangles into the engine's dynamic buffer, drawn a batch at a time.
struct SBufferSink {
    // Open must come before Next, and Flush after the last triangle, since Flush unlocks and
    // draws.
    IDirect3DDevice8* device;
    CDynamicVB<32>* buffer;
    // Render sets this to the buffer capacity / 3, at least 1, so one batch of batchSize * 3
    // vertices fits a single lock.
    std::uint32_t batchSize;   // triangles
    CTerrain::SVertex* vertices = nullptr;
    std::uint32_t first = 0;
    std::uint32_t used = 0;

    void Open() {
        used = 0;
        // A failed lock leaves vertices null, and Next then returns null for the rest of the
        // batch.
        vertices = static_cast<CTerrain::SVertex*>(buffer->Lock(batchSize * 3, &first));
    }
    void Flush() {
        if (!vertices) return;
        buffer->Unlock();
        // DrawPrimitive takes a triangle count; an empty batch is only unlocked.
        if (used > 0) device->DrawPrimitive(D3DPT_TRIANGLELIST, first, used);
        vertices = nullptr;
        used = 0;
    }
    CTerrain::SVertex* Next() {
        // A full batch is drawn and a fresh range locked before the next slot is handed out, so
        // one tile can span several batches.
        if (vertices && used == batchSize) {
            Flush();
            Open();
        }
        if (!vertices) return nullptr;
        return &vertices[3 * used++];
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Loading

CTerrain::CTerrain() = default;

CTerrain::~CTerrain() {
    // If CAStarSearch's current grid is this terrain's path grid, it is cleared before that grid
    // is destroyed.
    if (m_path && CAStarSearch::GetCurrentGrid() == m_path.get()) CAStarSearch::SetCurrentGrid(nullptr);
}

// SetPicture and Init call this, so a failed load leaves no grids, and draws and queries then
// return early.
void CTerrain::FreeGrids() {
    if (m_path && CAStarSearch::GetCurrentGrid() == m_path.get()) CAStarSearch::SetCurrentGrid(nullptr);
    m_heights.reset();
    m_path.reset();
    m_errors.reset();
    m_radii.reset();
    m_normals.reset();
}

// Accepts only a single 2D image in A8R8G8B8 or X8R8G8B8 and returns 3 bytes per pixel.
bool CTerrain::LoadPicture(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& bgr) {
    vyxLib::EntryBytes bytes;
    if (!CVirtualFile::ReadWhole(path.c_str(), bytes) || bytes.empty()) {
        vyxLib::LogPrint("CTerrain: Can't read picture '%s'", path.c_str());
        return false;
    }
    vyxPlatform::gfx::CDecodedImage image;
    if (FAILED(vyxPlatform::gfx::CImageDecoder::Decode(bytes.data(), static_cast<UINT>(bytes.size()), &image)) ||
        image.images.empty() || image.cube ||
        (image.format != D3DFMT_A8R8G8B8 && image.format != D3DFMT_X8R8G8B8)) {
        vyxLib::LogPrint("CTerrain: Can't decode picture '%s'", path.c_str());
        return false;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    const std::vector<std::uint8_t>& top = image.Image(0, 0);
    // Refuses a top level holding fewer than width x height x 4 bytes.
    if (top.size() < static_cast<std::size_t>(width) * height * 4) return false;
    bgr.resize(static_cast<std::size_t>(width) * height * 3);
    // Decoded rows run top-down in blue, green, red, alpha; the grid wants them bottom row first.
    for (int r = 0; r < height; ++r) {
        // With height 4, output row 0 reads input row 3.
        const std::uint8_t* in = &top[static_cast<std::size_t>(height - 1 - r) * width * 4];
        std::uint8_t* out = &bgr[static_cast<std::size_t>(r) * width * 3];
        // Copies blue, green and red and drops alpha.
        for (int c = 0; c < width; ++c) std::memcpy(out + c * 3, in + c * 4, 3);
    }
    return true;
}

// The grids are freed first, so a refused picture leaves the terrain empty.
bool CTerrain::SetPicture(int width, int height, const std::uint8_t* bgr) {
    FreeGrids();
    if (width != kPictureSide || height != kPictureSide || !bgr) {
        vyxLib::LogPrint("CTerrain: Bad terrain size %dx%d", width, height);
        return false;
    }
    // Byte 1 of each 3-byte pixel is green, the only channel used as height.
    const auto green = [bgr, width](int c, int r) { return bgr[(static_cast<std::size_t>(r) * width + c) * 3 + 1]; };
    // Any column or row past kPictureSide - 1 repeats the picture's last column or row.
    m_heights = std::make_unique<CByteGrid>(kGridSide, kGridSide);
    for (int r = 0; r < kGridSide; ++r)
        for (int c = 0; c < kGridSide; ++c)
            m_heights->At(c, r) = green(std::min(c, kPictureSide - 1), std::min(r, kPictureSide - 1));
    // Path cell (c, r) holds the height at pixel (2c, 2r); FindPath halves coordinates to match.
    m_path = std::make_unique<CByteGrid>(kPathSide, kPathSide);
    for (int r = 0; r < kPathSide; ++r)
        for (int c = 0; c < kPathSide; ++c) m_path->At(c, r) = green(2 * c, 2 * r);
    // kErrorUnknown marks a vertex ComputeError has not visited yet; errors, radii and normals are
    // filled by BuildErrorGrid.
    m_errors = std::make_unique<CByteGrid>(kGridSide, kGridSide, kErrorUnknown);
    m_normals = std::make_unique<CDwordGrid>(kGridSide, kGridSide);
    m_radii = std::make_unique<CTerrainRadiusTable>();
    return true;
}

// LoadTextures must run before the depth, texture scale and error grid are set, because it decides
// m_tiles, which fixes all three.
bool CTerrain::Init(CEngine* engine, const std::string& name, const std::string& heightmap) {
    FreeGrids();
    int width = 0, height = 0;
    std::vector<std::uint8_t> bgr;
    if (!LoadPicture(heightmap, width, height, bgr) || !SetPicture(width, height, bgr.data())) return false;
    if (!LoadTextures(engine, name)) {
        FreeGrids();
        return false;
    }
    // A single texture spans the grid at 1 / kGridSide per cell; each tile texture spans a quarter
    // of it at 4 / kGridSide.
    m_uScale = m_vScale = (m_tiles ? 4.0f : 1.0f) / kGridSide;
    const D3DVIEWPORT8& viewport = engine->GetViewport();
    const unsigned side = std::min(viewport.Width, viewport.Height);
    int bits = 0;
    // bits is the bit length of the smaller viewport side. 768 gives 10, so the depth is int(9 x
    // 1.2) = 10 with tiles and 2 x 9 = 18 without.
    for (unsigned v = side; v; v >>= 1) ++bits;
    subdivisionDepth = m_tiles ? static_cast<int>((bits - 1) * 1.2f) : 2 * (bits - 1);
    BuildErrorGrid(m_tiles);
    vyxLib::LogPrint("CTerrain: Initialized ok, subdivLevel = %d", subdivisionDepth);
    CMaterial* material = engine->FindMaterial("terrain");
    // Falls back to the default material; its colours feed lighting, and Render applies its mip
    // bias.
    if (!material) material = engine->GetMaterial("default");
    m_material = material->colours;
    m_mipBias = material->mipLodBias;
    return true;
}

// A texture named after the terrain selects single-texture mode. Otherwise all 16 tiles _name_0 to
// _name_15 must load, and the first missing one fails the load. The detail texture is optional
// either way.
bool CTerrain::LoadTextures(CEngine* engine, const std::string& name) {
    const std::string folder = ".\\Textures\\Terrain\\" + name + "\\";
    vyxLib::LogPrint("CTerrain: using textures folder '%s'", folder.c_str());
    m_textures.fill(nullptr);
    m_detail = engine->LoadTexture(folder, "detail", 0, D3DFMT_UNKNOWN) ? engine->FindTexture("detail") : nullptr;
    if (engine->LoadTexture(folder, name, 0, D3DFMT_UNKNOWN)) {
        m_textures[0] = engine->FindTexture(name);
        m_tiles = false;
        return true;
    }
    m_tiles = true;
    for (int k = 0; k < 16; ++k) {
        char tile[160];
        std::snprintf(tile, sizeof tile, "_%s_%d", name.c_str(), k);
        if (!engine->LoadTexture(folder, tile, 0, D3DFMT_UNKNOWN)) {
            vyxLib::LogPrint("CTerrain: '%s\\%s' texture is not available ", folder.c_str(), tile);
            return false;
        }
        m_textures[k] = engine->FindTexture(tile);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Error grid, radii and normals

void CTerrain::ComputeError(int x, int z, int b, int d, int e, bool squarePhase, int& error, int& radius,
                            CShortGrid& radii) {
    // Recursively fills the error and radius of vertex (x, z), whose interpolation ends lie at (x
    // + d, z - b) and (x - d, z + b); e is the offset to its children. Off-grid vertices report
    // -1, which the parent's max ignores.
    if (!m_errors->Contains(x, z)) {
        error = radius = -1;
        return;
    }
    const std::uint8_t stored = m_errors->At(x, z);
    // A stored value means a neighbouring parent already did this vertex, or it is a preset tile
    // corner, so shared vertices are computed once.
    if (stored != kErrorUnknown) {
        error = stored;
        radius = radii.At(x, z);
        return;
    }
    // The two ends across the offset: out-of-grid ends read as height 0 so nothing outside is touched.
    const auto h = [this](int c, int r) { return m_heights->Contains(c, r) ? static_cast<int>(m_heights->At(c, r)) : 0; };
    // A height of 100 with ends at 90 and 70 gives |100 - 80| = 20.
    const int own = std::abs(h(x, z) - (h(x + d, z - b) + h(x - d, z + b)) / 2);
    error = own;
    radius = 0;
    if (e > 0) {
        // Square phase: the edge midpoints, as diamonds of half the size. Diamond phase: the centres
        // of the four sub-squares, as squares of the same size.
        const int square[4][2] = {{0, -e}, {e, 0}, {0, e}, {-e, 0}};
        const int diamond[4][2] = {{e, -e}, {e, e}, {-e, e}, {-e, -e}};
        const auto& offsets = squarePhase ? square : diamond;
        const int childSize = squarePhase ? e / 2 : e;
        int childError = -1, childRadius = -1;
        for (const auto& o : offsets) {
            int ce, cr;
            // The child at (0, -e) gets b = 0 and d = -e, so its ends are the corners of that
            // edge: (x - e, z - e) and (x + e, z - e).
            ComputeError(x + o[0], z + o[1], o[0], o[1], childSize, !squarePhase, ce, cr, radii);
            childError = std::max(childError, ce);
            childRadius = std::max(childRadius, cr);
        }
        // part is the distance in cells to the children: e along an axis in the square phase. In
        // the diamond phase it is e x √2 rounded on a diagonal, so 4 gives 6, and 2 when e = 1.
        // Adding the farthest child's radius bounds the subtree.
        const int part = squarePhase ? e : e == 1 ? 2 : static_cast<int>(e * 1.414f + 0.5f);
        error = std::max(own, childError);
        radius = part + childRadius;
    }
    // Stored values saturate at 255 for the error and 0xFFFF for the radius.
    m_errors->At(x, z) = static_cast<std::uint8_t>(std::min(error, 255));
    radii.At(x, z) = static_cast<std::uint16_t>(std::clamp(radius, 0, 0xFFFF));
}

void CTerrain::BuildErrorGrid(bool tiles) {
    if (!m_heights) return;
    m_tiles = tiles;
    m_errors->Fill(kErrorUnknown);
    CShortGrid radii(kGridSide, kGridSide, kErrorUnknown);
    // half is the first offset, from each tile's centre to its corners.
    const int size = tiles ? kPictureSide / kTilesPerSide : kPictureSide, count = kPictureSide / size, half = size / 2;
    for (int tr = 0; tr < count; ++tr) {
        for (int tc = 0; tc < count; ++tc) {
            const int x0 = tc * size, z0 = tr * size;
            // Corners preset to 0 stop the recursion there, because ComputeError returns stored
            // values; tiles share these edge vertices.
            for (const auto& corner : {std::pair{x0, z0}, std::pair{x0 + size, z0}, std::pair{x0, z0 + size},
                                       std::pair{x0 + size, z0 + size}}) {
                m_errors->At(corner.first, corner.second) = 0;
                radii.At(corner.first, corner.second) = 0;
            }
            int error, radius;
            ComputeError(x0 + half, z0 + half, half, half, half, true, error, radius, radii);
        }
    }
    // The radius table is built from the finished radii; the temporary grid goes on return.
    m_radii->Build(radii);
    // Normals are recomputed for the whole grid after the errors, if the normal grid exists.
    if (!m_normals) return;
    for (int r = 0; r < kGridSide; ++r)
        for (int c = 0; c < kGridSide; ++c) m_normals->At(c, r) = ComputePackedNormal(c, r);
}

// Averages the upward perpendiculars of the eight edges from this vertex, counting missing
// neighbours as flat.
std::uint32_t CTerrain::ComputePackedNormal(int column, int row) const {
    Vector3D sum;
    const float stepX = cellSize * xStretch, stepZ = cellSize;
    const float here = static_cast<float>(m_heights->At(column, row)) * heightScale;
    for (const auto& o : kNeighbours) {
        const int c = column + o[0], r = row + o[1];
        if (!m_heights->Contains(c, r)) {
            sum += Vector3D(0.0f, 1.0f, 0.0f);
            continue;
        }
        // Perpendicular to the edge, in its vertical plane, pointing up.
        const float ex = static_cast<float>(o[0]) * stepX, ez = static_cast<float>(o[1]) * stepZ;
        const float rise = static_cast<float>(m_heights->At(c, r)) * heightScale - here;
        const float run = std::sqrt(ex * ex + ez * ez);
        // The dot product with the edge (ex, rise, ez) is rise·run - rise·(ex² + ez²)/run = 0, so
        // the vector is at right angles to the edge; a flat edge gives straight up.
        sum += Vector3D(-rise * ex / run, run, -rise * ez / run).GetNormalized();
    }
    // Doubling the horizontal parts before normalizing steepens the shading; a sum near zero falls
    // back to straight up.
    Vector3D n(sum.x * 2.0f, sum.y, sum.z * 2.0f);
    n = n.Length() < 1e-10f ? Vector3D(0.0f, 1.0f, 0.0f) : n.GetNormalized();
    // x goes in the low byte, y in the next and z in the third, the layout UnpackNormal reads.
    return PackAxis(n.x) | static_cast<std::uint32_t>(PackAxis(n.y)) << 8 | static_cast<std::uint32_t>(PackAxis(n.z)) << 16;
}

Vector3D CTerrain::UnpackNormal(std::uint32_t packed) {
    const auto axis = [packed](int shift) { return static_cast<float>(packed >> shift & 0xFF) / 128.0f - 1.0f; };
    return Vector3D(axis(0), axis(8), axis(16));
}

// There is no bounds check: callers keep (column, row) on the height grid. Only columns are
// stretched, and heightOffset lifts every vertex equally.
Vector3D CTerrain::VertexPosition(int column, int row) const {
    return Vector3D(static_cast<float>(column) * cellSize * xStretch,
                    static_cast<float>(m_heights->At(column, row)) * heightScale + heightOffset,
                    static_cast<float>(row) * cellSize);
}

// ---------------------------------------------------------------------------------------------
// Drawing

int CTerrain::CollectTriangles(const Vector3D& camera, const CFrustum* frustum, float errorScale,
                               std::vector<SVertex>* out) {
    // A null frustum culls nothing; a null out only counts. The tile layout matches
    // BuildErrorGrid's.
    if (!m_heights) return 0;
    SVectorSink sink{out, {}};
    CTerrainDescent<SVectorSink> descent(*this, camera, frustum, errorScale, sink);
    const int size = m_tiles ? kPictureSide / kTilesPerSide : kPictureSide, count = kPictureSide / size;
    for (int r = 0; r < count; ++r)
        for (int c = 0; c < count; ++c) descent.Tile(c * size, r * size, size);
    return descent.Count();
}

int CTerrain::Render(IDirect3DDevice8* device, CEngine* engine) {
    // Nothing is drawn before a picture loads, in reflection passes, or when the normal pass is
    // skipped.
    if (!m_heights || engine->IsReflectionPass() || engine->IsSkipNormalPass()) return 0;
    CDynamicVB<32>* buffer = engine->DynamicVBs().PositionNormalTex();
    if (!buffer) return 0;
    const DWORD bias = FloatToDWORD(m_mipBias);
    device->SetTextureStageState(0, D3DTSS_MIPMAPLODBIAS, bias);
    device->SetTextureStageState(1, D3DTSS_MIPMAPLODBIAS, bias);
    // A 1024-wide viewport gives 256, so one unit of error reaches heightScale x 256 world units
    // from its vertex.
    const float errorScale = static_cast<float>(engine->GetViewport().Width) / 4.0f;
    const Vector3D camera = engine->GetMatrix(CEngine::MATRIX_INVERSE_VIEW)->GetPosition();
    // Vertices are already in world space, so the world matrix is identity.
    engine->SetMatrix(CEngine::MATRIX_WORLD, Matrix4D(1.0f));
    engine->ApplyTransforms(device);

    const bool lit = normalsOn && engine->IsSkyEnabled();
    if (lit) {
        device->SetMaterial(&m_material);
        device->LightEnable(0, TRUE);
    }
    device->SetRenderState(D3DRS_LIGHTING, lit ? TRUE : FALSE);
    device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    // A detail texture takes stage 0. It is tiled eight times, times xStretch across, through a
    // texture matrix, and combined with the diffuse colour by DOTPRODUCT3. The tile texture then
    // moves to stage 1, reading coordinates 0, and is multiplied in.
    const DWORD tileStage = m_detail ? 1 : 0;
    if (m_detail) {
        m_detail->Bind(device, 0);
        Matrix4D scale(1.0f);
        scale.m[0].x = 8.0f * xStretch;
        scale.m[1].y = 8.0f;
        device->SetTransform(D3DTS_TEXTURE0, reinterpret_cast<const D3DMATRIX*>(&scale));
        device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
        vyxLib::SetColourStage(device, 0, D3DTOP_DOTPRODUCT3, D3DTA_TEXTURE, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        vyxLib::SetAddressing(device, 0, D3DTADDRESS_WRAP);
        device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
        vyxLib::SetColourStage(device, 1, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
        vyxLib::SetAlphaStage(device, 1, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
    } else {
        vyxLib::SetColourStage(device, 0, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TEXTURE);
        vyxLib::DisableStage(device, 1);
        device->SetTexture(1, nullptr);
    }
    // Clamping keeps each tile texture from wrapping at the tile edges, where coordinates reach
    // about 0 and 1.
    vyxLib::SetAddressing(device, tileStage, D3DTADDRESS_CLAMP);
    device->SetVertexShader(*buffer->GetFVF());
    device->SetStreamSource(0, buffer->GetBuffer(), sizeof(SVertex));

    // Each tile gets its own Open and Flush, so its texture is bound while its triangles draw.
    SBufferSink sink{device, buffer, std::max<std::uint32_t>(buffer->GetCapacity() / 3, 1)};
    CTerrainDescent<SBufferSink> descent(*this, camera, engine->GetFrustum(), errorScale, sink);
    const int size = m_tiles ? kPictureSide / kTilesPerSide : kPictureSide, count = kPictureSide / size;
    for (int r = 0; r < count; ++r) {
        for (int c = 0; c < count; ++c) {
            // Textures are indexed r + 4c, so the tile at row 1, column 2 uses texture 9.
            CTexture* texture = m_textures[m_tiles ? r + kTilesPerSide * c : 0];
            if (texture) texture->Bind(device, tileStage);
            else device->SetTexture(tileStage, nullptr);
            sink.Open();
            descent.Tile(c * size, r * size, size);
            sink.Flush();
        }
    }

    // Restores wrap addressing, no texture transform and coordinate set n for stage n, undoing the
    // detail setup.
    for (DWORD stage : {0u, 1u}) {
        vyxLib::SetAddressing(device, stage, D3DTADDRESS_WRAP);
        device->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        device->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage);
    }
    vyxLib::DisableStage(device, 1);
    device->SetTexture(1, nullptr);
    if (lit) device->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_trianglesDrawn = descent.Count();
    return m_trianglesDrawn;
}

// ---------------------------------------------------------------------------------------------
// Queries

bool CTerrain::IntersectCell(int column, int row, const Vector3D& origin, const Vector3D& direction, float maxT,
                             CIntersectInfo& hit) {
    // Splits the cell along its p00-p11 diagonal and returns the first of the two triangles the
    // ray hits between 0 and maxT. The bound is kPictureSide because column + 1 and row + 1 are
    // read too.
    if (column < 0 || row < 0 || column >= kPictureSide || row >= kPictureSide) return false;
    const Vector3D p00 = VertexPosition(column, row), p10 = VertexPosition(column + 1, row),
                   p11 = VertexPosition(column + 1, row + 1), p01 = VertexPosition(column, row + 1);
    const Vector3D triangles[2][3] = {{p00, p10, p11}, {p00, p01, p11}};
    for (const auto& tri : triangles) {
        float t, u, v;
        if (!kivMath::IntersectRayTriangle(origin, direction, tri[0], tri[1], tri[2], t, u, v) || t < 0.0f || t > maxT)
            continue;
        Vector3D n = kivMath::Cross(tri[1] - tri[0], tri[2] - tri[0]).GetNormalized();
        // The normal is flipped to point up whatever the corner order.
        if (n.y < 0.0f) n = -n;
        hit.point = origin + direction * t;
        hit.normal = n;
        hit.distance = t;
        hit.object = this;
        return true;
    }
    return false;
}

bool CTerrain::IntersectLine(CEngine*, CIntersectInfo& hit, const Vector3D& from, const Vector3D& to) {
    if (!m_heights) return false;
    const float stepX = cellSize * xStretch;
    // A segment with almost no horizontal travel is treated as a drop straight down from `from`,
    // whatever `to`'s height.
    if (std::fabs(to.x - from.x) <= 0.001f && std::fabs(to.z - from.z) <= 0.001f) {
        const float fc = std::trunc(from.x / stepX), fr = std::trunc(from.z / cellSize);
        // The drop has no length limit but starts at `from`, so ground above `from` gives no hit.
        if (fc > 1.0f && fc < 1023.0f && fr > 1.0f && fr < 1023.0f)
            return IntersectCell(static_cast<int>(fc), static_cast<int>(fr), from, Vector3D(0.0f, -1.0f, 0.0f), 1e30f,
                                 hit);
        // Beyond the inner area the ground counts as flat at height 0.
        hit.point = Vector3D(from.x, 0.0f, from.z);
        hit.normal = Vector3D(0.0f, 1.0f, 0.0f);
        // The distance is the height of `from` above or below 0.
        hit.distance = std::fabs(from.y);
        hit.object = this;
        return true;
    }
    const Vector3D delta = to - from;
    const float length = delta.Length();
    // A non-positive cell size, a zero length or a non-finite length is refused.
    if (!(cellSize > 0.0f) || !(length > 0.0f) || !std::isfinite(length)) return false;
    const Vector3D direction = delta * (1.0f / length);
    // The ray is sampled every cell size along it; samples outside the grid test nothing, so only
    // the stretch over the grid is walked, and within it each cell is tested once: from a cell the
    // walk jumps to the last sample before the ray leaves it. The count is bounded by the grid.
    const SCellAxis ax{from.x / stepX, direction.x / stepX}, az{from.z / cellSize, direction.z / cellSize};
    double enter = 0.0, leave = length;
    // enter and leave end as the part of the segment over the grid; a segment that never crosses
    // it tests nothing.
    if (!ax.Clip(enter, leave) || !az.Clip(enter, leave)) return false;
    const double step = cellSize;
    int lastColumn = -1, lastRow = -1;
    // k counts samples step world units apart from `from`, beginning with the first at or after
    // enter.
    double k = std::ceil(enter / step);
    for (int samples = 0; samples < kMaxRaySamples && k * step < length && k * step <= leave; ++samples) {
        const Vector3D p = from + direction * static_cast<float>(k * step);
        const float fc = std::floor(p.x / stepX), fr = std::floor(p.z / cellSize);
        // Rounding near the clip edges can put a sample just outside; it is skipped rather than
        // indexed.
        if (fc < 0.0f || fr < 0.0f || fc >= static_cast<float>(kPictureSide) || fr >= static_cast<float>(kPictureSide)) {
            k += 1.0;
            continue;
        }
        const int column = static_cast<int>(fc), row = static_cast<int>(fr);
        if (column != lastColumn || row != lastRow) {
            // The whole segment is tested within that cell, with distances measured from `from`.
            if (IntersectCell(column, row, from, direction, length, hit)) return true;
            lastColumn = column;
            lastRow = row;
        }
        // With step 1 and a leave at 5.3, k = 2 jumps to 5. Since 5 is then no advance, the walk
        // steps on to 6.
        const double next = std::floor(std::min(ax.Leaves(column), az.Leaves(row)) / step);
        k = next > k ? next : k + 1.0;
    }
    return false;
}

std::vector<std::pair<float, float>> CTerrain::FindPath(float x0, float z0, float x1, float z1) {
    std::vector<std::pair<float, float>> out;
    if (!m_path) return out;
    // The path grid holds every second pixel, so a grid cell of 41 gives path cell 41 >> 1 = 20.
    const auto cell = [](float v) { return vyxLib::ScriptInt(v) >> 1; };
    // The search reads its grid globally, so this terrain's path grid is set first and stays set
    // after return.
    CAStarSearch::SetCurrentGrid(m_path.get());
    CAStarSearch search;
    search.Init(kPathPool, kPathPoolLimit);
    search.SetStartAndGoal(cell(x0 / cellSize / xStretch), cell(z0 / cellSize), cell(x1 / cellSize / xStretch),
                           cell(z1 / cellSize));
    int state = search.GetState();
    while (state == CAStarSearch::kSearching) state = search.Step();
    if (state != CAStarSearch::kSucceeded) return out;
    // Nodes are walked through child links from the start, each mapped back as 2 x cell + 0.5 grid
    // cells: node x 20 gives 40.5 x cellSize x xStretch.
    for (const CAStarNode* node = search.GetSolutionStart(); node; node = node->child)
        out.emplace_back(xStretch * cellSize * (2.0f * static_cast<float>(node->x) + 0.5f),
                         cellSize * (2.0f * static_cast<float>(node->z) + 0.5f));
    search.FreeSolutionNodes();
    return out;
}

// Other statuses, null text and empty text come back unchanged; any text with a word returns 0,
// known or not.
int CTerrain::Command(CEngine* engine, int status, void* argument) {
    if (status != COMMAND_TEXT || !argument) return status;
    const std::vector<std::string> words = vyxLib::CommandWords(static_cast<const char*>(argument), kTerrainCommandWords);
    if (words.empty()) return status;
    const std::string command = vyxLib::ToLower(words[0]);
    const auto number = [&words](std::size_t i) { return vyxLib::CommandNumber(words, i); };
    if (command == "detail") {
        // Overrides the depth Init derived from the viewport.
        subdivisionDepth = vyxLib::ScriptInt(number(1));
    } else if (command == "path" && words.size() > 5) {
        // A coordinate that is no number would start the search at a cell it does not name.
        for (std::size_t i = 1; i <= 4; ++i)
            if (!std::isfinite(number(i))) {
                vyxLib::LogPrint("CTerrain: path from %s %s to %s %s refused, its coordinates must be finite numbers",
                                 words[1].c_str(), words[2].c_str(), words[3].c_str(), words[4].c_str());
                return 0;
            }
        // Each point found is passed to the Lua global named by the sixth word as two numbers, x
        // then z, one call per point.
        const auto path = FindPath(number(1), number(2), number(3), number(4));
        // Without an engine, script host or Lua state, the path is still computed but no function
        // is called.
        CScriptHost* host = engine ? engine->GetScriptHost() : nullptr;
        lua_State* L = host ? host->GetLuaState() : nullptr;
        for (const auto& [x, z] : path) {
            if (!L) break;
            lua_pushnumber(L, x);
            lua_pushnumber(L, z);
            // A missing function stops the calls at the first point.
            if (host->CallGlobalChecked(words[5].c_str(), 2, 0) == CScriptHost::ECall::Missing) {
                vyxLib::LogPrint("CTerrain: path function '%s' does not exist, the path is not given", words[5].c_str());
                break;
            }
        }
    }
    return 0;
}
