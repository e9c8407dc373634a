// The soft-body functions of model objects (CP_...) and InsertRope. Argument 1 of every CP_
// function is a model object; without one nothing happens and nothing is returned. Names default
// to "Undefined"; coordinates are scene units, unscaled.
#include <memory>

#include "content/models/vyxPMObject.h"
#include "engine/vyxLevel.h"
#include "engine/vyxLog.h"
#include "engine/vyxScene.h"
#include "physics/vyxRope.h"
#include "script/host/vyxScriptArgs.h"
#include "script/vyxPhysicsArgs.h"
#include "script/vyxScriptFunctions.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace vyxLib {

namespace {

// Missing or nil names become "Undefined", so a particle added without a name and a later call
// that names none refer to the same name.
const char* Text(lua_State* L, int index) { return luaL_optstring(L, index, "Undefined"); }

// Runs `use` on the solver of the model object at argument 1; its result count, 0 without one.
// A number that is not finite would spread into every particle the solver steps: a call given one
// from argument `numbers` on (the names come before) is refused, as the physics functions refuse it.
template <typename Use>
int WithSolver(lua_State* L, const char* name, int numbers, Use use) {
    // The finiteness check runs before the object lookup, so a refused call returns 0 even when
    // argument 1 is a valid model object.
    if (!AllArgumentsFinite(L, name, numbers)) return 0;
    CPMObject* object = LuaToPMObject(L, 1);
    // The lambda receives the solver by reference together with the object, and its return value
    // becomes the Lua result count.
    return object ? use(object->GetSolver(), object) : 0;
}

int VYX_CP_enable(lua_State* L) {
    return WithSolver(L, "CP_enable", 2, [L](CCPSolver& s, CPMObject*) {
        // Argument 2 defaults to 0, so CP_enable(obj) with no flag disables the solver.
        s.Enable(ScriptOptInt(L, 2, 0) != 0);
        return 0;
    });
}

int VYX_CP_iterate(lua_State* L) {
    return WithSolver(L, "CP_iterate", 2, [L](CCPSolver& s, CPMObject* object) {
        CEngine* engine = GetEngine();
        // The step length defaults to the engine's frame time, or 0 without an engine. Normals are
        // recomputed after the step, and only for models flagged to generate them, so they match
        // the positions this step produced.
        s.Iterate(engine, ScriptOptFloat(L, 2, engine ? engine->GetFrameTime() : 0.0f));
        if (object->IsGenNormals()) object->ComputeNormals();
        return 0;
    });
}

int VYX_CP_addParticle(lua_State* L) {
    return WithSolver(L, "CP_addParticle", 3, [L](CCPSolver& s, CPMObject*) {
        // The position fills arguments 3–5, which is why the next values sit at 6 and 7; both
        // default to 1.
        s.AddParticle(Text(L, 2), ScriptOptVector(L, 3), ScriptOptFloat(L, 6, 1), ScriptOptFloat(L, 7, 1));
        return 0;
    });
}

int VYX_CP_addConstraint(lua_State* L) {
    return WithSolver(L, "CP_addConstraint", 5, [L](CCPSolver& s, CPMObject*) {
        // Three names come from arguments 2–4 and a number defaulting to 100 from argument 5. The
        // finiteness check starts at 5 because the arguments before it are names.
        s.AddConstraint(Text(L, 2), Text(L, 3), Text(L, 4), ScriptOptFloat(L, 5, 100));
        return 0;
    });
}

int VYX_CP_addSoftConstraint(lua_State* L) {
    return WithSolver(L, "CP_addSoftConstraint", 5, [L](CCPSolver& s, CPMObject*) {
        s.AddSoftConstraint(Text(L, 2), Text(L, 3), Text(L, 4), ScriptOptFloat(L, 5, 100));
        return 0;
    });
}

int VYX_CP_addBone(lua_State* L) {
    return WithSolver(L, "CP_addBone", 8, [L](CCPSolver& s, CPMObject*) {
        // Six names are followed by an integer at argument 8, which defaults to 0 and is the first
        // argument the finiteness check covers.
        s.AddBone(Text(L, 2), Text(L, 3), Text(L, 4), Text(L, 5), Text(L, 6), Text(L, 7), ScriptOptInt(L, 8, 0));
        return 0;
    });
}

int VYX_CP_assignVertices(lua_State* L) {
    return WithSolver(L, "CP_assignVertices", 4, [L](CCPSolver& s, CPMObject* object) {
        // The two names come from arguments 2 and 3, so the finiteness check starts at 4. The
        // model itself is passed along with them.
        s.AssignVertices(Text(L, 2), Text(L, 3), object);
        return 0;
    });
}

int VYX_CP_addCollisionObject(lua_State* L) {
    return WithSolver(L, "CP_addCollisionObject", 2, [L](CCPSolver& s, CPMObject*) {
        // Nothing is added when argument 2 does not resolve to an engine object.
        if (CEngineObject* other = LuaToObject(L, 2)) s.AddCollisionObject(other);
        return 0;
    });
}

int VYX_CP_move(lua_State* L) {
    return WithSolver(L, "CP_move", 3, [L](CCPSolver& s, CPMObject*) {
        s.Move(Text(L, 2), ScriptOptVector(L, 3));
        return 0;
    });
}

int VYX_CP_setInvMass(lua_State* L) {
    return WithSolver(L, "CP_setInvMass", 3, [L](CCPSolver& s, CPMObject*) {
        // An inverse mass defaults to 1 when argument 3 is missing.
        s.SetInvMass(Text(L, 2), ScriptOptFloat(L, 3, 1));
        return 0;
    });
}

int VYX_CP_setFriction(lua_State* L) {
    return WithSolver(L, "CP_setFriction", 3, [L](CCPSolver& s, CPMObject*) {
        s.SetFriction(Text(L, 2), ScriptOptFloat(L, 3, 0));
        return 0;
    });
}

int VYX_CP_setGravity(lua_State* L) {
    return WithSolver(L, "CP_setGravity", 2, [L](CCPSolver& s, CPMObject*) {
        s.SetGravity(ScriptOptVector(L, 2));
        return 0;
    });
}

int VYX_CP_accelerate(lua_State* L) {
    return WithSolver(L, "CP_accelerate", 3, [L](CCPSolver& s, CPMObject*) {
        s.Accelerate(Text(L, 2), ScriptOptVector(L, 3));
        return 0;
    });
}

int VYX_CP_getDist(lua_State* L) {
    return WithSolver(L, "CP_getDist", 4, [L](CCPSolver& s, CPMObject*) {
        // Pushes one number: the solver's distance between the particles named in arguments 2 and
        // 3.
        lua_pushnumber(L, s.GetDist(Text(L, 2), Text(L, 3)));
        return 1;
    });
}

int VYX_CP_getPos(lua_State* L) {
    return WithSolver(L, "CP_getPos", 3, [L](CCPSolver& s, CPMObject*) {
        // Returns three results, the three numbers PushVector pushes for the particle's position.
        PushVector(L, s.GetPos(Text(L, 2)));
        return 3;
    });
}

// The rope waits in the level's pending list until the level applies it.
int VYX_InsertRope(lua_State* L) {
    CEngine* engine = GetEngine();
    if (!engine) return 0;
    CLevel* level = engine->GetLevel();
    // Without a level the call logs and pushes 0, so the script still receives a number.
    if (!level) {
        LogPrint("%s", "Can't insert rope in NULL level");
        lua_pushnumber(L, 0);
        return 1;
    }
    auto rope = std::make_unique<CRope>();
    // InitialUpdate runs while the rope is still owned here, before ownership passes to the
    // engine.
    rope->InitialUpdate(engine, level);
    // The raw pointer is taken before release, so the handle can still be made after AddObject has
    // taken the rope.
    CEngineObject* added = rope.get();
    engine->AddObject(rope.release(), level, true);
    // The handle ObjectToLua gives for the added rope is returned to the script as a Lua number.
    lua_pushnumber(L, static_cast<lua_Number>(ObjectToLua(added)));
    return 1;
}

}  // namespace

// Built once on first call, like the other tables.
const std::vector<ScriptFunction>& SoftBodyScriptFunctions() {
    static const std::vector<ScriptFunction> functions = {
        {"CP_enable", VYX_CP_enable},
        {"CP_iterate", VYX_CP_iterate},
        {"CP_addParticle", VYX_CP_addParticle},
        {"CP_addConstraint", VYX_CP_addConstraint},
        {"CP_addSoftConstraint", VYX_CP_addSoftConstraint},
        {"CP_addBone", VYX_CP_addBone},
        {"CP_assignVertices", VYX_CP_assignVertices},
        {"CP_addCollisionObject", VYX_CP_addCollisionObject},
        {"CP_move", VYX_CP_move},
        {"CP_setInvMass", VYX_CP_setInvMass},
        {"CP_setFriction", VYX_CP_setFriction},
        {"CP_setGravity", VYX_CP_setGravity},
        {"CP_accelerate", VYX_CP_accelerate},
        {"CP_getDist", VYX_CP_getDist},
        {"CP_getPos", VYX_CP_getPos},
        {"InsertRope", VYX_InsertRope},
    };
    return functions;
}

}  // namespace vyxLib
