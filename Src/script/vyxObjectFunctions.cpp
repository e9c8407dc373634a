// The object functions: creating model objects, finding and counting a level's objects, their
// flags, names and properties, placement and hierarchy, line and sphere queries, and the Object
// dispatcher for a model object's render switches.
#include "script/vyxObjectFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "content/models/vyxDeformer.h"
#include "content/models/vyxPMObject.h"
#include "content/models/vyxPMTemplate.h"
#include "engine/vyxIntersectInfo.h"
#include "engine/vyxLevel.h"
#include "engine/vyxLog.h"
#include "engine/vyxMatrixObject.h"
#include "engine/vyxScene.h"
#include "engine/vyxSphereContact.h"
#include "engine/vyxStringUtil.h"
#include "engine/vyxTransformable.h"
#include "script/host/vyxLua4Compat.h"
#include "script/host/vyxScriptArgs.h"
#include "script/vyxLevelInsert.h"
#include "script/vyxScriptFunctions.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace vyxLib {

namespace {

// Switches: some functions take "greater than 0", others "integer not 0"; the two differ for
// negative values and for values between 0 and 1.
bool OptPositive(lua_State* L, int index, double def) { return luaL_optnumber(L, index, def) > 0; }
bool OptNonZero(lua_State* L, int index, double def) { return ScriptOptInt(L, index, def) != 0; }

// Pushes the number ObjectToLua gives for the object as the script's handle. Every function here
// that returns an object uses it, including those that may pass null.
void PushHandle(lua_State* L, const CEngineObject* object) {
    lua_pushnumber(L, static_cast<lua_Number>(ObjectToLua(object)));
}


// Renames an object, keeping the current level's name map in step.
void RenameObject(CEngineObject* object, const std::string& name) {
    // The object is unregistered before its name changes and registered again after, so the
    // level's map loses the entry under the old name and gains one under the new. With no engine
    // or level, only the object's own name changes.
    CEngine* engine = GetEngine();
    CLevel* level = engine ? engine->GetLevel() : nullptr;
    if (level) level->UnregisterName(object);
    object->SetName(name);
    if (level) level->RegisterName(object);
}

// Only ever tested as a pointer by the placement functions: a null result sends them on to the
// next case.
SMatrixObject* AsMatrixHolder(CEngineObject* object) {
    return static_cast<SMatrixObject*>(object->AsMatrixObject());
}

// Gives the widest of the three axis scales, so a radius multiplied by it covers the object along
// every axis: scales (1, 3, 0.5) give 3.
float LargestScale(const Matrix4D& m) {
    const Vector3D s = m.GetScale();
    return std::max({s.x, s.y, s.z});
}

// Reads the object's placement, lets `change` alter it and writes it back; nothing happens when
// the placement cannot be read.
template <class Change>
void ChangePlacement(lua_State* L, Change change) {
    // The handle is always argument 1. For a transformable object, `change` alters the world
    // matrix read here, and the result is then stored as the local matrix.
    CEngineObject* object = LuaToObject(L, 1);
    Matrix4D m;
    if (!object || !GetObjectMatrix(object, m)) return;
    change(m);
    SetObjectMatrix(object, m);
}

}  // namespace

// `object` is filled before the template check, so a caller still gets the model object when it
// has no template.
CPMTemplate* LuaToTemplate(lua_State* L, int index, CPMObject** object) {
    CPMObject* pm = LuaToPMObject(L, index);
    if (object) *object = pm;
    return pm ? pm->GetTemplate() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Placement of any object

bool GetObjectMatrix(CEngineObject* object, Matrix4D& out) {
    // Transformable is checked first, so an object that answers both AsTransformable and
    // AsMatrixObject is read through its world matrix. `out` is left untouched when the result is
    // false.
    if (!object) return false;
    if (CTransformable* t = object->AsTransformable()) {
        out = *t->GetWorldMatrix();
        return true;
    }
    if (SMatrixObject* holder = AsMatrixHolder(object)) {
        out = holder->placement;
        return true;
    }
    return false;
}

// Uses the same order as GetObjectMatrix, so an object is written through the same route it is
// read through.
bool SetObjectMatrix(CEngineObject* object, const Matrix4D& matrix) {
    if (!object) return false;
    if (CTransformable* t = object->AsTransformable()) {
        t->SetLocalMatrix(matrix);
        return true;
    }
    if (SMatrixObject* holder = AsMatrixHolder(object)) {
        holder->placement = matrix;
        return true;
    }
    return false;
}

// A function-local static, so the map exists before any caller uses it. It stays empty until
// InitObjectCommands runs, and until then VYX_Object finds no command and does nothing.
std::unordered_map<std::string, int>& ObjectCommands() {
    static std::unordered_map<std::string, int> commands;
    return commands;
}

// Each word's place in kWords is its number in VYX_Object's switch: "alpha" is 1 and calls
// SetAlpha, "matinvis" is 14. Adding or moving a word means moving the matching case. Clearing
// first makes a repeated call rebuild the same map.
void InitObjectCommands() {
    static const char* const kWords[] = {"appear",      "alpha",    "alphatest",   "onscreen", "uvoffset",
                                         "getalpha",    "decal",    "linkwithtri", "separatevb", "depthmask",
                                         "cleardecals", "nocull",   "viewport",    "postrender", "matinvis"};
    auto& commands = ObjectCommands();
    commands.clear();
    for (int i = 0; i < static_cast<int>(std::size(kWords)); ++i) commands[kWords[i]] = i;
}

// ---------------------------------------------------------------------------------------------
// Creation, lookup and removal

int VYX_InsertObject(lua_State* L) {
    // Arguments: template name in 1; position in 2 to 4; X, Y and Z angles in 5 to 7; scale in 8
    // to 10 (each 1 by default); script prefix in 11; recentre switch in 12.
    const char* templateName = luaL_checkstring(L, 1);
    const Vector3D position = ScriptOptVector(L, 2);
    const float ax = ScriptOptFloat(L, 5, 0), ay = ScriptOptFloat(L, 6, 0), az = ScriptOptFloat(L, 7, 0);
    const Vector3D scale(ScriptOptFloat(L, 8, 1), ScriptOptFloat(L, 9, 1), ScriptOptFloat(L, 10, 1));
    const char* scriptName = luaL_optstring(L, 11, nullptr);
    const bool recentre = OptPositive(L, 12, 0);

    CEngine* engine = GetEngine();
    if (!engine) return 0;
    CLevel* level = LevelToInsertIn(L, engine, "object");
    // A missing level returns one result, where the other failures return none.
    if (!level) return 1;
    // When the script position is known it is added to the load's label, giving "InsertObject at
    // <place>" instead of plain "InsertObject".
    const std::string place = CLua4Compat::ScriptPlace(L);
    CPMTemplate* tmpl = engine->LoadTemplate(templateName, level, 0, 1, true, recentre,
                                             place.empty() ? "InsertObject" : "InsertObject at " + place);
    if (!tmpl) return 0;   // no result

    auto object = std::make_unique<CPMObject>();
    object->SetTemplate(tmpl);
    // Frame 0 is the new object's own; setting it would make 0 its previous frame, which is -1.
    object->SetAnimationByID(0);

    // The rotations are applied to an identity matrix in X, Y, Z order. The resulting quaternion
    // is set together with the position and scale.
    Matrix3D rotation(1.0f);
    rotation.RotateX(ax);
    rotation.RotateY(ay);
    rotation.RotateZ(az);
    object->SetTransform(position, scale, Quaternion(rotation));
    if (scriptName) object->SetScriptPrefix(scriptName);
    // Ownership of the new object passes to AddToLevel, whose return value becomes this
    // function's.
    return AddToLevel(L, engine, level, std::move(object));
}

int VYX_Destroy(lua_State* L) {
    CEngineObject* object = LuaToObject(L, 1);
    CEngine* engine = GetEngine();
    // The object is always removed from the engine's current level.
    if (object && engine) engine->RemoveObject(object, engine->GetLevel());
    return 0;
}

int VYX_FindObject(lua_State* L) {
    // With no name argument the lookup is for "Undefined". An empty string skips the lookup and
    // pushes the handle of null.
    const char* name = luaL_optstring(L, 1, "Undefined");
    CEngine* engine = GetEngine();
    CEngineObject* object = engine && *name ? engine->FindObject(name) : nullptr;
    PushHandle(L, object);
    return 1;
}

int VYX_NumObjects(lua_State* L) {
    CEngine* engine = GetEngine();
    CLevel* level = engine ? engine->GetLevel() : nullptr;
    // Pushes 0 when there is no engine or level.
    lua_pushnumber(L, level ? static_cast<lua_Number>(level->GetObjectCount()) : 0);
    return 1;
}

int VYX_ObjectAtIdx(lua_State* L) {
    const int index = ScriptOptInt(L, 1, 0);
    CEngine* engine = GetEngine();
    CLevel* level = engine ? engine->GetLevel() : nullptr;
    // Valid indices run from 0 to NumObjects() - 1. A negative or too large index, or no level,
    // pushes the handle of null instead of reading the list.
    const bool inside = level && index >= 0 && static_cast<size_t>(index) < level->GetObjectCount();
    PushHandle(L, inside ? level->GetObjectAt(static_cast<size_t>(index)) : nullptr);
    return 1;
}

int VYX_SameObjects(lua_State* L) {
    CEngineObject* a = LuaToObject(L, 1);
    CEngineObject* b = LuaToObject(L, 2);
    // Two null handles do not count as the same object: the result is true only when both handles
    // name one existing object.
    PushFlag(L, a && a == b);
    return 1;
}

int VYX_ClassID(lua_State* L) {
    CEngineObject* object = LuaToObject(L, 1);
    // An unknown handle gives no results at all, not a kind number.
    if (!object) return 0;
    lua_pushnumber(L, object->GetKind());
    return 1;
}

int VYX_Reset(lua_State* L) {
    CEngineObject* object = LuaToObject(L, 1);
    CEngine* engine = GetEngine();
    const CPMObject* model = object ? object->AsPMObject() : nullptr;
    // A deforming model object is not reset when CDeformer::RefusesChange says so, and nothing is
    // rebuilt.
    if (model && CDeformer::RefusesChange("Reset", model->IsDeforming())) return 0;
    // Device objects are rebuilt on a device; without one (creation failed) there is nothing to build on.
    if (object && engine && engine->GetDevice()) object->OnReset(engine->GetDevice(), engine);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Flags, names and properties

int VYX_SetRenderable(lua_State* L) {
    // The default is 1, so calling with only the handle turns the flag on; SetUpdatable and
    // SetSupportPauseMode work the same way.
    if (CEngineObject* object = LuaToObject(L, 1)) object->SetRenderable(OptNonZero(L, 2, 1));
    return 0;
}

int VYX_SetUpdatable(lua_State* L) {
    if (CEngineObject* object = LuaToObject(L, 1)) object->SetUpdatable(OptNonZero(L, 2, 1));
    return 0;
}

int VYX_SetSupportPauseMode(lua_State* L) {
    if (CEngineObject* object = LuaToObject(L, 1)) object->SetSupportPauseMode(OptNonZero(L, 2, 1));
    return 0;
}

namespace {
// Shared reader for the flag getters: it pushes one boolean for a known object and no result at
// all for an unknown handle.
template <class Read>
int PushObjectFlag(lua_State* L, Read read) {
    CEngineObject* object = LuaToObject(L, 1);
    if (!object) return 0;
    PushFlag(L, read(*object));
    return 1;
}
}  // namespace

int VYX_GetRenderable(lua_State* L) {
    return PushObjectFlag(L, [](CEngineObject& o) { return o.IsRenderable(); });
}

int VYX_GetVisible(lua_State* L) {
    // True only when the object is both renderable and visible, so a non-renderable object reads
    // false whatever IsVisible says.
    return PushObjectFlag(L, [](CEngineObject& o) { return o.IsRenderable() && o.IsVisible(); });
}

int VYX_GetUpdatable(lua_State* L) {
    return PushObjectFlag(L, [](CEngineObject& o) { return o.IsUpdatable(); });
}

int VYX_IsSupportPauseMode(lua_State* L) {
    return PushObjectFlag(L, [](CEngineObject& o) { return o.IsSupportPauseMode(); });
}

int VYX_SetName(lua_State* L) {
    CEngineObject* object = LuaToObject(L, 1);
    // A missing name renames the object to the empty string, and the level's name map still
    // follows the change.
    const char* name = luaL_optstring(L, 2, "");
    if (object) RenameObject(object, name);
    return 0;
}

int VYX_GetName(lua_State* L) {
    CEngineObject* object = LuaToObject(L, 1);
    if (!object) return 0;
    lua_pushstring(L, object->GetName().c_str());
    return 1;
}

int VYX_SetUpdateFunction(lua_State* L) {
    CEngineObject* object = LuaToObject(L, 1);
    // Sets the same prefix that InsertObject's argument 11 sets. With no argument the prefix
    // becomes the empty string.
    const char* name = luaL_optstring(L, 2, "");
    if (object) object->SetScriptPrefix(name);
    return 0;
}

int VYX_GetUpdateFunction(lua_State* L) {
    CEngineObject* object = LuaToObject(L, 1);
    if (!object) return 0;
    lua_pushstring(L, object->GetScriptPrefix().c_str());
    return 1;
}

int VYX_SetNumber(lua_State* L) {
    CEngineObject* object = LuaToObject(L, 1);
    // The name must match "health" exactly to reach the object's health rather than the number
    // table, and GetNumber reads it back the same way. Any other name, "arg" by default, is a
    // table entry.
    const std::string name = luaL_optstring(L, 2, "arg");
    const float value = ScriptOptFloat(L, 3, 0);
    if (!object) return 0;
    if (name == "health")
        object->SetHealth(value);
    else
        object->NumberProperties()[name] = value;
    return 0;
}

int VYX_GetNumber(lua_State* L) {
    CEngineObject* object = LuaToObject(L, 1);
    const std::string name = luaL_optstring(L, 2, "arg");
    if (!object) return 0;
    lua_pushnumber(L, name == "health" ? object->GetHealth() : object->NumberProperties()[name]);
    return 1;
}

int VYX_SetString(lua_State* L) {
    CEngineObject* object = LuaToObject(L, 1);
    const std::string name = luaL_optstring(L, 2, "arg");
    const std::string value = luaL_optstring(L, 3, "value");
    if (!object) return 0;
    // The value is stored under the name as given. A name equal to "name" in any letter case also
    // renames the object: SetString(o, "Name", "door") stores "Name" = "door" and renames the
    // object to "door".
    object->StringProperties()[name] = value;
    if (ToLower(name) == "name") RenameObject(object, value);
    return 0;
}

int VYX_GetString(lua_State* L) {
    CEngineObject* object = LuaToObject(L, 1);
    const std::string name = luaL_optstring(L, 2, "arg");
    if (!object) return 0;
    // Only the exact word "name" reads the object's own name; GetString(o, "Name") reads the table
    // entry instead. The string is pushed with its length so embedded zero bytes survive.
    const std::string& value = name == "name" ? object->GetName() : object->StringProperties()[name];
    lua_pushlstring(L, value.data(), value.size());
    return 1;
}

int VYX_SetVector(lua_State* L) {
    CEngineObject* object = LuaToObject(L, 1);
    const std::string name = luaL_optstring(L, 2, "arg");
    const Vector3D v = ScriptOptVector(L, 3);
    if (!object) return 0;
    // Huge values print long: the text stops at 127 characters instead of running past its buffer.
    char text[128];
    std::snprintf(text, sizeof text, "%f %f %f", v.x, v.y, v.z);
    // Vectors live in the string table, so GetString on the same name returns text such as
    // "1.000000 2.000000 3.000000".
    object->StringProperties()[name] = text;
    return 0;
}

int VYX_GetVector(lua_State* L) {
    CEngineObject* object = LuaToObject(L, 1);
    const std::string name = luaL_optstring(L, 2, "arg");
    if (!object) return 0;
    float x = 0, y = 0, z = 0;
    // Fields that sscanf cannot read stay 0: a stored "1 2" gives (1, 2, 0).
    std::sscanf(object->StringProperties()[name].c_str(), "%f %f %f", &x, &y, &z);
    PushVector(L, Vector3D(x, y, z));
    // Three results, one per axis.
    return 3;
}

// ---------------------------------------------------------------------------------------------
// Placement and hierarchy

int VYX_SetEulerRotation(lua_State* L) {
    // Angles come from arguments 2 to 4. Switch 5 (local) and switch 6 (post) choose how the new
    // rotation is combined with the current matrix.
    const float ax = ScriptOptFloat(L, 2, 0), ay = ScriptOptFloat(L, 3, 0), az = ScriptOptFloat(L, 4, 0);
    const bool local = OptPositive(L, 5, 0), post = OptPositive(L, 6, 0);
    ChangePlacement(L, [&](Matrix4D& m) {
        Matrix4D r(1.0f);
        // With either switch, the new rotation is combined with the whole current matrix: local
        // puts it on the left (r * m), post on the right (m * r).
        if (local || post) {
            r.RotateY(ay);
            r.RotateX(ax);
            r.RotateZ(az);
            if (local) r = r * m;
            if (post) r = m * r;
        } else {
            // With neither switch, the old rotation is replaced. The current scale is kept, the
            // new angles are applied in Y, Z, X order and the current position is put back, so
            // only the orientation changes.
            const Vector3D s = m.GetScale();
            r.ScaleX(s.x);
            r.ScaleY(s.y);
            r.ScaleZ(s.z);
            r.RotateY(ay);
            r.RotateZ(az);
            r.RotateX(ax);
            r.SetPosition(m.GetPosition());
        }
        m = r;
    });
    return 0;
}

// Bound to GetEulerRotation: the angles are not read back from a matrix.
int VYX_GetEulerRotation(lua_State*) { return 0; }

int VYX_SetScale(lua_State* L) {
    const Vector3D s = ScriptOptVector(L, 2);
    // The scale is set on the matrix that was read; an object without a placement is left
    // unchanged.
    ChangePlacement(L, [&](Matrix4D& m) { m.SetScale(s); });
    return 0;
}

int VYX_GetScale(lua_State* L) {
    Matrix4D m;
    // No results when the object has no placement, three otherwise.
    if (!GetObjectMatrix(LuaToObject(L, 1), m)) return 0;
    PushVector(L, m.GetScale());
    return 3;
}

int VYX_SetPosition(lua_State* L) {
    const Vector3D p = ScriptOptVector(L, 2);
    CEngineObject* object = LuaToObject(L, 1);
    if (!object) return 0;
    // A transformable object moves through MoveTo. A matrix holder has only the position of its
    // placement replaced. Any other object is left alone.
    if (CTransformable* t = object->AsTransformable())
        t->MoveTo(p);
    else if (SMatrixObject* holder = AsMatrixHolder(object))
        holder->placement.SetPosition(p);
    return 0;
}

int VYX_GetPosition(lua_State* L) {
    Matrix4D m;
    if (!GetObjectMatrix(LuaToObject(L, 1), m)) return 0;
    PushVector(L, m.GetPosition());
    return 3;
}

int VYX_CopyTrans(lua_State* L) {
    CEngineObject* object = LuaToObject(L, 1);
    CEngine* engine = GetEngine();
    if (!object || !engine) return 0;
    Matrix4D m(1.0f);
    // An object without a placement copies the identity, so the next PasteTrans resets whatever it
    // is pasted onto.
    if (!GetObjectMatrix(object, m)) m.SetIdentity();
    // The clipboard is kept by the engine, so one CopyTrans serves later PasteTrans calls on any
    // objects.
    engine->SetMatrix(CEngine::MATRIX_CLIPBOARD, m);
    return 0;
}

int VYX_PasteTrans(lua_State* L) {
    CEngineObject* object = LuaToObject(L, 1);
    CEngine* engine = GetEngine();
    if (!object || !engine) return 0;
    // Nothing happens until some CopyTrans has stored a clipboard matrix.
    if (const Matrix4D* clipboard = engine->FindMatrix(CEngine::MATRIX_CLIPBOARD))
        SetObjectMatrix(object, *clipboard);
    return 0;
}

int VYX_CopyTransform(lua_State* L) {
    CEngineObject* object = LuaToObject(L, 1);
    CEngineObject* other = LuaToObject(L, 2);
    Matrix4D a, b;
    if (!GetObjectMatrix(object, a) || !GetObjectMatrix(other, b)) return 0;
    // Both objects need a placement. The first object's matrix times the second's is written back
    // to the first, as its local matrix when it is transformable.
    SetObjectMatrix(object, a * b);
    return 0;
}

namespace {
// TransPt and TransDir: the vector through the model object's matrix, with or without its
// translation.
int TransformVector(lua_State* L, bool direction) {
    CPMObject* object = nullptr;
    const bool hasTemplate = LuaToTemplate(L, 1, &object) != nullptr;
    const Vector3D v = ScriptOptVector(L, 2);
    if (!hasTemplate) return 0;
    // Uses the model's own matrix from GetMatrix, not GetWorldMatrix, and directions drop its
    // translation. With the matrix at position (5, 0, 0) and no rotation or scale, TransPt of (1,
    // 0, 0) gives (6, 0, 0) and TransDir gives (1, 0, 0).
    Matrix4D m = *object->GetMatrix();
    if (direction) m.SetPosition(Vector3D());
    PushVector(L, v * m);
    return 3;
}
}  // namespace

int VYX_TransPt(lua_State* L) { return TransformVector(L, false); }

int VYX_TransDir(lua_State* L) { return TransformVector(L, true); }

int VYX_SetParent(lua_State* L) {
    CEngineObject* object = LuaToObject(L, 1);
    CEngineObject* parent = LuaToObject(L, 2);
    if (!object) return 0;
    // A matrix holder keeps its parent as a handle number, set only when the new parent is a model
    // object. A null or other parent leaves the old link as it was.
    if (SMatrixObject* holder = AsMatrixHolder(object)) {
        if (parent && parent->AsPMObject()) holder->parent = ObjectToLua(parent);
        return 0;
    }
    CTransformable* child = object->AsTransformable();
    if (!child) return 0;
    // A parent that is not transformable unlinks the child instead of keeping the old parent.
    child->SetParent(parent ? parent->AsTransformable() : nullptr);
    return 0;
}

int VYX_GetParent(lua_State* L) {
    CTransformable* object = LuaToTransformable(L, 1);
    if (!object) return 0;
    // Pushes the parent's handle, which is the handle of null for an object without a parent.
    PushHandle(L, object->GetParent());
    return 1;
}

int VYX_RecalcTransform(lua_State* L) {
    if (CPMObject* object = LuaToPMObject(L, 1)) {
        // Marks the object dirty before RecalcTransform, the same pairing Unlink uses to bring the
        // world matrix up to date.
        object->SetDirty();
        object->RecalcTransform();
    }
    return 0;
}

int VYX_Unlink(lua_State* L) {
    CPMObject* object = LuaToPMObject(L, 1);
    // Keeping the world placement is the default.
    const bool keepWorld = OptPositive(L, 2, 1);
    if (!object) return 0;
    if (keepWorld) {
        // The world matrix is recalculated before it is read so that it reflects the current
        // parent. It then becomes the local matrix, which leaves the object where it stood once
        // the parent is gone.
        object->SetDirty();
        object->RecalcTransform();
        const Matrix4D world = *object->GetWorldMatrix();
        object->SetLocalMatrix(world);
    }
    object->SetParent(nullptr);
    // The triangle link is dropped too, using -1 as the no-triangle index, as VYX_Object's
    // linkwithtri does.
    object->LinkWithTri(nullptr, -1);
    return 0;
}

int VYX_GetRadius(lua_State* L) {
    CPMObject* object = nullptr;
    CPMTemplate* tmpl = LuaToTemplate(L, 1, &object);
    if (!tmpl) return 0;
    // The template's radius times the largest world scale: radius 2 with scales (1, 3, 1) gives 6.
    lua_pushnumber(L, tmpl->GetRadius() * LargestScale(*object->GetWorldMatrix()));
    return 1;
}

int VYX_GetBox(lua_State* L) {
    CPMObject* object = nullptr;
    CPMTemplate* tmpl = LuaToTemplate(L, 1, &object);
    const bool unscaled = OptPositive(L, 2, 0);
    Vector3D min, max;
    if (tmpl) {
        // Only the scale of the model's own matrix is applied, not its rotation or position, so
        // the box keeps the template's axes and centre. With the switch on, the template's box is
        // returned as it is.
        const Matrix4D scale = unscaled ? Matrix4D(1.0f) : Matrix4D::Scaling(object->GetMatrix()->GetScale());
        min = tmpl->GetBoxMin() * scale;
        max = tmpl->GetBoxMax() * scale;
    }
    // Returns six results even for a handle without a template; both corners are then
    // default-constructed vectors.
    PushVector(L, min);
    PushVector(L, max);
    return 6;
}

// ---------------------------------------------------------------------------------------------
// Queries in space

int VYX_IntersectLine(lua_State* L) {
    CEngineObject* object = LuaToObject(L, 1);
    // The line runs from arguments 2 to 4 to arguments 5 to 7.
    const Vector3D from = ScriptOptVector(L, 2);
    const Vector3D to = ScriptOptVector(L, 5);
    CEngine* engine = GetEngine();
    CIntersectInfo hit;
    hit.point = to;
    // A miss, an unknown handle or no engine returns the single number 0. A hit returns 12 values:
    // 1, point, normal, triangle, material, u, v and the triangle's tag.
    if (!object || !engine || !object->IntersectLine(engine, hit, from, to)) {
        lua_pushnumber(L, 0);
        return 1;
    }
    lua_pushnumber(L, 1);
    PushVector(L, hit.point);
    PushVector(L, hit.normal);
    lua_pushnumber(L, hit.triangle);
    // Cast to 16 bits unsigned, so a material index of -1 reads as 65535.
    lua_pushnumber(L, static_cast<std::uint16_t>(hit.materialIndex));
    lua_pushnumber(L, hit.u);
    lua_pushnumber(L, hit.v);
    // The triangle's tag, only for a triangle the template really has.
    int tag = -1;
    const CPMObject* pm = object->AsPMObject();
    const CPMTemplate* tmpl = pm ? pm->GetTemplate() : nullptr;
    const std::uint8_t* tags = tmpl ? tmpl->GetTriangleTags() : nullptr;
    // The tag stays -1 for an object other than a model, a template without tags, or a triangle
    // number outside 0 to GetNumTriangles() - 1.
    if (tags && hit.triangle >= 0 && static_cast<unsigned>(hit.triangle) < tmpl->GetNumTriangles())
        tag = tags[hit.triangle];
    lua_pushnumber(L, tag);
    return 12;
}

int VYX_GetDist(lua_State* L) {
    CPMObject* a = LuaToPMObject(L, 1);
    CPMObject* b = LuaToPMObject(L, 2);
    const bool root = OptPositive(L, 3, 0);
    if (!a || !b) return 0;
    // Only model objects count, and their positions come from their world matrices.
    const Vector3D d = a->GetWorldMatrix()->GetPosition() - b->GetWorldMatrix()->GetPosition();
    const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
    // The squared distance is the default: positions (3, 4, 0) and (0, 0, 0) give 25, or 5 with
    // the third argument on.
    lua_pushnumber(L, root ? std::sqrt(squared) : squared);
    return 1;
}

int VYX_MoveBody(lua_State* L) {
    // Arguments: radius in 1, start in 2 to 4, target in 5 to 7, and in 8 the share of each
    // contact's depth to push out, 0.125 by default.
    const float radius = ScriptOptFloat(L, 1, 0);
    Vector3D p = ScriptOptVector(L, 2);
    const Vector3D target = ScriptOptVector(L, 5);
    const float step = ScriptOptFloat(L, 8, 0.125);

    SphereContacts contacts;
    CEngine* engine = GetEngine();
    // Without an engine or level there are no contacts, so the start is returned unmoved with all
    // three flags false.
    if (CLevel* level = engine ? engine->GetLevel() : nullptr)
        level->CollideStaticObjects(p, target, radius, &contacts);

    // The direction from the target back to the start, used to tell walls apart from surfaces
    // facing the motion.
    const Vector3D away = (p - target).GetNormalized();
    bool ground = false, wall = false;
    for (const SSphereContact& contact : contacts) {
        // Each contact moves the point out along its normal by depth times step: depth 0.4 with
        // step 0.125 moves it 0.05, so by default one call removes an eighth of each overlap.
        p += contact.normal * (contact.depth * step);
        // Ground is a normal pointing mostly upward. A wall is a nearly horizontal normal whose
        // dot product with the way back is under 0.5.
        if (contact.normal.y > 0.5f) ground = true;
        if (std::fabs(contact.normal.y) < 0.2f && Dot(away, contact.normal) < 0.5f) wall = true;
    }
    PushVector(L, p);
    // Six results: the moved point, then whether there was any contact, any ground and any wall.
    PushFlag(L, !contacts.empty());
    PushFlag(L, ground);
    PushFlag(L, wall);
    return 6;
}

// ---------------------------------------------------------------------------------------------
// The Object dispatcher

int VYX_Object(lua_State* L) {
    CPMObject* object = LuaToPMObject(L, 1);
    // The command word is lowercased, so "Alpha" and "ALPHA" both reach case 1. An unknown word,
    // or a handle that is not a model object, does nothing.
    const std::string command = ToLower(luaL_checkstring(L, 2));
    if (!object) return 0;
    const auto found = ObjectCommands().find(command);
    if (found == ObjectCommands().end()) return 0;
    // Only "getalpha" returns a value; every other command returns none.
    switch (found->second) {
        // "appear" passes an integer fade direction, 1 by default.
        case 0: object->SetFadeDirection(ScriptOptInt(L, 3, 1)); break;
        case 1: object->SetAlpha(ScriptOptFloat(L, 3, 1)); break;
        case 2: object->SetAlphaTest(OptPositive(L, 3, 1)); break;
        case 3: object->SetOnScreen(OptPositive(L, 3, 1)); break;
        case 4: object->SetUVOffset(ScriptOptFloat(L, 3, 0), ScriptOptFloat(L, 4, 0)); break;
        case 5: lua_pushnumber(L, object->GetAlpha()); return 1;
        case 6: {
            // Texture in argument 3, point in 4 to 6, normal in 7 to 9, size in 10.
            const char* texture = luaL_optstring(L, 3, "");
            const Vector3D point = ScriptOptVector(L, 4);
            const Vector3D normal = ScriptOptVector(L, 7);
            const float size = ScriptOptFloat(L, 10, 0);
            object->AddDecal(GetEngine(), texture, point, normal, size, -1.0f, 0.0f);
            break;
        }
        case 7: {
            // Without a model object in argument 3 the link is cleared, whatever triangle was
            // given.
            CPMObject* other = LuaToPMObject(L, 3);
            const int triangle = ScriptOptInt(L, 4, -1);
            if (other)
                object->LinkWithTri(other, triangle);
            else
                object->LinkWithTri(nullptr, -1);
            break;
        }
        case 8: object->SetSeparateVB(OptPositive(L, 3, 0)); break;
        case 9: object->SetDepthMask(OptPositive(L, 3, 0)); break;
        case 10: object->ClearDecals(); break;
        case 11: object->SetNoCull(OptPositive(L, 3, 0)); break;
        case 12: {
            const bool on = OptPositive(L, 3, 0);
            // Turning the viewport off keeps the stored rectangle and only disables it.
            if (!on) {
                object->SetViewport(false, object->GetViewport());
                break;
            }
            // Negative sizes would wrap to huge unsigned rectangles.
            const auto field = [L](int index) { return static_cast<DWORD>(std::max(0, ScriptOptInt(L, index, 0))); };
            CPMObject::SViewport viewport;
            viewport.x = field(4);
            viewport.y = field(5);
            viewport.width = field(6);
            viewport.height = field(7);
            // The depth range is the engine's; without an engine it keeps SViewport's own initial
            // values.
            if (CEngine* engine = GetEngine()) {
                viewport.minZ = engine->GetViewport().MinZ;
                viewport.maxZ = engine->GetViewport().MaxZ;
            }
            object->SetViewport(true, viewport);
            break;
        }
        case 13: object->SetDeferredDraw(OptPositive(L, 3, 0)); break;
        case 14: {
            const int material = ScriptOptInt(L, 3, 0);
            const bool invisible = OptPositive(L, 4, 0);
            // A negative material number is ignored instead of being cast to a huge unsigned
            // index.
            if (material >= 0) object->SetMatInvis(static_cast<unsigned>(material), invisible ? 1 : 0);
            break;
        }
    }
    return 0;
}

const std::vector<ScriptFunction>& ObjectScriptFunctions() {
    // Each entry pairs a script name with its function. VYX_Object also needs InitObjectCommands
    // to have run before any of its words work.
    static const std::vector<ScriptFunction> functions = {
        {"Object", VYX_Object},
        {"InsertObject", VYX_InsertObject},
        {"Destroy", VYX_Destroy},
        {"Reset", VYX_Reset},
        {"SetSupportPauseMode", VYX_SetSupportPauseMode},
        {"IsSupportPauseMode", VYX_IsSupportPauseMode},
        {"SetName", VYX_SetName},
        {"GetName", VYX_GetName},
        {"SetRenderable", VYX_SetRenderable},
        {"SetUpdatable", VYX_SetUpdatable},
        {"GetRenderable", VYX_GetRenderable},
        {"GetVisible", VYX_GetVisible},
        {"GetUpdatable", VYX_GetUpdatable},
        {"SetNumber", VYX_SetNumber},
        {"GetNumber", VYX_GetNumber},
        {"SetString", VYX_SetString},
        {"GetString", VYX_GetString},
        {"SetVector", VYX_SetVector},
        {"GetVector", VYX_GetVector},
        {"SetEulerRotation", VYX_SetEulerRotation},
        {"GetEulerRotation", VYX_GetEulerRotation},
        {"SetScale", VYX_SetScale},
        {"GetScale", VYX_GetScale},
        {"SetPosition", VYX_SetPosition},
        {"GetPosition", VYX_GetPosition},
        {"CopyTrans", VYX_CopyTrans},
        {"PasteTrans", VYX_PasteTrans},
        {"GetRadius", VYX_GetRadius},
        {"GetBox", VYX_GetBox},
        {"IntersectLine", VYX_IntersectLine},
        {"TransPt", VYX_TransPt},
        {"TransDir", VYX_TransDir},
        {"SetUpdateFunction", VYX_SetUpdateFunction},
        {"GetUpdateFunction", VYX_GetUpdateFunction},
        {"SetParent", VYX_SetParent},
        {"GetParent", VYX_GetParent},
        {"CopyTransform", VYX_CopyTransform},
        {"RecalcTransform", VYX_RecalcTransform},
        {"Unlink", VYX_Unlink},
        {"FindObject", VYX_FindObject},
        {"SameObjects", VYX_SameObjects},
        {"GetDist", VYX_GetDist},
        {"NumObjects", VYX_NumObjects},
        {"ObjectAtIdx", VYX_ObjectAtIdx},
        {"ClassID", VYX_ClassID},
        {"MoveBody", VYX_MoveBody},
    };
    return functions;
}

}  // namespace vyxLib
