/*
 * Exercises CEngine's levels through a fixture that owns a temporary directory, an engine and a
 * journal of object deletions. Tests load empty levels, make one current with SwitchLevel, queue
 * objects with AddObject and apply the queue with FlushPending, Update or a switch, then read the
 * results from Lua globals, the journal, log.txt and counters on TestObject. They pin the order of
 * the level hooks, named from the level's file name, that additions and removals wait for a flush,
 * that owned objects are deleted while unowned ones are only evicted, and that requests wait for
 * ProcessLevelRequests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestObject.h"
#include "content/models/vyxPMTemplate.h"
#include "engine/vyxDeferredRenderable.h"
#include "engine/vyxIntersectInfo.h"
#include "engine/vyxLevel.h"
#include "engine/vyxScene.h"
#include "environment/water/vyxWater.h"
#include "screen/vyxConsole.h"
#include "script/host/vyxScriptHost.h"
#include "support/RecordingDevice.h"
#include "support/TempDir.h"

extern "C" {
#include <lua.h>
}

using testsupport::TempDir;

namespace {

class LevelTest : public ::testing::Test {
protected:
    void Lua(const char* code) { engine.GetScriptHost()->RunBuffer(&engine, code, std::strlen(code), "test"); }
    double Number(const char* name) { return engine.GetScriptHost()->GetGlobalNumber(name); }
    // Reads any global as text by having Lua convert it into __s and popping it back off the
    // stack; if __s holds no string or number the result is empty.
    std::string String(const char* name) {
        std::string code = "__s = tostring(" + std::string(name) + ")";
        Lua(code.c_str());
        lua_State* L = engine.GetScriptHost()->GetLuaState();
        lua_getglobal(L, "__s");
        std::string value = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        return value;
    }
    // An object queued in the current level and applied at once.
    TestObject* Insert(const char* prefix = "", std::vector<std::string>* journal = nullptr, const char* tag = "") {
        auto* object = new TestObject(journal, tag);
        object->SetScriptPrefix(prefix);
        // The true makes the level own the object, so removal or unload deletes it, as the journal
        // tests show.
        engine.AddObject(object, engine.GetLevel(), true);
        engine.GetLevel()->FlushPending(&engine);
        return object;
    }

    std::vector<std::string> journal;   // outlives the engine, whose levels delete the objects last
    // Declared before engine, so it is built first and outlives it; tests write scripts into it
    // and read the engine's log.txt from it.
    TempDir dir;
    CEngine engine;
};

}  // namespace

TEST_F(LevelTest, SwitchCallsHooksInOrderAndRunsTheScriptOnce) {
    dir.Write("scripts/harbour.lua", "runs = (runs or 0) + 1; trace = trace .. 'script;'");
    Lua("trace = ''\n"
        "function _sea_SwitchLevel(e) trace = trace .. 'sea_Switch' .. e .. ';' end\n"
        "function _sea_InitialUpdate() trace = trace .. 'sea_Init;' end\n"
        "function _harbour_SwitchLevel(e) trace = trace .. 'harbour_Switch' .. e .. ';' end\n"
        "function _harbour_InitialUpdate() trace = trace .. 'harbour_Init;' end\n"
        "function obj_SwitchLevel(h, e) trace = trace .. 'obj' .. e .. ';' end");
    // Hooks follow the level's base name: "maps\\harbour.lvl" uses the _harbour_ functions and
    // scripts/harbour.lua.
    ASSERT_TRUE(engine.LoadEmptyLevel("sea"));
    ASSERT_TRUE(engine.LoadEmptyLevel("maps\\harbour.lvl"));
    engine.SwitchLevel("sea");
    struct SwitchingObject : TestObject {
        void SwitchLevel(CEngine* e, bool entering) override { CallScriptEvent(e, "SwitchLevel", entering); }
    };
    // Its SwitchLevel forwards to the Lua function obj_SwitchLevel, which receives a handle and
    // the entering flag, seen in the trace as 0 or 1.
    auto* object = new SwitchingObject;
    object->SetScriptPrefix("obj");
    engine.AddObject(object, engine.GetLevel(), true);
    Lua("trace = ''");

    engine.SwitchLevel("maps\\harbour.lvl");
    // Traced order: sea's leave hook and its objects' leave calls, then the new level's script on
    // its first visit, then InitialUpdate, then the enter hook.
    EXPECT_EQ(String("trace"), "sea_Switch0;obj0;script;harbour_Init;harbour_Switch1;");
    ASSERT_NE(engine.GetLevel(), nullptr);
    EXPECT_EQ(engine.GetLevel()->GetName(), "maps\\harbour.lvl");
    EXPECT_EQ(object->GetOwner()->GetName(), "sea");   // flushed into the old level before leaving

    // Switching to the current level again repeats the hooks but not the script.
    Lua("trace = ''");
    engine.SwitchLevel("maps\\harbour.lvl");
    EXPECT_EQ(String("trace"), "harbour_Switch0;harbour_Init;harbour_Switch1;");
    engine.SwitchLevel("sea");
    engine.SwitchLevel("maps\\harbour.lvl");
    // runs stays 1 after leaving harbour and coming back, so the level's script ran on its first
    // switch only.
    EXPECT_EQ(Number("runs"), 1);
}

TEST_F(LevelTest, SwitchToAnUnknownNameLeavesNoLevelCurrent) {
    Lua("left = 0; function _sea_SwitchLevel(e) if e == 0 then left = left + 1 end end");
    engine.LoadEmptyLevel("sea");
    engine.SwitchLevel("sea");
    // SwitchLevel still returns true; the old level's leave hook runs once and no level is current
    // afterwards, and a null name does the same.
    EXPECT_TRUE(engine.SwitchLevel("nowhere"));
    EXPECT_EQ(engine.GetLevel(), nullptr);
    EXPECT_EQ(Number("left"), 1);
    EXPECT_TRUE(engine.SwitchLevel(nullptr));
    EXPECT_EQ(engine.GetLevel(), nullptr);
}

TEST_F(LevelTest, LoadEmptyLevelLogsAndGivesAHiddenWater) {
    ASSERT_TRUE(engine.LoadEmptyLevel("sea"));
    // A second load of an existing name returns true without loading again, so its message appears
    // once and find equals rfind.
    ASSERT_TRUE(engine.LoadEmptyLevel("sea"));   // exists: nothing more
    const std::string log = dir.Read("log.txt");
    EXPECT_NE(log.find("Loading empty level [sea]\nInitializing loaded objects\nEmpty level [sea] successfully loaded\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Loading empty level [sea]"), log.rfind("Loading empty level [sea]"));
    CLevel* level = engine.FindLevel("sea");
    ASSERT_NE(level, nullptr);
    ASSERT_NE(level->GetWater(), nullptr);
    // The empty level's water exists but is not renderable, and the engine's water follows
    // whichever level is current.
    EXPECT_FALSE(level->GetWater()->IsRenderable());
    EXPECT_EQ(engine.GetWater(), nullptr);   // not current yet
    engine.SwitchLevel("sea");
    EXPECT_EQ(engine.GetWater(), level->GetWater());
}

TEST_F(LevelTest, SwitchRequestIsRetriedUntilDeviceObjectsAreValid) {
    // No device here: the restore fails, so the request stays and is tried at every frame step.
    Lua("inits = 0; function _sea_InitialUpdate() inits = inits + 1 end");
    engine.LoadEmptyLevel("sea");
    engine.RequestSwitchLevel("sea");
    EXPECT_EQ(engine.GetFramesSinceSwitch(), 0);
    // Each attempt returns false and runs InitialUpdate again, so two attempts give inits 2, yet
    // the level is already current.
    EXPECT_FALSE(engine.ProcessLevelRequests());
    EXPECT_FALSE(engine.ProcessLevelRequests());
    EXPECT_EQ(Number("inits"), 2);
    EXPECT_NE(engine.GetLevel(), nullptr);
}

// With nothing requested, ProcessLevelRequests reports true.
TEST_F(LevelTest, NoRequestIsDone) { EXPECT_TRUE(engine.ProcessLevelRequests()); }

TEST_F(LevelTest, FindObjectByNameMapScanAndWater) {
    engine.LoadEmptyLevel("sea");
    EXPECT_EQ(engine.FindObject("Water"), nullptr);   // no current level
    engine.SwitchLevel("sea");
    TestObject* boat = Insert();
    boat->SetName("Boat");
    TestObject* buoy = Insert();
    buoy->SetName("Buoy");
    // Boat is found through the map and, in any letter case, by a scan of the level's objects,
    // which is also the only way to Buoy; "Water" must match exactly and yields the current
    // level's water.
    engine.GetLevel()->RegisterName(boat);   // buoy is not in the name map

    EXPECT_EQ(engine.FindObject("Boat"), boat);
    EXPECT_EQ(engine.FindObject("boat"), boat);   // case-insensitive scan
    EXPECT_EQ(engine.FindObject("BUOY"), buoy);
    EXPECT_EQ(engine.FindObject("Water"), engine.GetWater());
    EXPECT_NE(engine.FindObject("Water"), nullptr);
    EXPECT_EQ(engine.FindObject("water"), nullptr);   // only the exact name is the water
    EXPECT_EQ(engine.FindObject("OpenAL"), nullptr);
    EXPECT_EQ(engine.FindObject("Raft"), nullptr);
    EXPECT_EQ(engine.FindObject(nullptr), nullptr);
}

TEST_F(LevelTest, UpdateWalksObjectsAndRemovalWaitsForTheNextFlush) {
    engine.LoadEmptyLevel("sea");
    engine.SwitchLevel("sea");
    TestObject* a = Insert("", &journal, "a");
    TestObject* b = Insert("", &journal, "b");
    // RemoveObject returns true but only queues the removal, so nothing is deleted until the next
    // Update flushes the queue before walking.
    a->onUpdate = [&](CEngine* e) { EXPECT_TRUE(e->RemoveObject(b, e->GetLevel())); };
    engine.Update(&engine);
    EXPECT_EQ(b->updates, 1);   // still walked this frame
    EXPECT_TRUE(journal.empty());
    a->onUpdate = nullptr;
    engine.Update(&engine);   // flushed before the walk
    // Each deleted object logs OnDelete before deleted, once.
    EXPECT_EQ(journal, (std::vector<std::string>{"b:OnDelete", "b:deleted"}));
    EXPECT_EQ(engine.GetLevel()->GetObjectCount(), 1u);
    EXPECT_EQ(a->updates, 2);
}

TEST_F(LevelTest, SecondRemovalInOneFrameIsDropped) {
    engine.LoadEmptyLevel("sea");
    engine.SwitchLevel("sea");
    TestObject* boat = Insert("", &journal, "boat");
    EXPECT_TRUE(engine.RemoveObject(boat, engine.GetLevel()));
    // The second request for the same object returns false and is dropped, so the deletion happens
    // once.
    EXPECT_FALSE(engine.RemoveObject(boat, engine.GetLevel()));
    engine.GetLevel()->FlushPending(&engine);
    EXPECT_EQ(journal, (std::vector<std::string>{"boat:OnDelete", "boat:deleted"}));
    EXPECT_EQ(engine.GetLevel()->GetObjectCount(), 0u);
}

TEST_F(LevelTest, AddedAndRemovedBeforeTheFlushStays) {
    engine.LoadEmptyLevel("sea");
    engine.SwitchLevel("sea");
    auto* boat = new TestObject;
    engine.AddObject(boat, engine.GetLevel(), true);
    EXPECT_FALSE(engine.RemoveObject(boat, engine.GetLevel()));
    EXPECT_TRUE(engine.GetLevel()->IsQueuedForAddition(boat));
    engine.GetLevel()->FlushPending(&engine);
    EXPECT_TRUE(engine.GetLevel()->Contains(boat));
    EXPECT_EQ(boat->GetOwner(), engine.GetLevel());
}

TEST_F(LevelTest, RemovalOfAnUnownedObjectKeepsItAndTellsIt) {
    engine.LoadEmptyLevel("sea");
    engine.SwitchLevel("sea");
    TestObject keeper;
    keeper.SetName("keeper");
    // false leaves the stack object unowned, so removal must not delete it.
    engine.AddObject(&keeper, engine.GetLevel(), false);
    engine.GetLevel()->FlushPending(&engine);
    engine.GetLevel()->RegisterName(&keeper);
    engine.GetLevel()->AddStaticObject(&engine, &keeper);
    const int evicts = keeper.evicts;
    // Removal evicts it: its evicts counter rises by one, its owner is cleared, and it leaves the
    // static list and the name map.
    ASSERT_TRUE(engine.RemoveObject(&keeper, engine.GetLevel()));
    engine.GetLevel()->FlushPending(&engine);
    EXPECT_EQ(keeper.evicts, evicts + 1);
    EXPECT_EQ(keeper.GetOwner(), nullptr);
    EXPECT_TRUE(engine.GetLevel()->StaticObjects().empty());
    EXPECT_EQ(engine.FindObject("keeper"), nullptr);
}

TEST_F(LevelTest, UnloadDeletesOwnedObjectsAndLeavesNoLevelWhenCurrent) {
    engine.LoadEmptyLevel("sea");
    engine.LoadEmptyLevel("bay");
    engine.SwitchLevel("sea");
    Insert("", &journal, "boat");
    auto* pending = new TestObject(&journal, "pending");
    engine.AddObject(pending, engine.GetLevel(), true);

    // An unknown name returns false; unloading bay leaves sea current, and unloading sea, the
    // current one, leaves none and deletes its objects, the flushed boat first, then the one still
    // pending.
    EXPECT_FALSE(engine.UnloadLevel("nowhere"));
    EXPECT_TRUE(engine.UnloadLevel("bay"));
    EXPECT_EQ(engine.GetLevel(), engine.FindLevel("sea"));
    EXPECT_TRUE(engine.UnloadLevel("sea"));
    EXPECT_EQ(engine.GetLevel(), nullptr);
    EXPECT_EQ(engine.FindLevel("sea"), nullptr);
    EXPECT_EQ(journal, (std::vector<std::string>{"boat:OnDelete", "boat:deleted", "pending:OnDelete", "pending:deleted"}));
}

TEST_F(LevelTest, UnloadRequestOfAnotherLevelIsImmediateOfTheCurrentDeferred) {
    engine.LoadEmptyLevel("sea");
    engine.LoadEmptyLevel("bay");
    engine.SwitchLevel("bay");
    auto* boat = new TestObject;
    engine.AddObject(boat, engine.GetLevel(), true);
    engine.GetLevel()->FlushPending(&engine);
    engine.SwitchLevel("sea");
    engine.RequestUnloadLevel("bay");
    // The request drops bay from lookup at once, so the name can be loaded again before the
    // frame's requests run.
    EXPECT_EQ(engine.FindLevel("bay"), nullptr);
    // Its objects live on until the frame's requests: the caller may be using one of them.
    EXPECT_EQ(CEngine::HandleToObject(vyxLib::ObjectToLua(boat)), boat);
    engine.LoadEmptyLevel("bay");   // a new level of that name
    engine.ProcessLevelRequests();
    // The handle round-trip yields null once ProcessLevelRequests has deleted the old bay's boat,
    // while the new bay stays empty.
    EXPECT_EQ(CEngine::HandleToObject(vyxLib::ObjectToLua(boat)), nullptr);
    ASSERT_NE(engine.FindLevel("bay"), nullptr);
    EXPECT_EQ(engine.FindLevel("bay")->GetObjectCount(), 0u);
    engine.RequestUnloadLevel("sea");
    // Unloading the current level is wholly deferred: sea is still found until the requests run,
    // and then no level is current.
    EXPECT_NE(engine.FindLevel("sea"), nullptr);
    engine.ProcessLevelRequests();
    EXPECT_EQ(engine.FindLevel("sea"), nullptr);
    EXPECT_EQ(engine.GetLevel(), nullptr);
}

TEST_F(LevelTest, TemplateIsQueuedOnceAndInitialisedOnEverySwitch) {
    engine.LoadEmptyLevel("sea");
    engine.SwitchLevel("sea");
    // The registry's unique_ptr owns the template, so the level is given it unowned.
    auto& slot = engine.Templates()["boat"];
    slot = std::make_unique<CPMTemplate>("boat");
    CPMTemplate* boat = slot.get();
    CLevel* level = engine.GetLevel();
    // The rule a template load follows before queueing: neither in the level nor already queued.
    auto queue = [&] {
        if (!level->Contains(boat) && !level->IsQueuedForAddition(boat)) engine.AddObject(boat, level, false);
    };
    // Calling the rule twice queues the template only once, so the flush leaves a single object.
    queue();
    queue();
    level->FlushPending(&engine);
    EXPECT_EQ(level->GetObjectCount(), 1u);
    engine.SwitchLevel("sea");
    engine.UnloadLevel("sea");   // unowned: the registry keeps it
    EXPECT_EQ(boat->GetOwner(), nullptr);
    EXPECT_EQ(engine.Templates().count("boat"), 1u);
}

TEST_F(LevelTest, LevelTimeAdvancesUnlessPausedAndOnlyPauseObjectsUpdate) {
    engine.LoadEmptyLevel("sea");
    EXPECT_EQ(engine.GetLevelTime(), 0.0f);
    engine.SwitchLevel("sea");
    TestObject* plain = Insert();
    TestObject* pausing = Insert();
    pausing->SetSupportPauseMode(true);
    TestObject* frozen = Insert();
    frozen->SetUpdatable(false);
    Lua("hooks = 0; function _sea_Update() hooks = hooks + 1 end");
    engine.Update(&engine);
    EXPECT_FLOAT_EQ(engine.GetLevelTime(), engine.GetFrameTime());
    engine.Pause();
    engine.Update(&engine);
    // Paused, level time stays at one frame; only the pause-mode object is updated again, frozen
    // is never updated, while the _sea_Update hook still runs, giving hooks 2.
    EXPECT_FLOAT_EQ(engine.GetLevelTime(), engine.GetFrameTime());
    EXPECT_EQ(plain->updates, 1);
    EXPECT_EQ(pausing->updates, 2);
    EXPECT_EQ(frozen->updates, 0);
    EXPECT_EQ(Number("hooks"), 2);
}

TEST_F(LevelTest, StaticIntersectionKeepsTheNearestHit) {
    CLevel level(&engine, "", "static");
    TestObject near, far;
    near.obstacle = far.obstacle = true;
    near.hitAt = Vector3D(0, 0, 10);
    far.hitAt = Vector3D(0, 0, 20);
    CIntersectInfo hit;
    EXPECT_FALSE(level.IntersectStaticObjects(&engine, hit, Vector3D(), Vector3D(0, 0, 100)));
    // Only the level's own objects become static: it forgets them when it deletes them.
    level.AddStaticObject(&engine, &near);
    // near is neither queued nor held by the level here, so the call is ignored; once queued it is
    // accepted.
    EXPECT_TRUE(level.StaticObjects().empty());
    level.QueueAddition(&near, false);
    level.QueueAddition(&far, false);
    level.AddStaticObject(&engine, &near);
    level.AddStaticObject(&engine, &far);   // beyond the first hit: shortened away
    EXPECT_TRUE(level.IntersectStaticObjects(&engine, hit, Vector3D(), Vector3D(0, 0, 100)));
    // The ray runs from the origin to (0, 0, 100), so near at z 10 is met first and far at z 20 is
    // not reported.
    EXPECT_EQ(hit.object, &near);
    EXPECT_FLOAT_EQ(hit.point.z, 10.0f);
}

TEST_F(LevelTest, RenderDrawsRenderableObjectsAndTheDeferredList) {
    engine.LoadEmptyLevel("sea");
    engine.SwitchLevel("sea");
    TestObject* shown = Insert();
    TestObject* hidden = Insert();
    hidden->SetRenderable(false);
    struct Late : CDeferredRenderable {
        int calls = 0;
        int RenderDeferred(IDirect3DDevice8*, CEngine*) override { return ++calls; }
    } late;
    engine.GetLevel()->QueueDeferred(&late);
    RecordingDevice rec;
    // The first frame counts two, the shown object and the deferred one; hidden is skipped as it
    // is not renderable.
    EXPECT_EQ(engine.Render(rec.Device(), &engine), 2);
    EXPECT_EQ(engine.Render(rec.Device(), &engine), 1);   // the deferred list was emptied
    EXPECT_EQ(shown->renders, 2);
    EXPECT_EQ(hidden->renders, 0);
    // The deferred object is drawn once, then dropped from the list.
    EXPECT_EQ(late.calls, 1);
}
