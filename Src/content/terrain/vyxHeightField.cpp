/*
 * Heights sit in one row-major float array sized by Init, which also resets the step count;
 * Generate seeds the shared random sequence and runs the chosen generator, and the reshaping calls
 * change heights in place. Every change ends in Reshaped, which rebuilds the normals only if they
 * were computed before, and those normals feed GetLighting and GetNormal. Midpoint displacement
 * and LoadPixels call Init themselves and so choose the grid size; the other generators and every
 * reshape need heights already there.
 */
#include "content/terrain/vyxHeightField.h"

#include <algorithm>
#include <cmath>

#include "content/textures/vyxImage.h"
#include "engine/vyxLog.h"
#include "math/vyxMathFunctions.h"
#include "platform/system/vyxRandom.h"

using kivMath::Vector3D;
using vyxPlatform::CRandom;

namespace {

constexpr float kThird = 0.33333334f;

}  // namespace

void CHeightField::Free() {
    m_heights.clear();
    m_heights.shrink_to_fit();
    m_normals.clear();
    m_normals.shrink_to_fit();
    m_width = m_height = 0;
}

void CHeightField::Init(int width, int height) {
    Free();
    m_steps = 0;
    if (width < 2 || height < 2) {
        vyxLib::LogPrint("CHeightField: Size %dx%d is too small, no heights", width, height);
        return;
    }
    // The product is taken in 64 bits so that sides such as 70000 x 70000 cannot overflow int
    // before the check.
    if (static_cast<long long>(width) * height > kMaxPoints) {
        vyxLib::LogPrint("CHeightField: Size %dx%d is too large (at most %d points), no heights", width, height,
                         kMaxPoints);
        return;
    }
    m_width = width;
    m_height = height;
    m_heights.assign(static_cast<size_t>(width) * height, 0.0f);
}

int CHeightField::Generate(int n) {
    if (kind != kMidpoint && !HasHeights()) return -1;
    // The seed is applied on the first step after Init and on every midpoint run, so repeated
    // fault or particle calls continue one sequence.
    if (m_steps == 0 || kind == kMidpoint) CRandom::Seed(static_cast<std::uint32_t>(seed));
    switch (kind) {
        case kStep:
        case kSine:
        case kCosine:
            FaultSteps(n);
            break;
        case kMidpoint:
            MidpointDisplacement(n);
            break;
        case kParticles:
            ParticleSteps(n);
            break;
        default:
            return 0;
    }
    if (!HasHeights()) return -1;
    Reshaped();
    return 0;
}

int CHeightField::MaxFaultSteps() const {
    const long long points = std::max(static_cast<long long>(m_width) * m_height, 1LL);
    // Points per step divide the 2^30 visit budget: 257 x 257 = 66049 points allow 16256 steps,
    // while a 10 x 10 grid reaches the 100000 cap.
    return static_cast<int>(std::clamp(kMaxFaultVisits / points, 1LL, static_cast<long long>(kMaxFaultSteps)));
}

void CHeightField::FaultSteps(int n) {
    n = vyxLib::LimitCount(n, MaxFaultSteps(), "CHeightField", "Fault steps");
    const int hw = m_width / 2, hh = m_height / 2;
    const float c = std::sqrt(static_cast<float>(hw * hw + hh * hh));
    for (int step = 0; step < n; ++step) {
        const float a = static_cast<float>(CRandom::Next());
        const float f = static_cast<float>(CRandom::Next());
        ++m_steps;
        // With amount 1, endDisplacement 0.1 and 100 blend steps, step 50 displaces 0.55 and every
        // step from 100 on displaces 0.1; m_steps runs on across calls.
        m_displacement = m_steps < blendSteps
                             ? amount + (static_cast<float>(m_steps) / blendSteps) * (endDisplacement - amount)
                             : endDisplacement;
        const float d = m_displacement;
        const float t = c * (f * CRandom::kFractionScale) * 2.0f - c;
        const float sa = std::sin(a), ca = std::cos(a);
        for (int j = 0; j < m_height; ++j) {
            for (int k = 0; k < m_width; ++k) {
                // v is t plus the point's offset from the centre projected on (sin a, cos a), so
                // its sign tells which side of the fault line the point lies on.
                const float v = t + sa * static_cast<float>(k - hw) + ca * static_cast<float>(j - hh);
                float u;
                if (kind == kStep) {
                    u = v > 0.0f ? d : -d;
                } else if (kind == kSine) {
                    const float w = v / profileWidth;
                    // Sine: -d/2 up to the line, rising to about +d/2 at 1.57 profile widths past
                    // it.
                    u = d * (std::sin(std::min(std::max(w, 0.0f), 1.57f)) - 0.5f);
                } else {
                    const float w = std::clamp(v / profileWidth, -3.14f, 3.14f);
                    // Cosine: u is 2d - profileWidth/width on the line and falls to about
                    // -profileWidth/width some 3.14 profile widths away, where w is clamped.
                    u = d * std::cos(w) + d - profileWidth / static_cast<float>(m_width);
                }
                m_heights[k + j * m_width] += u;
            }
        }
    }
}

void CHeightField::MidpointDisplacement(int levels) {
    if (levels < 0) {
        vyxLib::LogPrint("CHeightField: Midpoint displacement level %d limited to 0", levels);
        levels = 0;
    }
    levels = vyxLib::LimitCount(levels, kMaxMidpointLevel, "CHeightField", "Midpoint displacement level");
    // Level 3 gives 9 x 9 points; Init zeroes them, so the four corners start at 0.
    const int s = (1 << levels) + 1;
    Init(s, s);
    float amp = amount;
    const float factor = std::pow(2.0f, -roughness);
    // Reads past the last point wrap around by size - 1.
    auto at = [&](int row, int col) -> float& {
        if (row >= s) row -= s - 1;
        if (col >= s) col -= s - 1;
        return m_heights[col + row * s];
    };
    auto displaced = [&](float mean) { return mean + CRandom::Fraction() * amp - amp / 2.0f; };
    // For s = 9, d runs 8, 4, 2 with h = 4, 2, 1: one diamond and one square pass per level.
    for (int d = s - 1; d > 1; d /= 2) {
        const int h = d / 2;
        // Diamond pass: the centre of each d-square is its corner mean plus an offset; the whole
        // pass finishes before the square pass reads the centres of the squares below and to the
        // right.
        for (int r = 0; r < s - 1; r += d)
            for (int c = 0; c < s - 1; c += d)
                at(r + h, c + h) = displaced((at(r, c) + at(r, c + d) + at(r + d, c) + at(r + d, c + d)) / 4.0f);
        // Square pass: each square sets its bottom and right edge midpoints from the four points
        // around them, or from three on the grid's last row or column; squares on the top row and
        // left column also set those edges' midpoints from three points.
        for (int r = 0; r < s - 1; r += d) {
            for (int c = 0; c < s - 1; c += d) {
                const int m = r + h, b = r + d, q = c + h;
                const float centre = at(m, q);
                if (b != s - 1)
                    at(b, q) = displaced((centre + at(b, c) + at(b, c + d) + at(b + h, q)) / 4.0f);
                else
                    at(b, q) = displaced((centre + at(b, c) + at(b, c + d)) * kThird);
                if (c + d != s - 1)
                    at(m, c + d) = displaced((centre + at(r, c + d) + at(b, c + d) + at(m, c + d + h)) / 4.0f);
                else
                    at(m, c + d) = displaced((centre + at(r, c + d) + at(b, c + d)) * kThird);
                if (r == 0) at(0, q) = displaced((centre + at(0, c) + at(0, c + d)) * kThird);
                if (c == 0) at(m, 0) = displaced((centre + at(r, 0) + at(b, 0)) * kThird);
            }
        }
        amp *= factor;
    }
}

void CHeightField::ParticleSteps(int n) {
    n = vyxLib::LimitCount(n, kMaxParticleSteps, "CHeightField", "Particle steps");
    int p = CRandom::Next() % m_width;
    int q = CRandom::Next() % m_height;
    // The walker's cell is q + p x height, as the generator has always indexed it.
    auto cell = [&](int pp, int qq) -> float& { return m_heights[qq + pp * m_height]; };
    for (int step = 0; step < n; ++step) {
        ++m_steps;
        // Moves wrap at the edges, so the walker never leaves the grid.
        switch (CRandom::Next() % 4) {
            case 2:
                p = p + 1 == m_width ? 0 : p + 1;
                break;
            case 3:
                p = p == 0 ? m_width - 1 : p - 1;
                break;
            case 1:
                q = q + 1 == m_height ? 0 : q + 1;
                break;
            default:
                q = q == 0 ? m_height - 1 : q - 1;
                break;
        }
        int gp = p, gq = q;
        // Mode 0 rolls the grain while some diagonal neighbour is lower: it takes the last lower
        // one in kDiagonals order, not the lowest, and stops because each move goes strictly down.
        // The walker itself does not move.
        if (particleMode == 0) {
            static constexpr int kDiagonals[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
            for (;;) {
                int np = gp, nq = gq;
                for (const auto& dir : kDiagonals) {
                    const int tp = gp + dir[0], tq = gq + dir[1];
                    if (tp < 0 || tp >= m_width || tq < 0 || tq >= m_height) continue;
                    if (cell(tp, tq) < cell(gp, gq)) np = tp, nq = tq;
                }
                if (np == gp && nq == gq) break;
                gp = np;
                gq = nq;
            }
        }
        cell(gp, gq) += amount;
    }
}

int CHeightField::Normalize(float a, float b) {
    if (!HasHeights()) return -1;
    const float lo = std::min(a, b), range = std::max(a, b) - lo;
    const auto [mn, mx] = std::minmax_element(m_heights.begin(), m_heights.end());
    const float m = *mn, M = *mx;
    // A flat grid would divide by zero, so it is left as it is. Heights 2..6 mapped with (1, 0)
    // send 4 to 0.5.
    if (m == M) return 0;
    for (float& h : m_heights) h = lo + (h - m) / (M - m) * range;
    Reshaped();
    return 0;
}

namespace {

// Distance of (row, column) from the grid's centre, with the centre at the integer halves.
float CentreDistance(int row, int column, int width, int height) {
    const float di = static_cast<float>(row - height / 2), dj = static_cast<float>(column - width / 2);
    return std::sqrt(di * di + dj * dj);
}

}  // namespace

void CHeightField::Island(float x) {
    if (!HasHeights()) return;
    // R is half the diagonal, so a point that far out sinks by x: in a 4 x 4 grid point (0, 0)
    // lies √8 from centre (2, 2), which equals R.
    const float R = std::sqrt(static_cast<float>(m_width * m_width + m_height * m_height)) * 0.5f;
    for (int i = 0; i < m_height; ++i)
        for (int j = 0; j < m_width; ++j) m_heights[j + i * m_width] -= x * CentreDistance(i, j, m_width, m_height) / R;
    Reshaped();
}

void CHeightField::Laguna(float x) {
    if (!HasHeights()) return;
    // R is a third of the diagonal; cos(3πm) is 1 at the centre, -1 at m = 1/3, 1 at 2/3 and -1 at
    // R, giving rings of raised and lowered ground, and every point beyond R drops by 2x.
    const float R = std::sqrt(static_cast<float>(m_width * m_width + m_height * m_height)) * kThird;
    constexpr float kPi = 3.14159265f;
    for (int i = 0; i < m_height; ++i) {
        for (int j = 0; j < m_width; ++j) {
            float m = CentreDistance(i, j, m_width, m_height) / R;
            float scale = 1.0f;
            if (m >= 1.0f) {
                m = 1.0f;
                scale = 2.0f;
            }
            m_heights[j + i * m_width] += x * std::cos(3.0f * kPi * m) * scale;
        }
    }
    Reshaped();
}

void CHeightField::Smooth(float k, float low, float high) {
    if (!HasHeights()) return;
    const float g = 1.0f - k;
    const int w = m_width, hgt = m_height;
    auto blend = [&](int row, int col, float neighbour) {
        float& h = m_heights[col + row * w];
        // Only points whose world height, offset included, lies strictly between low and high are
        // blended.
        const float world = h + offset.y;
        if (low < world && world < high) h = g * h + k * neighbour;
    };
    // Four in-place sweeps (left to right, top down, right to left, bottom up) each read a
    // neighbour the same sweep has already blended, so one pass carries smoothing along a whole
    // row or column.
    for (int r = 0; r < hgt; ++r)
        for (int c = 1; c < w; ++c) blend(r, c, At(r, c - 1));
    for (int r = 1; r < hgt; ++r)
        for (int c = 0; c < w; ++c) blend(r, c, At(r - 1, c));
    for (int r = 0; r < hgt; ++r)
        for (int c = w - 2; c >= 0; --c) blend(r, c, At(r, c + 1));
    for (int r = hgt - 2; r >= 0; --r)
        for (int c = 0; c < w; ++c) blend(r, c, At(r + 1, c));
    Reshaped();
}

bool CHeightField::LoadBitmap(const char* path) {
    CImage image;
    if (!path || !image.LoadFile(path) || !image.GetPixels()) {
        vyxLib::LogPrint("CHeightField: Can't read picture '%s'", path ? path : "");
        return false;
    }
    return LoadPixels(image.GetWidth(), image.GetHeight(), static_cast<int>(image.GetChannels()), image.GetPixels());
}

bool CHeightField::LoadPixels(int width, int height, int bytesPerPixel, const std::uint8_t* pixels) {
    // Unlike an unreadable file, missing pixels free the grid.
    if (!pixels || bytesPerPixel < 1) {
        vyxLib::LogPrint("CHeightField: No picture to take heights from");
        Free();
        return false;
    }
    // Grid column k is picture row k: the grid is as wide as the picture is high.
    Init(height, width);
    if (!HasHeights()) return false;
    for (int j = 0; j < m_height; ++j)
        for (int k = 0; k < m_width; ++k)
            m_heights[k + j * m_width] = pixels[(static_cast<size_t>(k) * width + j) * bytesPerPixel];
    Reshaped();
    return true;
}

void CHeightField::EnableNormals(bool enable) {
    m_normalsWanted = enable;
    // Disabling keeps existing normals, which Reshaped then still recomputes.
    if (enable && !HasNormals()) ComputeNormals();
}

void CHeightField::ComputeNormals() {
    if (!HasHeights()) return;
    m_normals.assign(m_heights.size(), Vector3D());
    // The fan around a point, turning so that each (A - P) x (B - P) of a flat grid points up.
    static constexpr int kFan[8][2] = {{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
    auto position = [&](int col, int row) { return Vector3D(col * cellSizeX, At(row, col), row * cellSizeZ); };
    auto inside = [&](int col, int row) { return col >= 0 && col < m_width && row >= 0 && row < m_height; };
    for (int row = 0; row < m_height; ++row) {
        for (int col = 0; col < m_width; ++col) {
            const Vector3D p = position(col, row);
            Vector3D sum;
            for (int i = 0; i < 8; ++i) {
                const int ac = col + kFan[i][0], ar = row + kFan[i][1];
                const int bc = col + kFan[(i + 1) % 8][0], br = row + kFan[(i + 1) % 8][1];
                // Triangles with a corner off the grid are skipped, so a grid corner point
                // averages only two.
                if (!inside(ac, ar) || !inside(bc, br)) continue;
                sum += kivMath::Cross(position(ac, ar) - p, position(bc, br) - p).GetNormalized();
            }
            // Rows run toward -z in the world.
            m_normals[col + row * m_width] = Vector3D(2.0f * sum.x, sum.y, -2.0f * sum.z).GetNormalized();
        }
    }
}

void CHeightField::SetLight(float x, float y, float z, float point) {
    m_light = Vector3D(x, y, z);
    m_pointLight = point;
    if (point == 0.0f) m_light.Normalize();
}

float CHeightField::GetLighting(int row, int column) const {
    if (!HasNormals() || row < 0 || row >= m_height || column < 0 || column >= m_width) return 1.0f;
    return std::max(kivMath::Dot(m_light, m_normals[column + row * m_width]), 0.0f);
}

Vector3D CHeightField::GetNormal(int row, int column) const {
    if (!HasNormals() || row < 0 || row >= m_height || column < 0 || column >= m_width) return Vector3D(0, 1, 0);
    return m_normals[column + row * m_width];
}

Vector3D CHeightField::GetPosition(int row, int column) const {
    // A width of 5 puts columns 0..4 at -3..1 and a height of 5 puts rows 0..4 at 3..-1; the
    // offset is added before scaling by the cell size.
    return Vector3D((static_cast<float>(column - (m_width - m_width / 2)) + offset.x) * cellSizeX,
                    At(row, column) + offset.y,
                    (static_cast<float>((m_height - m_height / 2) - row) + offset.z) * cellSizeZ);
}

void CHeightField::Reshaped() {
    // Normals are recomputed only when they already exist, whatever EnableNormals last set.
    if (HasNormals()) ComputeNormals();
}
