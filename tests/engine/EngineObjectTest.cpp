#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "TestObject.h"
#include "engine/vyxLevel.h"
#include "engine/vyxLog.h"
#include "engine/vyxScene.h"
#include "script/host/vyxScriptHost.h"
#include "support/TempDir.h"

extern "C" {
#include <lua.h>
}

using testsupport::TempDir;

namespace {

class EngineObjectTest : public ::testing::Test {
protected:
    void Lua(const char* code) { engine.GetScriptHost()->RunBuffer(&engine, code, std::strlen(code), "test"); }
    double Number(const char* name) {
        lua_getglobal(L(), name);
        const double value = lua_tonumber(L(), -1);
        lua_pop(L(), 1);
        return value;
    }
    lua_State* L() { return engine.GetScriptHost()->GetLuaState(); }
    // The object a number from a script names.
    CEngineObject* Find(lua_Number handle) {
        lua_settop(L(), 0);
        lua_pushnumber(L(), handle);
        CEngineObject* found = vyxLib::LuaToObject(L(), 1);
        lua_settop(L(), 0);
        return found;
    }

    TempDir dir;
    CEngine engine;
};

}  // namespace

TEST_F(EngineObjectTest, EventCallsPrefixUnderscoreEventWithHandleAndArgument) {
    TestObject boat;
    boat.SetScriptPrefix("boat");
    Lua("function boat_Update(h, a) handle = h; arg = a end");
    EXPECT_TRUE(boat.CallScriptEvent(&engine, "Update", 7));
    EXPECT_EQ(static_cast<std::uintptr_t>(Number("handle")), vyxLib::ObjectToLua(&boat));
    EXPECT_EQ(Number("arg"), 7);
}

TEST_F(EngineObjectTest, EventNamesOfAnyLengthReachTheirFunction) {
    // Short names are put together on the stack, long ones on the heap: both find their function,
    // and a failing update of either is reported under its whole name.
    for (const std::size_t length : {1u, 50u, 55u, 56u, 57u, 63u, 64u, 200u}) {
        const std::string prefix(length, 'p');
        TestObject boat;
        boat.SetScriptPrefix(prefix.c_str());
        Lua(("calls = 0; function " + prefix + "_Update(h, a) calls = calls + a end").c_str());
        EXPECT_TRUE(boat.CallScriptEvent(&engine, "Update", 3)) << length;
        EXPECT_EQ(Number("calls"), 3) << length;
        Lua(("function " + prefix + "_Update() error('broken " + std::to_string(length) + "') end").c_str());
        std::vector<std::string> log;
        vyxLib::SetLogSink([&log](const std::string& line) { log.push_back(line); });
        EXPECT_FALSE(boat.CallScriptEvent(&engine, "Update", 0)) << length;
        vyxLib::SetLogSink(nullptr);
        ASSERT_EQ(log.size(), 1u) << length;
        EXPECT_EQ(log[0].rfind("Err: Lua function " + prefix + "_Update failed: ", 0), 0u) << log[0];
        EXPECT_EQ(boat.GetScriptPrefix(), "") << length;
    }
}

TEST_F(EngineObjectTest, EmptyPrefixCallsNothing) {
    TestObject boat;
    Lua("calls = 0; function _Update() calls = calls + 1 end");
    EXPECT_FALSE(boat.CallScriptEvent(&engine, "Update", 0));
    EXPECT_EQ(Number("calls"), 0);
}

TEST_F(EngineObjectTest, OnlyAFailingUpdateClearsThePrefix) {
    struct Case {
        const char* event;
        const char* code;   // the Lua side; nothing defined means the function is missing
        bool prefixKept;
    };
    const Case cases[] = {
        // A missing update is no failure: other functions on the prefix stay reachable.
        {"Update", "", true},
        {"Update", "function boat_Update() error('broken') end", false},
        {"Update", "boat_Update = 5", false},
        {"InitialUpdate", "", true},
        {"Render", "function boat_Render() error('broken') end", true},
    };
    for (const Case& c : cases) {
        Lua("boat_Update = nil; boat_Render = nil; boat_InitialUpdate = nil");
        Lua(c.code);
        TestObject boat;
        boat.SetScriptPrefix("boat");
        EXPECT_FALSE(boat.CallScriptEvent(&engine, c.event, 0)) << c.event;
        EXPECT_EQ(boat.GetScriptPrefix(), c.prefixKept ? "boat" : "") << c.event << " " << c.code;
    }
    // Once switched off, a later working handler is not reached.
    TestObject boat;
    boat.SetScriptPrefix("boat");
    Lua("function boat_Update() error('broken') end");
    boat.CallScriptEvent(&engine, "Update", 0);
    Lua("calls = 0; function boat_Update() calls = calls + 1 end");
    EXPECT_FALSE(boat.CallScriptEvent(&engine, "Update", 0));
    EXPECT_EQ(Number("calls"), 0);
}

TEST_F(EngineObjectTest, NullPrefixIsEmpty) {
    TestObject boat;
    boat.SetScriptPrefix("x");
    boat.SetScriptPrefix(nullptr);
    EXPECT_EQ(boat.GetScriptPrefix(), "");
}

TEST_F(EngineObjectTest, HandlesResolveOnlyLiveObjects) {
    auto boat = std::make_unique<TestObject>();
    const auto handle = static_cast<lua_Number>(vyxLib::ObjectToLua(boat.get()));
    struct Case {
        lua_Number value;
        bool pushed;
        bool found;
    };
    const Case cases[] = {
        {handle, true, true},   {0, true, false},       {0, false, false},   {-handle, true, false},
        {handle + 1, true, false}, {handle + 0.5, true, false}, {1e300, true, false},
        {std::nan(""), true, false}, {9007199254740992.0, true, false},
    };
    for (const Case& c : cases) {
        lua_settop(L(), 0);
        if (c.pushed) lua_pushnumber(L(), c.value);
        EXPECT_EQ(vyxLib::LuaToObject(L(), 1), c.found ? boat.get() : nullptr) << c.value;
    }
    EXPECT_EQ(CEngine::HandleToObject(vyxLib::ObjectToLua(boat.get())), boat.get());
    EXPECT_EQ(vyxLib::ObjectToLua(nullptr), 0u);

    // A deleted object's handle acts like 0.
    boat.reset();
    lua_settop(L(), 0);
    lua_pushnumber(L(), handle);
    EXPECT_EQ(vyxLib::LuaToObject(L(), 1), nullptr);
    EXPECT_EQ(vyxLib::LuaToTransformable(L(), 1), nullptr);
    EXPECT_EQ(vyxLib::LuaToPMObject(L(), 1), nullptr);
    EXPECT_EQ(CEngine::HandleToObject(static_cast<std::uintptr_t>(handle)), nullptr);
    lua_settop(L(), 0);

    // The allocator hands a freed object's memory to the next object of its size. Objects made at
    // one address get handles of their own, and a dead one's handle, even the one found last,
    // names nothing.
    alignas(TestObject) unsigned char storage[sizeof(TestObject)];
    std::vector<std::uint64_t> dead = {static_cast<std::uint64_t>(handle)};
    for (int i = 0; i < 3; ++i) {
        auto* object = new (storage) TestObject;
        const std::uint64_t live = vyxLib::ObjectToLua(object);
        EXPECT_GT(live, 0u);
        EXPECT_LT(live, 1ull << 53);   // a script number holds it exactly
        for (const std::uint64_t old : dead) {
            EXPECT_NE(live, old);
            EXPECT_EQ(Find(static_cast<lua_Number>(old)), nullptr);
            EXPECT_EQ(CEngine::HandleToObject(old), nullptr);
        }
        EXPECT_EQ(Find(static_cast<lua_Number>(live)), object);
        EXPECT_EQ(CEngine::HandleToObject(live), object);
        object->~TestObject();
        dead.push_back(live);
    }
}

// The registry answers a repeated handle from what it found last: deleting that object, or another
// one, must leave every handle naming exactly the objects still alive.
TEST_F(EngineObjectTest, HandleFoundLastIsForgottenWithItsObject) {
    auto a = std::make_unique<TestObject>();
    auto b = std::make_unique<TestObject>();
    const auto handleOf = [](const CEngineObject* o) { return static_cast<lua_Number>(vyxLib::ObjectToLua(o)); };
    const lua_Number ha = handleOf(a.get()), hb = handleOf(b.get());
    EXPECT_EQ(Find(ha), a.get());
    EXPECT_EQ(Find(hb), b.get());
    EXPECT_EQ(Find(ha), a.get());
    b.reset();   // not the one found last
    EXPECT_EQ(Find(hb), nullptr);
    EXPECT_EQ(Find(ha), a.get());
    a.reset();   // the one found last
    EXPECT_EQ(Find(ha), nullptr);
    EXPECT_EQ(CEngine::HandleToObject(static_cast<std::uintptr_t>(ha)), nullptr);
    EXPECT_EQ(Find(0), nullptr);
}

TEST_F(EngineObjectTest, RenderableChangeMarksTheOwnerLevelDirty) {
    CLevel level(&engine, "", "test");
    auto* boat = new TestObject;
    level.QueueAddition(boat, true);
    level.FlushPending(&engine);
    ASSERT_EQ(level.GetRenderList().size(), 1u);
    ASSERT_FALSE(level.IsRenderDirty());
    boat->SetRenderable(true);   // unchanged
    EXPECT_FALSE(level.IsRenderDirty());
    boat->SetRenderable(false);
    EXPECT_TRUE(level.IsRenderDirty());
    EXPECT_TRUE(level.GetRenderList().empty());
}
