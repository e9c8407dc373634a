// The grid of heights behind generated scenes: sized, filled procedurally (fault formation, midpoint
// displacement, particle deposition) or from a picture, reshaped, and lit for baked vertex colours.
// Every random number comes from the engine's shared sequence, so a seed and a command list give the
// same heights each time as long as nothing else draws in between.
#pragma once

#include <cstdint>
#include <vector>

#include "math/vyxVector3D.h"

class CHeightField {
public:
    enum Kind { kStep = 1, kSine = 2, kCosine = 3, kMidpoint = 5, kParticles = 6 };

    // Grids of more points are refused: a finalize holds some 150 bytes per point and layer, so this
    // keeps a build of a few layers under a gigabyte while midpoint level 10 and 1024-pixel pictures fit.
    static constexpr int kMaxPoints = 1025 * 1025;
    static constexpr int kMaxMidpointLevel = 10;
    // Steps per Generate, far beyond what a landscape needs. A fault step visits every point, so
    // fault steps are also limited to 2^30 point visits (a few seconds): 1022 steps on the largest
    // grid, 64523 on one of 129 x 129 points.
    static constexpr int kMaxFaultSteps = 100000;
    static constexpr long long kMaxFaultVisits = 1LL << 30;
    static constexpr int kMaxParticleSteps = 10000000;
    // The fault steps one Generate may take on this grid.
    int MaxFaultSteps() const;

    // Generation parameters, set by the scene generator's commands before it calls Generate.
    float amount = 1.0f;  // fault start displacement, particle deposit, midpoint start amplitude
    float endDisplacement = 0.1f;
    int blendSteps = 100;  // fault steps from amount to endDisplacement
    float profileWidth = 3.0f;
    int kind = kMidpoint;
    int seed = 0;
    float roughness = 1.0f;  // midpoint amplitude falls by 2^-roughness per level
    int particleMode = 0;    // 0: grains roll downhill; other: they stay where they land

    // Placement in the world and the vertex colour factors of the generator's meshes.
    kivMath::Vector3D offset;
    float cellSizeX = 1.0f;
    float cellSizeZ = 1.0f;
    float colourMul[3] = {1.0f, 1.0f, 1.0f};
    float colourAdd[3] = {0.04f, 0.04f, 0.04f};

    // Frees the arrays and allocates width x height heights at 0. A side below 2 or more than
    // kMaxPoints points leave no heights (logged).
    void Init(int width, int height);
    // n steps of the current kind (for midpoint displacement n is the level count), limited to the
    // kMax values above with a log line. -1 without heights.
    int Generate(int n);
    // Maps the heights linearly onto min(a, b) .. max(a, b). -1 without heights.
    int Normalize(float a, float b);
    void Island(float x);
    void Laguna(float x);
    void Smooth(float k, float low, float high);
    // Heights from a BMP or TGA picture, as LoadPixels takes them. A picture that cannot be read is
    // logged and leaves the grid as it was.
    bool LoadBitmap(const char* path);
    // Heights from a picture of width x height pixels, rows one after another, bytesPerPixel bytes each;
    // the first byte of a pixel is its height. Grid column k, row j is picture row k, column j, so a
    // square picture comes out transposed and any other keeps to its own rows and columns.
    bool LoadPixels(int width, int height, int bytesPerPixel, const std::uint8_t* pixels);
    void EnableNormals(bool enable);
    void ComputeNormals();
    void SetLight(float x, float y, float z, float point);
    // 1 without normals, else light . normal limited below at 0.
    float GetLighting(int row, int column) const;
    void SetTransform(float x, float y, float z) { offset = kivMath::Vector3D(x, y, z); }
    void Free();

    bool HasHeights() const { return !m_heights.empty(); }
    bool HasNormals() const { return !m_normals.empty(); }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetStepCount() const { return m_steps; }
    float GetCurrentDisplacement() const { return m_displacement; }
    // Row-major, index = column + row x width.
    const std::vector<float>& GetHeights() const { return m_heights; }
    float At(int row, int column) const { return m_heights[column + row * m_width]; }
    // (0, 1, 0) without normals.
    kivMath::Vector3D GetNormal(int row, int column) const;
    // World position of a grid point: placement offset and cell sizes applied.
    kivMath::Vector3D GetPosition(int row, int column) const;

private:
    void FaultSteps(int n);
    void MidpointDisplacement(int levels);
    void ParticleSteps(int n);
    void Reshaped();

    int m_width = 0;
    int m_height = 0;
    std::vector<float> m_heights;
    std::vector<kivMath::Vector3D> m_normals;
    kivMath::Vector3D m_light{0.0f, 0.1f, 0.1f};
    float m_pointLight = 0.0f;
    bool m_normalsWanted = false;
    int m_steps = 0;
    float m_displacement = 0.0f;
};
