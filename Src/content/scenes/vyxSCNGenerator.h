// Builds an SCN scene from script commands: a heightfield, texture layers whose coverage a Lua mask
// decides per grid point, grass and model copies scattered by Lua weight functions, then `finalize`
// writes the scene image (optionally to disk too) and loads it as a new scene in the level. Every
// random number comes from the engine's shared sequence in a fixed order, so the same seed and the
// same commands give the same bytes.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "content/scenes/vyxSCNFormat.h"
#include "content/scenes/vyxSCNImage.h"
#include "content/scenes/vyxSCNMeshRecord.h"
#include "content/terrain/vyxHeightField.h"
#include "engine/vyxEngineObject.h"

class CPMTemplate;
class SCNLoader;

class SCNGenerator : public CEngineObject {
public:
    static constexpr int kLayerAll = -1;
    static constexpr int kLayerPlaced = -2;   // a drop rule after its first placement
    // A grass rule whose weight function keeps refusing gives up after this many draws per item,
    // and after kMaxGrassAttempts draws on one layer whatever its count (some two seconds of calls).
    static constexpr int kGrassAttemptsPerItem = 100;
    static constexpr long long kMaxGrassAttempts = 10000000;
    // Faces and vertices per written sub-mesh: the file's counts are 16-bit.
    static constexpr std::size_t kMaxRecordCount = CSCNMeshRecord::kMaxCount;
    // Items per grass rule and copies per object rule, far beyond what a scene holds.
    static constexpr int kMaxGrassCount = 1000000;
    static constexpr int kMaxObjectCount = 10000;

    struct SLayer {
        std::string texture;
        std::string mask;
    };
    struct SGrassRule {
        std::uint32_t colour = 0;
        int count = 0;
        int layer = kLayerAll;
        std::string function;
    };
    struct SObjectRule {
        std::string templateName;
        bool drop = false;
        int count = 0;
        float tilt = 0.0f;
        float yaw = 0.0f;
        int layer = kLayerAll;
        Vector3D position;
        std::string function;
        CPMTemplate* model = nullptr;
        bool failed = false;      // the template would not load: its copies are left out
        int firstMaterial = -1;   // where its materials start in the material list of this build
    };
    // A mesh on its way into the image; material 0xFFFFFFFF marks a face another layer replaced.
    using SMeshRecord = CSCNMeshRecord;
    static constexpr std::uint32_t kNoMaterial = 0xFFFFFFFFu;

    bool OnEvict() override { return true; }
    bool OnReset(IDirect3DDevice8*, CEngine*) override { return true; }
    bool Update(CEngine*) override { return true; }
    int Render(IDirect3DDevice8*, CEngine*) override { return 0; }
    // While a build calls a script function (a mask, weight or placement function), every command
    // but `rand` is refused with a log line: the build is walking the grid, layers and rules.
    int Command(CEngine* engine, int status, void* argument) override;
    bool IsBuilding() const { return m_building; }

    // The scene image of the current state (the heightfield's normals and light must be set).
    std::vector<std::uint8_t> CreateMemoryFile(CEngine* engine);
    // Normals on, the sun as the light, the image built, written to `path` when it is not empty, and
    // loaded as a scene named `name` owned by the current level. Null without a level.
    SCNLoader* Finalize(CEngine* engine, const std::string& name, const std::string& path);

    CHeightField& HeightField() { return m_field; }
    const std::vector<SLayer>& Layers() const { return m_layers; }
    const std::vector<SGrassRule>& GrassRules() const { return m_grass; }
    const std::vector<SObjectRule>& ObjectRules() const { return m_objects; }

    // Drops the faces marked kNoMaterial and every vertex no remaining face uses; order is kept.
    static void Compact(SMeshRecord& record);
    // Records wider than 5000 units on any axis go to 5000-unit cells by face centroid, cells in key
    // order; any record still above kMaxRecordCount faces or vertices is cut into runs of faces
    // that fit. Each new record has its vertices in order of first use and its own box.
    static std::vector<SMeshRecord> SplitMesh(SMeshRecord record);
    // The cell key of a face centroid relative to a box minimum.
    static std::uint32_t SplitKey(const Vector3D& centroid, const Vector3D& boxMin);

private:
    SMeshRecord BuildLayerMesh(CEngine* engine, int layer, const std::string& mask, std::vector<std::uint32_t>& covered);
    void PlaceGrass(CEngine* engine, const SGrassRule& rule, const SMeshRecord& record, std::vector<vyxSCN::SGrass>& out);
    void PlaceObjects(CEngine* engine, SObjectRule& rule, const SMeshRecord& record, const Vector3D& sun,
                      std::vector<vyxSCN::SMaterial>& materials, std::vector<SMeshRecord>& out);
    bool LoadModel(CEngine* engine, SObjectRule& rule, std::vector<vyxSCN::SMaterial>& materials);
    // A random point of a random face: 3 draws.
    static void SampleFace(const SMeshRecord& record, Vector3D& point, Vector3D& normal);
    // Calls the global Lua function with (point, normal) and `results` results; false when there is
    // no such function or it fails (nothing left on the stack then).
    static bool CallWeight(CEngine* engine, const std::string& function, const Vector3D& p, const Vector3D& n,
                           int results, double* out);

    CHeightField m_field;
    std::vector<SLayer> m_layers;
    std::vector<SGrassRule> m_grass;
    std::vector<SObjectRule> m_objects;
    bool m_building = false;
    std::set<std::string> m_refusedWords;   // the command words refused during the running build
};
