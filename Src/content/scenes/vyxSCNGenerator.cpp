/*
 * Turns text commands into a heightfield plus lists of texture layers, grass rules and object
 * rules, and on `finalize` builds a scene image from them and loads it into the level.
 * CreateMemoryFile first builds one grid mesh per layer with BuildLayerMesh, where a later layer's
 * fully covered faces are cleared from earlier layers. It then compacts each layer and scatters
 * grass and model copies over that layer's remaining faces. Finally it cuts every record into
 * sub-meshes that fit the file's counts. While the build calls script functions, CBuildMark keeps
 * `m_building` set, and Command refuses every word but `rand`.
 */
#include "content/scenes/vyxSCNGenerator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <numbers>

#include "content/models/vyxPMTemplate.h"
#include "content/scenes/vyxSCNLoader.h"
#include "engine/vyxCommandWords.h"
#include "engine/vyxConfigParsers.h"
#include "engine/vyxLevel.h"
#include "engine/vyxLog.h"
#include "engine/vyxScene.h"
#include "engine/vyxStringUtil.h"
#include "environment/sky/vyxSkyDome.h"
#include "math/vyxMathFunctions.h"
#include "platform/system/vyxAtomicFile.h"
#include "platform/system/vyxPathResolver.h"
#include "platform/system/vyxRandom.h"
#include "script/host/vyxScriptArgs.h"
#include "script/host/vyxScriptHost.h"

extern "C" {
#include <lua.h>
}

using vyxPlatform::CRandom;

namespace {

// The longest commands, `grass` and `objdrop`, read words 0 to 6, so seven words cover every
// command.
constexpr std::size_t kGeneratorCommandWords = 7;
constexpr float kSplitCell = 0.0002f;                      // 1 / 5000 units
// A record narrower than this on every axis keeps its faces together; a wider one is cut into
// cells of this size by SplitMesh.
constexpr float kSplitExtent = 5000.0f;

using vyxLib::CommandInteger;
using vyxLib::CommandNumber;
using vyxLib::CommandWord;

Vector3D PositionOf(const vyxSCN::SVertex& v) { return Vector3D(v.position[0], v.position[1], v.position[2]); }

// Truncates toward zero, then clamps into a byte: 12.9 gives 12, 300.7 gives 255, -3.2 gives 0.
std::uint32_t Channel(float value) {
    return static_cast<std::uint32_t>(std::clamp(static_cast<int>(value), 0, 255));
}

// At most `sizeof m.name - 1` bytes go into a zeroed record, so a longer name is cut and the field
// always keeps a terminating zero.
vyxSCN::SMaterial MaterialRecord(const std::string& name, std::uint8_t flags) {
    vyxSCN::SMaterial m{};
    std::memcpy(m.name, name.data(), std::min(name.size(), sizeof m.name - 1));
    m.flags = flags;
    return m;
}

// Marks the generator as building for as long as the build runs.
class CBuildMark {
public:
    // `m_outer` is true only when the flag was clear on entry, so only the outermost mark clears
    // it; a nested mark leaves it set for the enclosing build.
    explicit CBuildMark(bool& building) : m_building(building), m_outer(!building) { building = true; }
    ~CBuildMark() {
        if (m_outer) m_building = false;
    }
    CBuildMark(const CBuildMark&) = delete;
    CBuildMark& operator=(const CBuildMark&) = delete;

private:
    bool& m_building;
    bool m_outer;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Commands

int SCNGenerator::Command(CEngine* engine, int status, void* argument) {
    // Anything other than a text command is returned unchanged; every text command, known or not,
    // returns 0.
    if (status != COMMAND_TEXT || !argument) return status;
    const std::vector<std::string> words = vyxLib::CommandWords(static_cast<const char*>(argument), kGeneratorCommandWords);
    if (words.empty()) return status;
    const std::string command = vyxLib::ToLower(words[0]);
    if (m_building && command != "rand") {
        // A mask or weight function runs for every grid point or item: each refused word is told once
        // a build.
        if (m_refusedWords.insert(command).second)
            vyxLib::LogPrint("SCNGenerator: '%s' refused while the generator's build calls a script function",
                             words[0].c_str());
        return 0;
    }
    CHeightField& f = m_field;
    // `step` has no profile width, so its count is word 3; `sin` and `cos` read the width at word
    // 3 and the count at word 4, e.g. "sin 10 2 50 8" gives end displacement 10, amount 2, width
    // 50, Generate(8).
    const auto fault = [&](int kind) {
        f.kind = kind;
        f.endDisplacement = CommandNumber(words, 1);
        f.amount = CommandNumber(words, 2);
        if (kind != CHeightField::kStep) f.profileWidth = CommandNumber(words, 3);
        f.Generate(CommandInteger(words, kind == CHeightField::kStep ? 3 : 4));
    };
    if (command == "rand") {
        f.seed = CommandInteger(words, 1);
        CRandom::Seed(static_cast<std::uint32_t>(f.seed));
    } else if (command == "init") {
        f.Init(CommandInteger(words, 1), CommandInteger(words, 2));
    } else if (command == "transform") {
        f.SetTransform(CommandNumber(words, 1), CommandNumber(words, 2), CommandNumber(words, 3));
        f.cellSizeX = CommandNumber(words, 4);
        f.cellSizeZ = CommandNumber(words, 5);
    } else if (command == "mdp") {
        f.kind = CHeightField::kMidpoint;
        // Roughness is the reciprocal of word 1: "mdp 4 ..." stores 0.25.
        f.roughness = 1.0f / CommandNumber(words, 1);
        f.amount = CommandNumber(words, 2);
        f.Generate(CommandInteger(words, 3));
    } else if (command == "step") {
        fault(CHeightField::kStep);
    } else if (command == "sin") {
        fault(CHeightField::kSine);
    } else if (command == "cos") {
        fault(CHeightField::kCosine);
    } else if (command == "scale") {
        f.Normalize(0.0f, CommandNumber(words, 1));
    } else if (command == "island") {
        f.Island(CommandNumber(words, 1));
    } else if (command == "laguna") {
        f.Laguna(CommandNumber(words, 1));
    } else if (command == "bitmap") {
        f.LoadBitmap(CommandWord(words, 1).c_str());
    } else if (command == "particles") {
        f.kind = CHeightField::kParticles;
        f.amount = CommandNumber(words, 1);
        f.particleMode = CommandInteger(words, 2);
        f.Generate(CommandInteger(words, 3));
    } else if (command == "smooth") {
        // A missing word 2 or 3 defaults to the full float range, so a bare "smooth n" has no
        // lower or upper bound.
        f.Smooth(CommandNumber(words, 1), CommandNumber(words, 2, -FLT_MAX), CommandNumber(words, 3, FLT_MAX));
    } else if (command == "layer") {
        // A layer's index is its position in m_layers; grass and object rules name layers by that
        // index, and BuildLayerMesh gives it to the layer's faces as their material.
        m_layers.push_back({CommandWord(words, 1), CommandWord(words, 2)});
    } else if (command == "grass") {
        SGrassRule rule;
        rule.layer = CommandInteger(words, 1);
        rule.colour = vyxSCN::ColourKey(static_cast<std::uint32_t>(CommandInteger(words, 2)),
                                        static_cast<std::uint32_t>(CommandInteger(words, 3)),
                                        static_cast<std::uint32_t>(CommandInteger(words, 4)));
        rule.count = vyxLib::LimitCount(CommandInteger(words, 5), kMaxGrassCount, "SCNGenerator", "grass count");
        rule.function = CommandWord(words, 6);
        m_grass.push_back(rule);
    } else if (command == "obj") {
        SObjectRule rule;
        rule.layer = CommandInteger(words, 1);
        rule.templateName = CommandWord(words, 2);
        rule.count = vyxLib::LimitCount(CommandInteger(words, 3), kMaxObjectCount, "SCNGenerator", "obj count");
        rule.function = CommandWord(words, 4);
        m_objects.push_back(rule);
    } else if (command == "objdrop") {
        SObjectRule rule;
        // A drop rule places one copy at a given point with given yaw and tilt; it keeps
        // kLayerAll, so the first layer pass places it, and PlaceObjects then marks it
        // kLayerPlaced.
        rule.drop = true;
        rule.count = 1;
        rule.templateName = CommandWord(words, 1);
        rule.position = Vector3D(CommandNumber(words, 2), CommandNumber(words, 3), CommandNumber(words, 4));
        rule.yaw = CommandNumber(words, 5);
        rule.tilt = CommandNumber(words, 6);
        m_objects.push_back(rule);
    } else if (command == "finalize") {
        Finalize(engine, CommandWord(words, 1), CommandWord(words, 2));
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Finalize

SCNLoader* SCNGenerator::Finalize(CEngine* engine, const std::string& name, const std::string& path) {
    // Normals and light are set before building because BuildLayerMesh reads GetNormal and
    // GetLighting; without an engine the sun points straight up.
    m_field.EnableNormals(true);
    Vector3D sun(0.0f, 1.0f, 0.0f);
    if (engine) engine->GetSkyDome()->GetSunDirection(sun);
    m_field.SetLight(sun.x, sun.y, sun.z, 0.0f);
    // The image is built and written before the level check, so the file is still made when no
    // level can take the scene.
    const std::vector<std::uint8_t> image = CreateMemoryFile(engine);
    // A script's path leading out of its game folder is refused (and logged) by the resolver; the
    // scene is still loaded.
    if (!path.empty() && vyxPlatform::CPathResolver::Admits(path)) {
        // Logged by the writer when the file cannot be made; the scene is still loaded.
        if (!vyxPlatform::CAtomicFile::Write(path, std::string(image.begin(), image.end())))
            vyxLib::LogPrint("SCNGenerator: Can't write '%s'", path.c_str());
    }
    CLevel* level = engine ? engine->GetLevel() : nullptr;
    if (!level) {
        vyxLib::LogPrint("Can't insert scene generator's scene in NULL level");
        return nullptr;
    }
    // The BumpMapping setting, false when absent or unparsable, decides the loader's tangents
    // flag.
    const bool tangents = vyxLib::ParseBool(engine->GetConfig("BumpMapping"), false);
    auto scene = std::make_unique<SCNLoader>(engine, name, &image, false, tangents, false, true);
    SCNLoader* added = scene.get();
    // Ownership moves into InsertObject, so the raw pointer is taken beforehand and used to name
    // the scene.
    engine->InsertObject(std::move(scene), level);
    added->SetName(name);
    return added;
}

std::vector<std::uint8_t> SCNGenerator::CreateMemoryFile(CEngine* engine) {
    vyxLib::LogPrint("SCNGenerator: CreateMemoryFile");
    // The script functions called below must not resize what the build walks (Command refuses).
    const CBuildMark mark(m_building);
    // Cleared per build so each refused word is logged once per build rather than once per
    // generator.
    m_refusedWords.clear();
    std::vector<SMeshRecord> records;
    std::vector<vyxSCN::SMaterial> materials;
    // Every layer mesh comes from the same grid with faces in the same order, so a face index in
    // `covered` names the same cell in every earlier record. For that reason Compact runs only
    // after all layers are built.
    for (std::size_t a = 0; a < m_layers.size(); ++a) {
        std::vector<std::uint32_t> covered;
        records.push_back(BuildLayerMesh(engine, static_cast<int>(a), m_layers[a].mask, covered));
        for (std::size_t earlier = 0; earlier < a; ++earlier)
            for (std::uint32_t face : covered) records[earlier].faces[face].material = kNoMaterial;
        // Layer materials go in first, so material index equals layer index; model materials are
        // appended after them.
        materials.push_back(MaterialRecord(m_layers[a].texture, 0));
    }

    // Reset so LoadModel appends each template's materials once to this build's table; the loaded
    // model itself is kept across builds.
    for (SObjectRule& rule : m_objects) rule.firstMaterial = -1;
    std::vector<vyxSCN::SGrass> grass;
    std::vector<SMeshRecord> copies;
    // Each layer is compacted before scattering, so grass and copies land only on faces this layer
    // still owns.
    for (std::size_t u = 0; u < records.size(); ++u) {
        Compact(records[u]);
        const int layer = static_cast<int>(u);
        for (const SGrassRule& rule : m_grass)
            if (rule.layer == kLayerAll || rule.layer == layer) PlaceGrass(engine, rule, records[u], grass);
        Vector3D sun(0.0f, 1.0f, 0.0f);
        if (engine) engine->GetSkyDome()->GetSunDirection(sun);
        for (SObjectRule& rule : m_objects)
            if (rule.layer == kLayerAll || rule.layer == layer) PlaceObjects(engine, rule, records[u], sun, materials, copies);
    }
    // Copies go after every layer record; their faces already carry indices into the material
    // range LoadModel reserved.
    for (SMeshRecord& copy : copies) records.push_back(std::move(copy));

    CSCNImage image;
    image.header = CSCNImage::MakeHeader(1);
    // Eight bytes copy the seven letters and their terminating zero.
    std::memcpy(image.header.lightmapFolder, "generic", 8);
    // The bounds start inverted so the first non-empty record sets them; if every record is empty
    // the header keeps FLT_MAX and -FLT_MAX.
    Vector3D lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (SMeshRecord& record : records) {
        record.ComputeBox();
        if (!record.vertices.empty()) {
            lo = Vector3D(std::min(lo.x, record.boxMin.x), std::min(lo.y, record.boxMin.y), std::min(lo.z, record.boxMin.z));
            hi = Vector3D(std::max(hi.x, record.boxMax.x), std::max(hi.y, record.boxMax.y), std::max(hi.z, record.boxMax.z));
        }
        // SplitMesh reads the box ComputeBox just set; each part becomes a sub-mesh whose six
        // floats, minimum then maximum, are written starting at boxMin.
        for (SMeshRecord& part : SplitMesh(std::move(record))) {
            CSCNImage::SSubMesh sub;
            const float box[6] = {part.boxMin.x, part.boxMin.y, part.boxMin.z, part.boxMax.x, part.boxMax.y, part.boxMax.z};
            std::memcpy(sub.header.boxMin, box, sizeof box);
            sub.vertices = std::move(part.vertices);
            sub.faces = std::move(part.faces);
            image.subMeshes.push_back(std::move(sub));
        }
    }
    const float box[6] = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
    std::memcpy(image.header.boxMin, box, sizeof box);
    image.grass = std::move(grass);
    image.materials = std::move(materials);
    std::vector<std::uint8_t> out;
    std::string error;
    if (!image.Write(out, &error)) vyxLib::LogPrint("SCNGenerator: %s", error.c_str());   // split keeps this from happening
    return out;
}

// Builds one vertex per grid point in row-major order, `i = r * w + c`, each with an alpha from
// the mask and a colour. It then makes two faces per cell and reports in `covered` the faces all
// of whose corners have alpha 255. Without a mask, or when the call fails, layer 0 gets alpha 255
// and other layers 0.
SCNGenerator::SMeshRecord SCNGenerator::BuildLayerMesh(CEngine* engine, int layer, const std::string& mask,
                                                       std::vector<std::uint32_t>& covered) {
    const CHeightField& f = m_field;
    const int w = f.GetWidth(), h = f.GetHeight();
    SMeshRecord record;
    // With no heights the record is empty and `covered` stays empty, so earlier layers lose
    // nothing.
    if (!f.HasHeights()) return record;
    record.vertices.resize(static_cast<std::size_t>(w) * h);
    std::vector<std::uint8_t> alpha(record.vertices.size());
    const std::uint8_t fallback = layer == 0 ? 255 : 0;
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            const std::size_t i = static_cast<std::size_t>(r) * w + c;
            const Vector3D p = f.GetPosition(r, c);
            const float light = f.GetLighting(r, c);
            // Depth is zero at or above zero world height; the factor `(1 - depth) * 0.7 + 0.3`
            // then gives 1.0 at depth 0 and 0.3 at depth 1.
            const float depth = std::max((f.At(r, c) + f.offset.y) * -0.0002f, 0.0f);
            // One random draw per grid point in row order, whether or not a mask exists, scaled
            // into 0.8 to 1.0.
            const float b = (CRandom::Fraction() * 0.2f + 0.8f) * ((1.0f - depth) * 0.7f + 0.3f) * light;
            std::uint8_t a = fallback;
            double result = 0.0;
            if (!mask.empty() && CallWeight(engine, mask, p, f.GetNormal(r, c), 1, &result))
                a = static_cast<std::uint8_t>(vyxLib::ScriptInt(result) & 0xFF);
            alpha[i] = a;
            vyxSCN::SVertex& v = record.vertices[i];
            v.position[0] = p.x;
            v.position[1] = p.y;
            v.position[2] = p.z;
            v.colour = static_cast<std::uint32_t>(a) << 24 | Channel((b * f.colourMul[0] + f.colourAdd[0]) * 255.0f) << 16 |
                       Channel((b * f.colourMul[1] + f.colourAdd[1]) * 255.0f) << 8 |
                       Channel((b * f.colourMul[2] + f.colourAdd[2]) * 255.0f);
        }
    }
    // Texture coordinates repeat every two cells: with cellSizeX 10, su is 0.05 and x = 40 gives u
    // = 2.
    const float su = 1.0f / (2.0f * f.cellSizeX), sv = 1.0f / (2.0f * f.cellSizeZ);
    record.faces.reserve(static_cast<std::size_t>(w - 1) * (h - 1) * 2);
    for (int r = 0; r + 1 < h; ++r) {
        for (int c = 0; c + 1 < w; ++c) {
            // `i + uw` is the point one row down; cell (r, c) gives faces (down, right, here) and
            // (down, down-right, right), so its faces sit at indices 2(r(w-1)+c) and one more.
            const std::uint32_t i = static_cast<std::uint32_t>(r * w + c), uw = static_cast<std::uint32_t>(w);
            const std::uint32_t corners[2][3] = {{i + uw, i + 1, i}, {i + uw, i + uw + 1, i + 1}};
            for (const auto& corner : corners) {
                vyxSCN::SFace face{};
                int zeros = 0, full = 0;
                for (int k = 0; k < 3; ++k) {
                    face.vertex[k] = corner[k];
                    const vyxSCN::SVertex& v = record.vertices[corner[k]];
                    face.u[k] = v.position[0] * su;
                    face.v[k] = v.position[2] * sv;
                    zeros += alpha[corner[k]] == 0;
                    full += alpha[corner[k]] == 255;
                }
                // A face is dropped only when all three corners have alpha 0; a single visible
                // corner keeps it on this layer.
                face.material = zeros == 3 ? kNoMaterial : static_cast<std::uint32_t>(layer);
                if (full == 3) covered.push_back(static_cast<std::uint32_t>(record.faces.size()));
                record.faces.push_back(face);
            }
        }
    }
    return record;
}

// ---------------------------------------------------------------------------------------------
// Records

void SCNGenerator::Compact(SMeshRecord& record) {
    // kNoMaterial also marks a vertex no kept face uses; used vertices are flagged, then numbered
    // in their old order.
    std::vector<std::uint32_t> renumber(record.vertices.size(), kNoMaterial);
    std::size_t kept = 0;
    for (const vyxSCN::SFace& face : record.faces)
        if (face.material != kNoMaterial)
            for (std::uint32_t v : face.vertex) renumber[v] = 0;
    std::vector<vyxSCN::SVertex> vertices;
    for (std::size_t v = 0; v < record.vertices.size(); ++v) {
        if (renumber[v] == kNoMaterial) continue;
        renumber[v] = static_cast<std::uint32_t>(vertices.size());
        vertices.push_back(record.vertices[v]);
    }
    for (const vyxSCN::SFace& face : record.faces) {
        if (face.material == kNoMaterial) continue;
        // `kept` never passes the face being read, so writing in place never overwrites a face not
        // yet visited.
        vyxSCN::SFace& out = record.faces[kept++];
        out = face;
        for (std::uint32_t& v : out.vertex) v = renumber[v];
    }
    record.faces.resize(kept);
    record.vertices = std::move(vertices);
}

// Each axis gives the whole number of 5000-unit cells from the box minimum, packed ten bits apart
// with x lowest: 12000 on x and 3000 on z give key 2.
std::uint32_t SCNGenerator::SplitKey(const Vector3D& c, const Vector3D& lo) {
    const auto cell = [](float d) { return static_cast<std::uint32_t>(static_cast<int>(d * kSplitCell)); };
    return cell(c.x - lo.x) | cell(c.y - lo.y) << 10 | cell(c.z - lo.z) << 20;
}

// The record's box must already be computed; std::map visits cells in key order, so z changes
// slowest, then y, then x.
std::vector<SCNGenerator::SMeshRecord> SCNGenerator::SplitMesh(SMeshRecord record) {
    std::vector<SMeshRecord> out;
    const Vector3D extent = record.boxMax - record.boxMin;
    if (record.vertices.empty() ||
        (extent.x < kSplitExtent && extent.y < kSplitExtent && extent.z < kSplitExtent)) {
        CSCNMeshRecord::AppendCountSplit(std::move(record), out);
        return out;
    }
    std::map<std::uint32_t, std::vector<std::uint32_t>> cells;
    for (std::uint32_t f = 0; f < record.faces.size(); ++f) {
        const vyxSCN::SFace& face = record.faces[f];
        const Vector3D c = (PositionOf(record.vertices[face.vertex[0]]) + PositionOf(record.vertices[face.vertex[1]]) +
                            PositionOf(record.vertices[face.vertex[2]])) * 0.33333334f;
        cells[SplitKey(c, record.boxMin)].push_back(f);
    }
    for (const auto& [key, faces] : cells)
        CSCNMeshRecord::AppendCountSplit(CSCNMeshRecord::Gather(record.vertices, record.faces, faces), out);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Scattering

void SCNGenerator::SampleFace(const SMeshRecord& record, Vector3D& point, Vector3D& normal) {
    // The face index is truncated from fraction times count and clamped to the last face; callers
    // must pass a record with faces. Draws are taken in order: face, s, t.
    const std::size_t count = record.faces.size();
    const std::size_t f = std::min(static_cast<std::size_t>(CRandom::Fraction() * static_cast<float>(count)), count - 1);
    const vyxSCN::SFace& face = record.faces[f];
    const float s = CRandom::Fraction();
    const float t = CRandom::Fraction();
    point = vyxLib::SampleTriangle(PositionOf(record.vertices[face.vertex[0]]), PositionOf(record.vertices[face.vertex[1]]),
                                   PositionOf(record.vertices[face.vertex[2]]), s, t, normal);
    // The normal SampleTriangle returns is negated before callers see it.
    normal = -normal;
}

bool SCNGenerator::CallWeight(CEngine* engine, const std::string& function, const Vector3D& p, const Vector3D& n,
                              int results, double* out) {
    CScriptHost* host = engine ? engine->GetScriptHost() : nullptr;
    lua_State* L = host ? host->GetLuaState() : nullptr;
    if (!L) return false;
    // Arguments are x, y, z of the point, then of the normal; `out[0]` receives the first value
    // the function returns.
    for (float value : {p.x, p.y, p.z, n.x, n.y, n.z}) lua_pushnumber(L, value);
    if (!host->CallGlobal(function.c_str(), 6, results)) return false;
    // lua_tonumber yields 0 for a result that is not a number.
    for (int i = 0; i < results; ++i) out[i] = lua_tonumber(L, -results + i);
    lua_pop(L, results);
    return true;
}

void SCNGenerator::PlaceGrass(CEngine* engine, const SGrassRule& rule, const SMeshRecord& record,
                              std::vector<vyxSCN::SGrass>& out) {
    if (record.faces.empty() || rule.count <= 0) return;
    // The attempt cap is 100 per item, bounded overall: count 50 allows 5000 draws, count 200000
    // stops at ten million.
    const long long cap = std::min(static_cast<long long>(rule.count) * kGrassAttemptsPerItem, kMaxGrassAttempts);
    int accepted = 0;
    for (long long attempt = 0; accepted < rule.count; ++attempt) {
        if (attempt >= cap) {
            vyxLib::LogPrint("SCNGenerator: grass rule '%s' placed %d of %d items after %lld attempts", rule.function.c_str(),
                             accepted, rule.count, cap);
            return;
        }
        Vector3D p, n;
        SampleFace(record, p, n);
        double weight = 1.0;
        // Only a successful call with a weight not above zero rejects a point; NaN is rejected
        // too, and a failed call keeps weight 1 and accepts.
        if (!rule.function.empty() && CallWeight(engine, rule.function, p, n, 1, &weight) && !(weight > 0.0)) continue;
        vyxSCN::SGrass g{};
        const float values[6] = {p.x, p.y, p.z, n.x, n.y, n.z};
        std::memcpy(g.position, values, sizeof values);
        g.colour = rule.colour;
        out.push_back(g);
        ++accepted;
    }
}

bool SCNGenerator::LoadModel(CEngine* engine, SObjectRule& rule, std::vector<vyxSCN::SMaterial>& materials) {
    // A failed load stays failed for the rule's lifetime, including later builds.
    if (rule.failed) return false;
    if (!rule.model) {
        CLevel* level = engine ? engine->GetLevel() : nullptr;
        rule.model = level ? engine->LoadTemplate(rule.templateName, level, 0, 1, true, false) : nullptr;
        if (!rule.model) {
            vyxLib::LogPrint("SCNGenerator: Can't load template '%s'", rule.templateName.c_str());
            rule.failed = true;
            return false;
        }
        if (!rule.model->GetNormals()) rule.model->ComputeNormals();
    }
    // Once per image: every build writes its own material table.
    if (rule.firstMaterial >= 0) return true;
    rule.firstMaterial = static_cast<int>(materials.size());
    for (unsigned m = 0; m < rule.model->GetNumMaterials(); ++m) {
        const vyxPM::SMaterial& pm = rule.model->GetMaterials()[m];
        // Only the alpha-tested flag of the model material is carried over.
        materials.push_back(MaterialRecord(std::string(pm.name, strnlen(pm.name, sizeof pm.name)),
                                           (pm.flags & vyxSCN::kMaterialAlphaTested) ? vyxSCN::kMaterialAlphaTested : 0));
    }
    return true;
}

void SCNGenerator::PlaceObjects(CEngine* engine, SObjectRule& rule, const SMeshRecord& record, const Vector3D& sun,
                                std::vector<vyxSCN::SMaterial>& materials, std::vector<SMeshRecord>& out) {
    // Drop rules need no faces; others sample this layer's faces.
    if (!rule.drop && record.faces.empty()) return;
    const CHeightField& f = m_field;
    for (int copy = 0; copy < rule.count; ++copy) {
        // Yaw takes one draw first, values 0 to 254 over 255 of a full turn, before any sampling.
        float yaw = static_cast<float>(CRandom::Next() % 255) / 255.0f * 2.0f * std::numbers::pi_v<float>;
        float tilt = 0.0f, scale = 0.0f;
        bool aligned = true;
        Vector3D p, n;
        if (rule.drop) {
            p = rule.position;
            yaw = rule.yaw;
            tilt = rule.tilt;
            n = Vector3D(0.0f, 1.0f, 0.0f);
            scale = 1.0f;
            aligned = false;
        } else {
            SampleFace(record, p, n);
            double r[7];
            // A sampled copy is placed only when the function returns a positive scale; its seven
            // results replace the sampled point and normal. With no function or a failed call the
            // scale stays 0 and the copy is skipped.
            if (!rule.function.empty() && CallWeight(engine, rule.function, p, n, 7, r)) {
                scale = static_cast<float>(r[0]);
                p = Vector3D(static_cast<float>(r[1]), static_cast<float>(r[2]), static_cast<float>(r[3]));
                n = Vector3D(static_cast<float>(r[4]), static_cast<float>(r[5]), static_cast<float>(r[6]));
            }
        }
        // The template loads only when a copy is actually placed.
        if (!(scale > 0.0f) || !LoadModel(engine, rule, materials)) continue;
        const CPMTemplate& model = *rule.model;

        // Light never drops below half: with d 0.8 and colourMul 1, base is 204.
        const float d = std::max(kivMath::Dot(n, sun), 0.5f);
        float base[3];
        std::uint32_t addend[3];
        for (int c = 0; c < 3; ++c) {
            base[c] = static_cast<float>(static_cast<int>(d * f.colourMul[c] * 255.0f));
            addend[c] = static_cast<std::uint32_t>(std::max(static_cast<int>(f.colourAdd[c] * 255.0f), 0));
        }
        // Yaw, then tilt, then for sampled copies the inverse surface orientation of `n`; scale
        // and position are set last, and `axes` keeps only the turning part for normals.
        Matrix4D m(1.0f);
        m.RotateY(yaw);
        m.RotateX(tilt);
        if (aligned) m = m * vyxLib::SurfaceOrientation(n).GetInverse();
        m.SetScale(Vector3D(scale, scale, scale));
        m.SetPosition(p);
        Matrix4D axes = m;
        axes.SetPosition(Vector3D());

        SMeshRecord mesh;
        // Stretches model height by 0.9 to about 1.1 before the transform.
        const float jitter = static_cast<float>(CRandom::Next() % 255) / 255.0f * 0.2f + 0.9f;
        const Vector3D* positions = model.GetVertices();
        const Vector3D* normals = model.GetNormals();
        mesh.vertices.resize(model.GetNumVertices());
        for (unsigned v = 0; v < model.GetNumVertices(); ++v) {
            const float y = positions[v].y * jitter;
            const Vector3D world = Vector3D(positions[v].x, y, positions[v].z) * m;
            float light = normals ? std::max(kivMath::Dot(normals[v] * axes, sun), 0.0f) : 1.0f;
            // Points below the model's origin are darkened the deeper they lie.
            if (y < 0.0f) light *= (1.0f - std::max(y * -0.00014285714f, 0.0f)) * 0.7f + 0.3f;
            const float k = std::max((CRandom::Fraction() * 0.2f + 0.8f) * light, 0.0f);
            vyxSCN::SVertex& out = mesh.vertices[v];
            out.position[0] = world.x;
            out.position[1] = world.y;
            out.position[2] = world.z;
            std::uint32_t colour = 0xFF000000u;
            // Each channel is base times k plus the addend, capped at 255, red at bit 16 and blue
            // at bit 0, with alpha always 255.
            for (int c = 0; c < 3; ++c)
                colour |= std::min(static_cast<std::uint32_t>(std::max(static_cast<int>(base[c] * k), 0)) + addend[c], 255u)
                          << (16 - 8 * c);
            out.colour = colour;
        }
        const vyxPM::STriangle* triangles = model.GetTriangles();
        const bool explicitUV = (model.GetFlags() & vyxPM::kExplicitUV) != 0;
        mesh.faces.resize(model.GetNumTriangles());
        for (unsigned t = 0; t < model.GetNumTriangles(); ++t) {
            vyxSCN::SFace& face = mesh.faces[t];
            face = vyxSCN::SFace{};
            const float* map = triangles[t].mapping;
            for (int c = 0; c < 3; ++c) {
                const std::uint32_t index = triangles[t].vertex[c];
                face.vertex[c] = index;
                // Explicit mapping holds three u,v pairs; otherwise its eight values are two
                // planar equations applied to world position, and an out-of-range index leaves u
                // and v zero.
                if (explicitUV) {
                    face.u[c] = map[c * 2];
                    face.v[c] = map[c * 2 + 1];
                } else if (index < mesh.vertices.size()) {
                    // Planar mapping in world space: the copies' textures line up with the ground.
                    const float* w = mesh.vertices[index].position;
                    face.u[c] = map[0] * w[0] + map[1] * w[1] + map[2] * w[2] + map[3];
                    face.v[c] = map[4] * w[0] + map[5] * w[1] + map[6] * w[2] + map[7];
                }
            }
            // Offset by firstMaterial so the index lands in this build's material table.
            face.material = static_cast<std::uint32_t>(rule.firstMaterial + triangles[t].material);
        }
        out.push_back(std::move(mesh));
    }
    // Marked even when the copy was skipped, so no later layer places the drop again.
    if (rule.drop) rule.layer = kLayerPlaced;
}
