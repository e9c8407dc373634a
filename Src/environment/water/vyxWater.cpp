/*
 * Runs the scene's ocean surface. It checks parameters and builds a choppy ocean and an optional
 * ripple grid. It samples them into a vertex grid that snaps around the camera, with normals and
 * foam, and strips that grid into 16-bit indices when the ocean is built. It draws the result
 * through CWaterPasses over up to kMaxTiles tiles. Height queries read a per-world-cell cache that
 * is filled while the mesh is built. Targets, bump frames and buffers are made on reset and
 * released on evict, and the reflection, refraction and mirror textures are filled on alternating
 * frames for Render to read.
 */
#include "environment/water/vyxWater.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "content/textures/vyxMaterial.h"
#include "content/textures/vyxTexture.h"
#include "engine/vyxCommandArgs.h"
#include "engine/vyxConfigParsers.h"
#include "engine/vyxLog.h"
#include "engine/vyxReleaseInterface.h"
#include "engine/vyxScene.h"
#include "environment/sky/vyxSkyDome.h"
#include "environment/water/vyxGodRays.h"
#include "environment/water/vyxOceanChoppy.h"
#include "environment/water/vyxOceanGridView.h"
#include "environment/water/vyxRippleGrid.h"
#include "environment/water/vyxStripBuilder.h"
#include "environment/water/vyxWaterPasses.h"
#include "files/vyxEntryBytes.h"
#include "files/vyxVirtualFile.h"
#include "math/vyxMathFunctions.h"
#include "platform/gfx/vyxD3DX8.h"
#include "screen/vyxScreen.h"
#include "screen/vyxScreenItem.h"
#include "script/host/vyxScriptHost.h"

namespace {

constexpr const char* kOceanTexture = "water\\ocean";
constexpr const char* kFoamTexture = "water\\foam";
// savebump writes 31 frames from a square ocean of 2^7 = 128 cells.
constexpr int kSavedBumpFrames = 31;
constexpr int kSavedBumpLog2Size = 7;

// Truncated toward zero; NaN gives 0 and values beyond int stop at its ends, so that no position
// makes the conversion undefined.
std::int32_t Trunc(float v) {
    if (std::isnan(v)) return 0;
    if (v <= -2147483648.0f) return INT32_MIN;
    // 2147483647.0f rounds to 2^31 as a float, so a value at or past it is clamped before the cast
    // could overflow.
    if (v >= 2147483647.0f) return INT32_MAX;
    return static_cast<std::int32_t>(v);
}

// Starts a scene into level 0 of `target` through the engine's temporary surface with depth.
bool BeginTarget(IDirect3DDevice8* device, CEngine* engine, IDirect3DTexture8* target, D3DCOLOR clear,
                 IDirect3DSurface8*& surface) {
    ID3DXRenderToSurface* rts = engine->GetTempRS();
    surface = nullptr;
    // Every failure returns with no scene begun and no surface held, so the caller skips
    // EndTarget.
    if (!rts || !target || FAILED(target->GetSurfaceLevel(0, &surface)) || !surface) return false;
    D3DSURFACE_DESC desc{};
    surface->GetDesc(&desc);
    D3DVIEWPORT8 viewport{};
    viewport.Width = desc.Width;
    viewport.Height = desc.Height;
    if (FAILED(rts->BeginScene(surface, &viewport))) {
        vyxLib::ReleaseInterface(surface);
        return false;
    }
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1.0f, 0);
    return true;
}

void EndTarget(IDirect3DDevice8* device, CEngine* engine, IDirect3DSurface8*& surface) {
    engine->GetTempRS()->EndScene();
    vyxLib::ReleaseInterface(surface);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
}

void SetClipPlane(IDirect3DDevice8* device, float normalY, float height) {
    // The plane (0, n, 0, -n*h) keeps points where n * (y - h) >= 0, so normalY 1 keeps what is
    // above h and -1 what is below.
    const float plane[4] = {0.0f, normalY, 0.0f, -normalY * height};
    device->SetClipPlane(0, plane);
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, D3DCLIPPLANE0);
}

}  // namespace

CWater::CWater() = default;

CWater::~CWater() { OnEvict(); }

// ---------------------------------------------------------------------------------------------
// The ocean and the mesh

void CWater::FreeOcean() {
    // Drops everything derived from one ocean, including the device buffers sized for its mesh.
    // Render makes them again when m_vertexBuffer is null.
    vyxLib::ReleaseInterface(m_vertexBuffer);
    vyxLib::ReleaseInterface(m_indexBuffer);
    m_heightCache.clear();
    m_displacementCache.clear();
    m_ocean.reset();
    m_ripples.reset();
    m_foamCells.clear();
    m_vertexFoam.clear();
    m_vertices.clear();
    m_normals.clear();
    m_indices.clear();
    m_strips.clear();
    m_vertexCount = m_indexCount = 0;
}

CWaterInitParams CWater::Checked(const CWaterInitParams& asked) const {
    // Returns asked with each unusable number replaced by the current m_params value (and logged),
    // and with the grid sizes clamped. The object itself is not changed.
    CWaterInitParams p = asked;
    // A number the ocean can't use keeps the one before it: the sea would turn to NaN and vanish.
    const auto keep = [](const char* name, float& value, float previous, bool usable) {
        if (usable) return;
        vyxLib::LogPrint("Water: init %s %g refused, %g kept", name, static_cast<double>(value),
                         static_cast<double>(previous));
        value = previous;
    };
    const auto finite = [](float v) { return std::isfinite(v); };
    const auto positive = [](float v) { return v > 0.0f && std::isfinite(v); };
    const CWaterInitParams& was = m_params;
    keep("choppiness", p.choppiness, was.choppiness, finite(p.choppiness));
    keep("amplitude", p.amplitude, was.amplitude, p.amplitude >= 0.0f && finite(p.amplitude));
    keep("wind x", p.wind[0], was.wind[0], finite(p.wind[0]));
    keep("wind z", p.wind[1], was.wind[1], finite(p.wind[1]));
    keep("patch width", p.patchWidth, was.patchWidth, positive(p.patchWidth));
    keep("patch depth", p.patchDepth, was.patchDepth, positive(p.patchDepth));
    keep("wave height range", p.waveHeightRange, was.waveHeightRange, positive(p.waveHeightRange));
    keep("grid extent", p.gridExtent, was.gridExtent, positive(p.gridExtent));

    // The ripple grid keeps its drops one cell inside its border, so it needs at least 4 x 4 cells.
    const int minimum = p.ripples ? 2 : 1;
    const auto bound = [minimum](std::int32_t log2, const char* side) {
        // Example: with ripples on, a log2 of 0 becomes 2 and the change is logged.
        const std::int32_t held = std::clamp<std::int32_t>(log2, minimum, kMaxLog2Size);
        if (held != log2) vyxLib::LogPrint("Water: ocean %s 2^%d out of range, 2^%d used", side, log2, held);
        return held;
    };
    p.log2Columns = bound(p.log2Columns, "columns");
    p.log2Rows = bound(p.log2Rows, "rows");
    return p;
}

bool CWater::Computable(const COceanChoppy& ocean, const CWaterInitParams& p) {
    // No height or displacement of any frame exceeds the sum of the spectrum's magnitudes, twice.
    double sum = 0.0;
    const SComplex* h0 = ocean.GetInitialSpectrum();
    const size_t cells = static_cast<size_t>(ocean.GetColumns()) * ocean.GetRows();
    for (size_t i = 0; i < cells; ++i) sum += std::hypot(static_cast<double>(h0[i].re), static_cast<double>(h0[i].im));
    // The scale is the largest of the choppiness, the height factor Render uses (range * 0.02) and
    // the 0.1 that InitOcean builds with, so the bound covers both builds. Example: a range of 50
    // gives 1.0.
    const double scale = std::max({std::fabs(static_cast<double>(p.choppiness)),
                                   static_cast<double>(p.waveHeightRange) * 0.02, 0.1});
    return 2.0 * sum * scale < kLargestWave;
}

bool CWater::InitOcean(const CWaterInitParams& asked) {
    const CWaterInitParams p = Checked(asked);
    // The new ocean is built and tested before any state is touched, so a refusal leaves the old
    // ocean, mesh and parameters in use.
    auto ocean = std::make_unique<COceanChoppy>(p.choppiness, static_cast<unsigned>(p.log2Columns),
                                                static_cast<unsigned>(p.log2Rows), p.amplitude, p.wind[0],
                                                p.wind[1], p.patchWidth, p.patchDepth);
    if (!Computable(*ocean, p)) {
        vyxLib::LogPrint("Water: init refused: amplitude %g, wind (%g, %g) and wave height range %g make waves too "
                         "large to compute; the ocean is kept as it was",
                         static_cast<double>(p.amplitude), static_cast<double>(p.wind[0]),
                         static_cast<double>(p.wind[1]), static_cast<double>(p.waveHeightRange));
        return false;
    }
    // The old ocean is freed only now. m_params takes the checked values, so the next Checked
    // falls back to them.
    FreeOcean();
    m_ocean = std::move(ocean);
    m_params = p;
    const std::uint32_t n = m_ocean->GetColumns(), m = m_ocean->GetRows();
    m_heightCache.assign(static_cast<size_t>(n) * m, 0.0f);
    if (p.displacementCache) m_displacementCache.assign(m_heightCache.size(), {0, 0});
    m_foamCells.assign(m_heightCache.size(), 0.0f);
    if (p.ripples) {
        // A raised corner block that the first steps set rolling.
        m_ripples = std::make_unique<CRippleGrid>(n);
        // Example: with n = 64, cells 49..62 in both directions are raised to 16, and the loop
        // stops before the border cell.
        const float raised = static_cast<float>(n / 4);
        for (std::uint32_t row = 3 * n / 4 + 1; row + 1 < n; ++row)
            for (std::uint32_t column = 3 * n / 4 + 1; column + 1 < n; ++column) m_ripples->SetHeight(column, row, raised);
        m_ripples->Relax();
    }
    // Time 0 fills the grids before the first mesh. The first build uses height factor 0.1, and
    // uses the displacement cache only when above water. The strips are made here because the
    // grid's topology depends only on its size.
    m_ocean->Update(0.0f);
    BuildSurface(true, 0.1f, p.gridExtent, !m_below, false, ReadSurfaceInputs(vyxLib::GetEngine()));
    BuildIndices(true);
    m_waveHeightRange = p.waveHeightRange;
    m_gridExtent = p.gridExtent;
    return true;
}

float CWater::GetCellSize() const {
    // The cell size is extent * 64 / columns. Example: extent 2 with 128 columns gives 1 unit.
    return m_ocean ? m_gridExtent * 64.0f / static_cast<float>(m_ocean->GetColumns()) : 0.0f;
}

std::uint32_t CWater::WorldCell(float x, float z, float cellSize) const {
    const std::uint32_t n = m_ocean->GetColumns(), m = m_ocean->GetRows();
    // The & (n - 1) wraps the cell into the ocean's period, which relies on the power-of-two
    // sizes. Negative positions wrap too: -1.5 cells truncates to -1, which masks to n - 1.
    // Callers check m_ocean first.
    const auto column = static_cast<std::uint32_t>(Trunc(x / cellSize)) & (n - 1);
    const auto row = static_cast<std::uint32_t>(Trunc(z / cellSize)) & (m - 1);
    return column + n * row;
}

CWater::SSurfaceInputs CWater::ReadSurfaceInputs(CEngine* engine) const {
    SSurfaceInputs in;
    // Without an engine, a default-constructed set of inputs is returned.
    if (!engine) return in;
    const Vector3D* camera = engine->GetCameraPos();
    in.cameraX = camera->x;
    in.cameraZ = camera->z;
    in.dt = engine->GetFrameTime();
    CScriptHost* host = engine->GetScriptHost();
    in.foamNormalY = host->GetGlobalNumber("FOAM_NORMALY");
    in.foamWhip = host->GetGlobalNumber("FOAM_WHIP");
    in.foamFadeout = host->GetGlobalNumber("FOAM_FADEOUT");
    return in;
}

void CWater::BuildSurface(bool allocate, float heightScale, float gridExtent, bool useDisplacementCache,
                          bool useRipples, const SSurfaceInputs& in) {
    if (!m_ocean) return;
    const std::uint32_t n = m_ocean->GetColumns(), m = m_ocean->GetRows();
    const size_t count = static_cast<size_t>(n) * m;
    if (allocate) {
        m_vertices.assign(count, Vector3D());
        m_normals.assign(count, Vector3D());
        m_vertexFoam.assign(count, 0.0f);
        m_vertexCount = static_cast<std::int32_t>(count);
    }
    // Without allocate, arrays from a different ocean size end the call before any write.
    if (m_vertices.size() != count) return;
    // c is the cell size, and w is the width of n - 1 cells, the period after which the last
    // column repeats the first.
    const float c = gridExtent * 64.0f / static_cast<float>(n);
    const float w = static_cast<float>(n - 1) * c;

    // The grid snaps to whole cells around the camera; the ocean is sampled by world cell, so the
    // waves stay where they are while the camera moves.
    const float x0 = in.cameraX - (static_cast<float>(n) * c / 2.0f + std::fmod(in.cameraX, c));
    // Example: with n = 64, c = 2 and camera x = 101, x0 = 101 - (64 + 1) = 36 and the cell offset
    // is 50.
    const float z0 = in.cameraZ - (std::fmod(in.cameraZ, c) + static_cast<float>(m) * c / 2.0f);
    m_cellOffsetX = Trunc(in.cameraX / c);
    m_cellOffsetZ = Trunc(in.cameraZ / c);
    const auto ox = static_cast<std::uint32_t>(m_cellOffsetX), oz = static_cast<std::uint32_t>(m_cellOffsetZ);
    // rowOf maps mesh row r to the start of ocean row r + oz, wrapped, so the sampled rows move
    // with the camera's cell.
    const auto rowOf = [&](std::uint32_t r) { return ((r + oz) & (m - 1)) * n; };

    const SComplex* heights = m_ocean->GetGrid();
    const SComplex* dxs = m_ocean->GetDx();
    const SComplex* dzs = m_ocean->GetDz();
    const CRippleGrid* ripples = useRipples ? m_ripples.get() : nullptr;
    const size_t rippleCells = ripples ? static_cast<size_t>(ripples->GetSize()) * ripples->GetSize() : 0;
    const bool foamCells = !m_foamCells.empty();
    const bool heightCache = !m_heightCache.empty();
    const bool displacement = heightCache && useDisplacementCache && !m_displacementCache.empty();
    // Each vertex of the final mesh blends halfway into its world cell's height, row by row.
    const auto cacheRow = [&](std::uint32_t r) {
        const Vector3D* v = &m_vertices[static_cast<size_t>(r) * n];
        for (std::uint32_t j = 0; j < n; ++j) {
            const std::uint32_t world = WorldCell(v[j].x, v[j].z, c);
            m_heightCache[world] = (v[j].y + m_heightCache[world]) * 0.5f;
            // The displacement cache keeps the mesh column and row last written into each world
            // cell.
            if (displacement) m_displacementCache[world] = {static_cast<std::int32_t>(j), static_cast<std::int32_t>(r)};
        }
    };
    for (std::uint32_t r = 0; r < m; ++r) {
        const float z = z0 + static_cast<float>(r) * c;
        const std::uint32_t cellRow = rowOf(r);
        Vector3D* v = &m_vertices[static_cast<size_t>(r) * n];
        float* foam = &m_vertexFoam[static_cast<size_t>(r) * n];
        for (std::uint32_t j = 0; j < n; ++j) {
            const std::uint32_t q = cellRow + ((j + ox) & (n - 1));
            if (foamCells) foam[j] = m_foamCells[q];
            float y = heights[q].re * heightScale;
            // The ripple grid is square: a taller ocean's extra rows have none.
            if (q < rippleCells) y += ripples->GetHeights()[q] * 4.0f;
            v[j] = Vector3D(x0 + static_cast<float>(j) * c + dxs[q].re, y, z - dzs[q].re);
        }
        // Seamless when repeated with period w: the last column is the first one moved on.
        v[n - 1] = v[0] + Vector3D(w, 0, 0);
        // Each row is cached right after it is written. The last row waits until it has been
        // overwritten by the shifted copy of row 0, so the cache sees its final positions.
        if (heightCache && r + 1 < m) cacheRow(r);
    }
    const size_t lastRow = static_cast<size_t>(m - 1) * n;
    for (std::uint32_t j = 0; j < n; ++j) m_vertices[lastRow + j] = m_vertices[j] + Vector3D(0, 0, w);
    if (heightCache) cacheRow(m - 1);

    // Normals from the four edges around each vertex; the border's stand straight up. Inside, the
    // four crossings sum to one crossing of the central differences.
    const Vector3D up(0.0f, 1.0f, 0.0f), none;
    const auto edgeNormal = [&](size_t k, bool right, bool down) {
        const Vector3D& p = m_vertices[k];
        const Vector3D r = right ? m_vertices[k + 1] - p : none;
        const Vector3D d = down ? m_vertices[k + n] - p : none;
        const Vector3D l = m_vertices[k - 1] - p;
        const Vector3D u = m_vertices[k - n] - p;
        return -(Cross(u, r) + Cross(l, u) + Cross(d, l) + Cross(r, d));
    };
    for (std::uint32_t r = 0; r < m; ++r) {
        const size_t rowStart = static_cast<size_t>(r) * n;
        Vector3D* normals = &m_normals[rowStart];
        float* foamRow = foamCells ? &m_foamCells[rowOf(r)] : nullptr;
        for (std::uint32_t j = 0; j < n; ++j) {
            Vector3D normal = up;
            // Row 0 and column 0 keep the up normal. The last row and column go through edgeNormal
            // with their missing neighbours as zero vectors and are then overwritten by copies of
            // row 0 and column 0.
            if (r > 0 && j > 0) {
                const size_t k = rowStart + j;
                normal = r + 1 < m && j + 1 < n
                             ? Cross(m_vertices[k + n] - m_vertices[k - n], m_vertices[k + 1] - m_vertices[k - 1])
                             : edgeNormal(k, j + 1 < n, r + 1 < m);
                const float length = normal.Length();
                // A vanishing normal falls back to up instead of dividing by zero.
                normal = length < 1e-10f ? up : normal * (1.0f / length);
            }
            normals[j] = normal;
            if (!foamRow) continue;
            // Foam is stored per world cell, so it stays with the waves as the camera moves.
            // m_vertexFoam was copied before this update, so the mesh shows the foam of the
            // previous build.
            float& foam = foamRow[(j + ox) & (n - 1)];
            const float below = in.foamNormalY - normal.y;
            // Where the normal is flatter than FOAM_NORMALY allows, foam grows by dt * excess *
            // FOAM_WHIP up to 1; elsewhere it fades by FOAM_FADEOUT * dt down to 0. Example: a
            // threshold of 0.9, normal.y 0.8, whip 5 and dt 0.02 give +0.01.
            foam = below > 0.0f ? std::min(foam + in.dt * below * in.foamWhip, 1.0f)
                                : std::max(foam - in.foamFadeout * in.dt, 0.0f);
        }
    }
    for (std::uint32_t r = 0; r < m; ++r) m_normals[static_cast<size_t>(r) * n + n - 1] = m_normals[static_cast<size_t>(r) * n];
    for (std::uint32_t j = 0; j < n; ++j) m_normals[lastRow + j] = m_normals[j];
}

void CWater::BuildIndices(bool allocate) {
    if (!m_ocean) return;
    const std::uint32_t n = m_ocean->GetColumns(), m = m_ocean->GetRows();
    std::vector<std::uint16_t> list;
    // Makes two triangles per grid cell as 16-bit indices. The strip builder joins them into one
    // strip, and m_strips records the vertex range and triangle count of each strip for drawing.
    list.reserve(static_cast<size_t>(n - 1) * (m - 1) * 6);
    for (std::uint32_t r = 0; r + 1 < m; ++r)
        for (std::uint32_t j = 0; j + 1 < n; ++j) {
            const std::uint32_t k = r * n + j;
            // The triangles are (k, k+1, k+n) and (k+1, k+n+1, k+n). oneSided is off, so the
            // builder may turn their winding over.
            for (std::uint32_t index : {k, k + 1, k + n, k + 1, k + n + 1, k + n})
                list.push_back(static_cast<std::uint16_t>(index));
        }

    CStripBuildParams params;
    params.faceCount = static_cast<std::uint32_t>(list.size() / 3);
    params.indices16 = list.data();
    params.output16 = 1;
    params.oneSided = 0;
    params.leastConnectedStart = 1;
    params.join = 1;
    CStripBuilder builder;
    STRIPERRESULT result;
    // Any failure leaves an empty result with no strips and no indices.
    if (!builder.Init(params) || !builder.Compute(result)) result = STRIPERRESULT{};
    vyxLib::LogPrint("STRIPERRESULT: %d ", static_cast<int>(result.stripCount));

    const auto* stripIndices = static_cast<const std::uint16_t*>(result.stripIndices);
    std::uint32_t total = 0;
    for (std::uint32_t s = 0; s < result.stripCount; ++s) total += result.stripLengths[s];
    m_indexCount = static_cast<std::int32_t>(total);
    vyxLib::LogPrint("indexcount: %d (unstipped %d)", m_indexCount, static_cast<int>(list.size()));
    // m_indexCount is set in either case; allocate only gates the copy.
    if (allocate) m_indices.assign(stripIndices, stripIndices + total);

    m_strips.clear();
    std::uint32_t first = 0;
    for (std::uint32_t s = 0; s < result.stripCount; ++s) {
        const std::uint32_t length = result.stripLengths[s];
        const auto [low, high] = std::minmax_element(stripIndices + first, stripIndices + first + length);
        // A strip covers vertices low..high and draws L - 2 triangles from index first onward.
        m_strips.push_back(CWaterStrip{*low, static_cast<std::uint32_t>(*high - *low + 1), first, length - 2});
        first += length;
    }
}

// ---------------------------------------------------------------------------------------------
// Queries and the frame's update

float CWater::GetHeight(const Vector3D& position) const {
    // Without an ocean or a cache, the flat m_level is the answer. Otherwise the answer is the
    // blended height per world cell from the last mesh build, not a fresh sample.
    if (!m_ocean || m_heightCache.empty()) return m_level;
    return m_heightCache[WorldCell(position.x, position.z, GetCellSize())];
}

std::pair<std::int32_t, std::int32_t> CWater::GetDisplacement(float x, float z) const {
    if (m_ocean && !m_displacementCache.empty()) return m_displacementCache[WorldCell(x, z, GetCellSize())];
    // Without a cache, the result is estimated from the position and extent. Without an ocean, n
    // and m are 0, so only the position divided by the extent remains.
    const auto n = static_cast<std::int32_t>(m_ocean ? m_ocean->GetColumns() : 0);
    const auto m = static_cast<std::int32_t>(m_ocean ? m_ocean->GetRows() : 0);
    return {Trunc(static_cast<float>(n / 2) + x / m_gridExtent), Trunc(z / m_gridExtent - static_cast<float>(m / 4))};
}

bool CWater::Update(CEngine* engine) {
    // Water that is hidden or paused advances nothing and returns false. The ocean is sampled at
    // absolute engine time, and the ripples take one step per call.
    if (!IsRenderable() || !engine || engine->IsPaused()) return false;
    if (m_ocean) {
        m_ocean->Update(engine->GetTime());
        if (m_ripples) m_ripples->Relax();
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Device objects

bool CWater::OnEvict() {
    // Releases every device object and forgets the material, so OnReset can start again. The drawn
    // flags are cleared with their targets, while the ocean and mesh stay on the CPU.
    vyxLib::ReleaseInterface(m_mirrorTarget);
    vyxLib::ReleaseInterface(m_refractionTarget);
    vyxLib::ReleaseInterface(m_reflectionTarget);
    m_mirrorDrawn = m_refractionDrawn = m_reflectionDrawn = false;
    m_material = nullptr;
    vyxLib::ReleaseInterface(m_vertexBuffer);
    vyxLib::ReleaseInterface(m_indexBuffer);
    for (IDirect3DTexture8*& frame : m_bumpFrames) vyxLib::ReleaseInterface(frame);
    return true;
}

bool CWater::OnReset(IDirect3DDevice8* device, CEngine* engine) {
    // Releasing first keeps a second reset from leaking, and a failed target creation releases
    // whatever part was already made.
    OnEvict();
    if (!device || !engine) return false;
    if (!CreateTargets(device, engine)) {
        OnEvict();
        return false;
    }
    LoadBumpFrames(device, engine);
    engine->LoadTexture(".\\Textures\\", kOceanTexture, 0, D3DFMT_UNKNOWN);
    engine->LoadTexture(".\\Textures\\", kFoamTexture, 0, D3DFMT_UNKNOWN);
    // Missing textures are reported once, on the next Render.
    m_texturesToCheck = true;
    m_reflectionCounter = 0;
    m_material = engine->FindMaterial("water1");
    return true;
}

bool CWater::CreateTargets(IDirect3DDevice8* device, CEngine* engine) {
    ID3DXRenderToSurface* rts = engine->GetTempRSNoDepth();
    D3DXRTS_DESC desc;
    if (!rts || FAILED(rts->GetDesc(&desc))) return false;
    // The three targets share the size and format of the temporary surface. If the device refuses
    // render-target usage, plain textures with usage 0 are tried.
    UINT width = desc.Width, height = desc.Height, levels = 1;
    D3DFORMAT format = desc.Format;
    DWORD usage = D3DUSAGE_RENDERTARGET;
    if (FAILED(D3DXCheckTextureRequirements(device, &width, &height, &levels, usage, &format, D3DPOOL_DEFAULT))) {
        width = desc.Width, height = desc.Height, levels = 1, format = desc.Format, usage = 0;
        if (FAILED(D3DXCheckTextureRequirements(device, &width, &height, &levels, usage, &format, D3DPOOL_DEFAULT)))
            return false;
    }
    for (IDirect3DTexture8** target : {&m_mirrorTarget, &m_refractionTarget, &m_reflectionTarget})
        if (FAILED(D3DXCreateTexture(device, width, height, 1, usage, format, D3DPOOL_DEFAULT, target))) return false;
    return true;
}

void CWater::LoadBumpFrames(IDirect3DDevice8* device, CEngine* engine) {
    // If EMBM is off, nothing is loaded. A frame with neither file is skipped. A frame that is
    // found but can't be converted sets EMBM to false and releases every frame loaded so far.
    if (!vyxLib::ParseBool(engine->GetConfig("EMBM"), true)) return;
    for (int b = 0; b < kBumpFrames; ++b) {
        // The frames' own name first, then the name "savebump" writes.
        char path[64];
        vyxLib::EntryBytes data;
        std::snprintf(path, sizeof path, ".\\bumpmap\\bumpmap%02d_bump.tga", b);
        if (!CVirtualFile::ReadWhole(path, data) || data.empty()) {
            std::snprintf(path, sizeof path, ".\\bumpmap\\bumpmap%02d.tga", b);
            if (!CVirtualFile::ReadWhole(path, data) || data.empty()) continue;
        }
        IDirect3DTexture8* heights = nullptr;
        const HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(
            device, data.data(), static_cast<UINT>(data.size()), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_A8R8G8B8,
            D3DPOOL_SYSTEMMEM, D3DX_FILTER_TRIANGLE, D3DX_DEFAULT, 0, nullptr, nullptr, &heights);
        IDirect3DTexture8* bump = SUCCEEDED(hr) ? MakeBumpFromHeight(device, heights) : nullptr;
        vyxLib::ReleaseInterface(heights);
        if (bump) {
            m_bumpFrames[b] = bump;
            continue;
        }
        vyxLib::LogPrint(SUCCEEDED(hr) ? "Water: \"%s\" can't be made into a bump map; EMBM is off"
                                       : "Water: \"%s\" is no picture; EMBM is off",
                         path);
        for (IDirect3DTexture8*& frame : m_bumpFrames) vyxLib::ReleaseInterface(frame);
        engine->SetConfig("EMBM", "false");
        break;
    }
}

// Turns the first byte of each 4-byte pixel into signed x and z slopes, wrapping at the edges so a
// tiling height map gives a tiling bump map. Example: left 200 and right 40 give 160, which is
// held at 127.
std::vector<std::int8_t> CWater::BumpSlopes(const std::uint8_t* pixels, int pitch, int width, int height) {
    std::vector<std::int8_t> slopes(static_cast<size_t>(width) * height * 2);
    const auto at = [&](int row, int column) {
        row = (row + height) % height;
        column = (column + width) % width;
        return static_cast<int>(pixels[static_cast<size_t>(row) * pitch + static_cast<size_t>(column) * 4]);
    };
    // A slope beyond a signed byte stops at its end rather than wrapping to the other side.
    const auto saturate = [](int v) { return static_cast<std::int8_t>(std::clamp(v, -128, 127)); };
    for (int i = 0; i < height; ++i)
        for (int j = 0; j < width; ++j) {
            const size_t k = (static_cast<size_t>(i) * width + j) * 2;
            slopes[k] = saturate(at(i, j - 1) - at(i, j + 1));
            slopes[k + 1] = saturate(at(i - 1, j) - at(i + 1, j));
        }
    return slopes;
}

IDirect3DTexture8* CWater::MakeBumpFromHeight(IDirect3DDevice8* device, IDirect3DTexture8* heights) {
    D3DSURFACE_DESC desc{};
    // Reads level 0 of an A8R8G8B8 height texture, makes V8U8 slopes and loads them into a full
    // mip chain filtered by box. Any failure returns null with nothing left allocated.
    if (!device || !heights || FAILED(heights->GetLevelDesc(0, &desc)) || desc.Format != D3DFMT_A8R8G8B8 ||
        desc.Width == 0 || desc.Height == 0)
        return nullptr;
    const auto width = static_cast<int>(desc.Width), height = static_cast<int>(desc.Height);
    D3DLOCKED_RECT locked{};
    if (FAILED(heights->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)) || !locked.pBits) return nullptr;
    const std::vector<std::int8_t> slopes =
        BumpSlopes(static_cast<const std::uint8_t*>(locked.pBits), locked.Pitch, width, height);
    heights->UnlockRect(0);

    IDirect3DTexture8* bump = nullptr;
    if (FAILED(D3DXCreateTexture(device, desc.Width, desc.Height, 0, 0, D3DFMT_V8U8, D3DPOOL_DEFAULT, &bump)))
        return nullptr;
    IDirect3DSurface8* top = nullptr;
    const RECT source{0, 0, width, height};
    const bool loaded = SUCCEEDED(bump->GetSurfaceLevel(0, &top)) &&
                        SUCCEEDED(D3DXLoadSurfaceFromMemory(top, nullptr, nullptr, slopes.data(), D3DFMT_V8U8,
                                                            desc.Width * 2, nullptr, &source, D3DX_FILTER_LINEAR, 0));
    vyxLib::ReleaseInterface(top);
    if (!loaded || FAILED(D3DXFilterTexture(bump, nullptr, 0, D3DX_FILTER_BOX))) vyxLib::ReleaseInterface(bump);
    return bump;
}

bool CWater::CreateBuffers(IDirect3DDevice8* device, CEngine* engine) {
    const D3DPOOL pool = engine->IsCompatibilityMode() ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT;
    const auto indexBytes = static_cast<UINT>(m_indices.size() * sizeof(std::uint16_t));
    // An empty index list or mesh fails early and leaves both buffers null, so the next Render
    // tries again.
    if (indexBytes == 0 || m_vertexCount <= 0 ||
        FAILED(device->CreateIndexBuffer(indexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, pool, &m_indexBuffer)))
        return false;
    BYTE* data = nullptr;
    if (SUCCEEDED(m_indexBuffer->Lock(0, 0, &data, 0)) && data) {
        std::copy(m_indices.begin(), m_indices.end(), reinterpret_cast<std::uint16_t*>(data));
        m_indexBuffer->Unlock();
    }
    // One copy of the mesh per tile: each sees the camera from its own place.
    const auto vertexBytes = static_cast<UINT>(static_cast<size_t>(m_vertexCount) * CWaterPasses::kMaxTiles *
                                               sizeof(CWaterPasses::SVertex));
    if (FAILED(device->CreateVertexBuffer(vertexBytes, D3DUSAGE_WRITEONLY, CWaterPasses::kFVF, pool, &m_vertexBuffer))) {
        vyxLib::ReleaseInterface(m_indexBuffer);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Drawing

float CWater::Reflectance(float cosine) {
    // Schlick's approximation for water's index of refraction.
    constexpr float kFacing = 0.02f;
    // Example: cosine 1 gives 0.02, 0 gives 1, and 0.5 gives about 0.0506.
    const float c = std::clamp(cosine, 0.0f, 1.0f);
    const float k = 1.0f - c;
    return kFacing + (1.0f - kFacing) * k * k * k * k * k;
}

float CWater::WriteVertices(CWaterPasses::SVertex* out, bool below, const Vector3D& eye) const {
    if (!m_ocean) return INFINITY;
    const std::uint32_t n = m_ocean->GetColumns(), m = m_ocean->GetRows();
    // Texture coordinates advance by cell size / 768 above water and / 1024 below, offset by the
    // camera's cell so the texture stays fixed to the world cells.
    const float scale = GetCellSize() * (below ? 1.0f / 1024.0f : 1.0f / 768.0f);
    float lowest = INFINITY;
    size_t k = 0;
    for (std::uint32_t r = 0; r < m; ++r) {
        const float v = (static_cast<float>(r) + static_cast<float>(m_cellOffsetZ)) * scale;
        for (std::uint32_t j = 0; j < n; ++j, ++k) {
            const Vector3D& p = m_vertices[k];
            const Vector3D& normal = m_normals[k];
            D3DCOLOR colour = 0xFFFFFFFF;
            // Above water, alpha carries the reflectance toward the eye and the colour carries the
            // foam amount. Below water, the vertices are plain white.
            if (!below) {
                const auto f = static_cast<DWORD>(std::clamp(m_vertexFoam[k], 0.0f, 1.0f) * 255.0f);
                const Vector3D toEye = eye - p;
                const float distance = toEye.Length();
                const float cosine = distance > 0.0f ? Dot(toEye, normal) / distance : 1.0f;
                const auto a = static_cast<DWORD>(Reflectance(cosine) * 255.0f + 0.5f);
                colour = D3DCOLOR_ARGB(a, f, f, f);
            }
            // The normals lean three times as far for the light: low waves still catch it.
            out[k] = CWaterPasses::SVertex{p.x,
                                           p.y,
                                           p.z,
                                           normal.x * 3.0f,
                                           normal.y,
                                           normal.z * 3.0f,
                                           colour,
                                           (static_cast<float>(j) + static_cast<float>(m_cellOffsetX)) * scale,
                                           v};
            lowest = std::min(lowest, p.y);
        }
    }
    // The lowest height positions the skirt. Without an ocean the result is infinity.
    return lowest;
}

float CWater::FillVertexBuffer(bool below, const Vector3D& camera, const std::vector<Vector3D>& tiles) {
    BYTE* data = nullptr;
    // NaN marks a failed lock, and Render then draws nothing.
    if (FAILED(m_vertexBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD)) || !data) return NAN;
    auto* out = reinterpret_cast<CWaterPasses::SVertex*>(data);
    float lowest = INFINITY;
    for (size_t i = 0; i < tiles.size() && i < CWaterPasses::kMaxTiles; ++i)
        lowest = WriteVertices(out + i * static_cast<size_t>(m_vertexCount), below, camera - tiles[i]);
    m_vertexBuffer->Unlock();
    return lowest;
}

const CMaterial& CWater::DrawMaterial(CEngine* engine) {
    // Without water1, the default material is copied into m_fallbackMaterial on every call with
    // its mip bias zeroed, and the missing-material message is logged once.
    if (m_material) return *m_material;
    if (!m_materialMissingLogged) {
        vyxLib::LogPrint("Water: no material \"water1\"; the water is drawn with the default material");
        m_materialMissingLogged = true;
    }
    if (const CMaterial* standard = engine->FindMaterial("default")) m_fallbackMaterial.CopyFrom(*standard);
    m_fallbackMaterial.mipLodBias = 0.0f;
    return m_fallbackMaterial;
}

int CWater::Render(IDirect3DDevice8* device, CEngine* engine) {
    // Nothing is drawn during reflection or skip-normal passes, which RenderMirrored and
    // RenderRefraction set around their nested scene renders.
    if (!device || !engine || engine->IsReflectionPass() || engine->IsSkipNormalPass() || !m_ocean) return 0;
    if (!m_vertexBuffer && !CreateBuffers(device, engine)) return 0;
    const bool embm = vyxLib::ParseBool(engine->GetConfig("EMBM"), true);
    if (m_texturesToCheck) WarnMissingTextures(engine, embm);
    const Vector3D camera = *engine->GetCameraPos();
    // Being below is judged against the cached surface height under the camera.
    const bool below = camera.y < GetHeight(camera) && IsRenderable();
    if (below != m_below) {
        // A one-frame flash of the background as the camera goes through the surface.
        const D3DVIEWPORT8& viewport = engine->GetViewport();
        CScreenItem flash;
        flash.x = static_cast<float>(viewport.X);
        flash.y = static_cast<float>(viewport.Y);
        flash.w = static_cast<float>(viewport.Width);
        flash.h = static_cast<float>(viewport.Height);
        flash.colour = engine->GetBackground() | 0xFF000000;
        flash.mode = CScreenItem::MODE_ALPHA;
        engine->GetScreen()->AddItem(flash);
    }
    m_below = below;

    CWaterPasses::SetWorld(device, engine, Matrix4D(1.0f));
    // The mesh is rebuilt each frame with the displacement cache and ripples. The height factor is
    // range * 0.02, so a range of 50 gives 1.
    BuildSurface(false, m_waveHeightRange * 0.02f, m_gridExtent, true, true, ReadSurfaceInputs(engine));

    DWORD cullMode = D3DCULL_CCW, fogEnd = 0;
    device->GetRenderState(D3DRS_CULLMODE, &cullMode);
    device->GetRenderState(D3DRS_FOGEND, &fogEnd);
    // Culling is turned over above water. Both states saved here are restored at the end, even
    // when nothing is drawn.
    device->SetRenderState(D3DRS_CULLMODE, below ? D3DCULL_CCW : D3DCULL_CW);
    const CEngine::SFog& fog = engine->GetFog();
    if (below) device->SetRenderState(D3DRS_FOGEND, FloatToDWORD(fog.end + 1000.0f));
    CWaterPasses::SFrame frame;
    const float w = static_cast<float>(m_ocean->GetColumns() - 1) * GetCellSize();
    // reach is half a tile plus a 300-unit margin. Each tile's test box spans ±range in height.
    const float reach = w / 2.0f + 300.0f, range = m_waveHeightRange;
    const float offsets[CWaterPasses::kMaxTiles][2] = {{0, 0},  {w, 0},  {-w, 0}, {0, w},  {0, -w},
                                                      {w, w},  {w, -w}, {-w, w}, {-w, -w}};
    // Below water, or when not infinite, only the centre tile is tried.
    const int tiles = below || !m_infinite ? 1 : CWaterPasses::kMaxTiles;
    for (int i = 0; i < tiles; ++i) {
        const float x = camera.x + offsets[i][0], z = camera.z + offsets[i][1];
        if (engine->GetFrustum()->BoxInFrustum(Vector3D(x - reach, -range, z - reach),
                                               Vector3D(x + reach, range, z + reach)) != CFrustum::Outside)
            frame.tiles.emplace_back(offsets[i][0], 0.0f, offsets[i][1]);
    }
    // The skirt stands at the lowest vertex even when no tile is in view.
    const float lowest = FillVertexBuffer(below, camera, frame.tiles.empty() ? std::vector<Vector3D>(1) : frame.tiles);
    int drawn = 0;
    if (!std::isnan(lowest)) {
        device->SetIndices(m_indexBuffer, 0);
        device->SetStreamSource(0, m_vertexBuffer, sizeof(CWaterPasses::SVertex));
        device->SetVertexShader(CWaterPasses::kFVF);
        device->SetRenderState(D3DRS_FOGENABLE, TRUE);

        frame.vertexBuffer = m_vertexBuffer;
        frame.indexBuffer = m_indexBuffer;
        frame.copyVertices = static_cast<UINT>(m_vertexCount);
        frame.strips = &m_strips;
        frame.below = below;
        frame.embm = embm;
        frame.specular = vyxLib::ParseBool(engine->GetConfig("WaterSpecular"), true);
        frame.foam = m_foam;
        frame.skirt = !below && embm && m_infinite;
        frame.sky = engine->IsSkyEnabled();
        frame.time = engine->GetTime();
        if (frame.skirt)
            frame.skirtVertices = CWaterPasses::MakeSkirt(camera.x, camera.z, w, lowest, 1.0f / 768.0f);
        frame.bumpFrames = &m_bumpFrames;
        frame.refraction = DrawnRefraction();
        frame.reflection = DrawnReflection();
        frame.mirror = DrawnMirror();
        frame.ocean = engine->FindTexture(kOceanTexture);
        frame.foamTexture = engine->FindTexture(kFoamTexture);
        frame.material = &DrawMaterial(engine);
        CScriptHost* host = engine->GetScriptHost();
        const auto global = [host](const char* name) { return host->GetGlobalNumber(name); };
        frame.waterFog = CWaterPasses::WaterFog(global("FFR"), global("FFG"), global("FFB"), fog.r, fog.g, fog.b);
        frame.engineFog = CWaterPasses::WaterFog(1.0f, 1.0f, 1.0f, fog.r, fog.g, fog.b);
        frame.base = {global("BUMP_RSX"), global("BUMP_RSZ"), global("BUMP_RSY")};
        frame.blend = {global("BUMP_SX"), global("BUMP_SZ"), global("BUMP_SY")};
        frame.specularBump = {global("BUMP_HSX"), global("BUMP_HSZ"), global("BUMP_HSY")};
        drawn = CWaterPasses::Draw(device, engine, frame);
    }
    device->SetRenderState(D3DRS_CULLMODE, cullMode);
    device->SetRenderState(D3DRS_FOGEND, fogEnd);
    return drawn;
}

void CWater::WarnMissingTextures(CEngine* engine, bool embm) {
    // Runs once after each reset, and reports the bump frames only while EMBM is on.
    m_texturesToCheck = false;
    engine->FindEngineTexture(".\\Textures\\", kOceanTexture);
    if (m_foam) engine->FindEngineTexture(".\\Textures\\", kFoamTexture);
    if (!embm) return;
    for (int b = 0; b < kBumpFrames; ++b) {
        if (m_bumpFrames[b]) continue;
        char name[32];
        std::snprintf(name, sizeof name, "bumpmap%02d_bump.tga", b);
        engine->WarnMissingTexture(".\\bumpmap\\", name);
    }
}

int CWater::RenderRefraction(IDirect3DDevice8* device, CEngine* engine) {
    IDirect3DSurface8* surface = nullptr;
    m_refractionDrawn = BeginTarget(device, engine, m_refractionTarget, engine->GetBackground(), surface);
    if (!m_refractionDrawn) return 0;
    // Only what lies on the far side of the surface, a little past it.
    if (m_below)
        SetClipPlane(device, 1.0f, m_level - 30.0f);
    else
        SetClipPlane(device, -1.0f, m_level + 30.0f);
    const bool skipped = engine->IsSkipNormalPass();
    // m_below is turned over for the nested scene render and then back. Skip-normal returns to its
    // earlier value, so the caller's state survives the nesting.
    m_below = !m_below;
    engine->SetSkipNormalPass(true);
    const int drawn = std::max(0, engine->Render(device, engine));
    engine->SetSkipNormalPass(skipped);
    m_below = !m_below;
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    EndTarget(device, engine, surface);
    return drawn;
}

int CWater::RenderMirrored(IDirect3DDevice8* device, CEngine* engine, IDirect3DTexture8* target, bool& drawnInto,
                           D3DCOLOR clear, float normalY, bool returnsZero) {
    IDirect3DSurface8* surface = nullptr;
    drawnInto = BeginTarget(device, engine, target, clear, surface);
    if (!drawnInto) return 0;
    // The view is saved, and a reflection across y = m_level is applied in front of it. The view,
    // culling, clip plane and pass flags are restored before EndTarget.
    const Matrix4D view = *engine->GetMatrix(CEngine::MATRIX_VIEW);
    const Vector3D point(0.0f, m_level, 0.0f);
    engine->SetMatrix(CEngine::MATRIX_VIEW, Matrix4D::Reflection(point, Vector3D(0.0f, 1.0f, 0.0f)) * view);
    engine->ApplyTransforms(device);
    SetClipPlane(device, normalY, m_level);
    // The mirror turns the triangles' winding over.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    engine->SetReflectionPass(true);
    engine->SetRenderReturnsZero(returnsZero);
    const int drawn = std::max(0, engine->Render(device, engine));
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    engine->SetMatrix(CEngine::MATRIX_VIEW, view);
    engine->ApplyTransforms(device);
    engine->SetReflectionPass(false);
    engine->SetRenderReturnsZero(false);
    EndTarget(device, engine, surface);
    return drawn;
}

int CWater::RenderReflection(IDirect3DDevice8* device, CEngine* engine) {
    if (!device || !engine) return 0;
    const bool waterRefl = vyxLib::ParseBool(engine->GetConfig("WaterRefl"), false);
    int drawn = 0;
    if (!waterRefl) {
        // Only the mirror is kept up: the other two would show a picture of long ago, or none.
        m_refractionDrawn = m_reflectionDrawn = false;
        // The mirror alone, every second frame.
        if (m_reflectionCounter != 0) {
            m_reflectionCounter = 0;
            return 0;
        }
        m_reflectionCounter = 1;
        return RenderMirrored(device, engine, m_mirrorTarget, m_mirrorDrawn, 0x00000005, 1.0f, false);
    }
    // Two targets on one frame, the mirror on the next.
    m_reflectionCounter = m_reflectionCounter % 2 == 0 ? 1 : 0;
    if (m_reflectionCounter == 0) {
        drawn += RenderRefraction(device, engine);
        const bool specular = vyxLib::ParseBool(engine->GetConfig("WaterSpecular"), true);
        if (!m_below && m_foam && specular)
            drawn += RenderMirrored(device, engine, m_reflectionTarget, m_reflectionDrawn, 0x00000000, 1.0f, true);
        else
            m_reflectionDrawn = false;
    } else {
        drawn += RenderMirrored(device, engine, m_mirrorTarget, m_mirrorDrawn, engine->GetBackground(),
                                m_below ? -1.0f : 1.0f, false);
    }
    return drawn;
}

int CWater::RenderCaustics(IDirect3DDevice8* device, CEngine* engine) {
    if (!device || !engine || !m_godRays || engine->IsReflectionPass() || engine->IsSkipNormalPass() || !m_below)
        return 0;
    const float density = vyxLib::ParseFloat(engine->GetConfig("GodRays"), 0.0f);
    // !(density > 0) also rejects a NaN from the config.
    if (!(density > 0.0f)) return 0;
    Vector3D sun;
    engine->GetSkyDome()->GetSunDirection(sun);
    return CGodRays::Render(device, engine, m_godRaySize, density, sun);
}

// ---------------------------------------------------------------------------------------------
// Console

int CWater::SaveBumpSequence(const char* folder, float wind, float scale, float minimum, float timestep) {
    // Uses its own 128 x 128 ocean with no choppiness, amplitude 0.0008, wind along x and a 100 x
    // 100 patch, apart from the scene's ocean. Frame i is sampled at i * timestep and saved under
    // the name that LoadBumpFrames tries second. Returns the number of frames written.
    COceanChoppy ocean(0.0f, kSavedBumpLog2Size, kSavedBumpLog2Size, 0.0008f, wind, 0.0f, 100.0f, 100.0f);
    const COceanGridView view(ocean.GetGrid(), ocean.GetColumns(), ocean.GetRows());
    int written = 0;
    float t = 0.0f;
    for (int i = 0; i < kSavedBumpFrames; ++i) {
        ocean.Update(t);
        char name[32];
        std::snprintf(name, sizeof name, "\\bumpmap%02d.tga", i);
        written += view.SaveBumpFrame((std::string(folder) + name).c_str(), scale, minimum) ? 1 : 0;
        t += timestep;
    }
    return written;
}

int CWater::Command(CEngine* engine, int status, void* argument) {
    // Statuses other than arguments pass through unchanged; every handled word returns 0.
    if (status != COMMAND_ARGS || !argument) return status;
    const auto& args = *static_cast<const CCommandArgs*>(argument);
    const size_t first = args.Index();
    if (first >= args.Count()) return 0;
    const std::string& word = args.Word(first);
    if (word == "savebump") {
        // savebump takes exactly four numbers, and atof turns a word it can't read into 0.
        if (args.Count() - first != 5) return 0;
        const auto number = [&](size_t i) { return static_cast<float>(std::atof(args.Word(first + i).c_str())); };
        SaveBumpSequence("bumpmap", number(1), number(2), number(3), number(4));
        return 0;
    }
    if (word == "help")
        for (const SConsoleCommand& command : ConsoleCommands())
            vyxLib::LogPrint("%s - %s", command.usage, command.what);
    return 0;
}

const std::vector<SConsoleCommand>& CWater::ConsoleCommands() {
    static const std::vector<SConsoleCommand> commands = {
        {"savebump", "savebump [wind] [scale] [min] [timestep]", "saving bump map"},
    };
    return commands;
}
