#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "PmWriter.h"
#include "content/models/vyxPMTemplate.h"
#include "content/textures/vyxMaterial.h"
#include "engine/vyxLevel.h"
#include "engine/vyxScene.h"
#include "files/vyxVirtualFile.h"
#include "script/host/vyxScriptHost.h"
#include "support/TempDir.h"

using testsupport::TempDir;

namespace {

class TemplateRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        CVirtualFile::ResetArchivesForTests();
        vyxWriters::CPmWriter pm;
        pm.AddVertex(0, 0, 0);
        pm.AddVertex(2, 0, 0);
        pm.AddVertex(0, 0, 4);
        pm.AddTriangle(0, 1, 2, 0, {});
        pm.AddMaterial("rock");
        pm.SetBox({0, 0, 0}, {2, 0, 4});
        const auto bytes = pm.Build();
        dir.Write("rock.pm", std::string(bytes.begin(), bytes.end()));
        engine.LoadEmptyLevel("sea");
        engine.LoadEmptyLevel("bay");
        sea = engine.FindLevel("sea");
        bay = engine.FindLevel("bay");
        Lua("loads = ''\nfunction template_OnLoad(name) loads = loads .. name .. ';' end");
    }
    void TearDown() override { CVirtualFile::ResetArchivesForTests(); }

    void Lua(const std::string& code) {
        engine.GetScriptHost()->RunBuffer(&engine, code.c_str(), code.size(), "test");
    }
    int Joined(CLevel* level, CPMTemplate* tmpl) {
        int n = 0;
        for (const auto& e : level->Objects()) n += e.object == tmpl && !e.owned;
        return n;
    }
    float Calls() {
        Lua("calls = 0; for i = 1, strlen(loads) do if strsub(loads, i, i) == ';' then calls = calls + 1 end end");
        return engine.GetScriptHost()->GetGlobalNumber("calls");
    }
    std::string Log() { return dir.Read("log.txt"); }

    TempDir dir;
    CEngine engine;
    CLevel* sea = nullptr;
    CLevel* bay = nullptr;
};

}  // namespace

TEST_F(TemplateRegistryTest, LoadsOnceAndJoinsEachLevelOnceUnowned) {
    CPMTemplate* rock = engine.LoadTemplate("rock", sea, 0, 1, true, true);
    ASSERT_NE(rock, nullptr);
    EXPECT_EQ(engine.Templates().at("rock").get(), rock);
    EXPECT_TRUE(rock->HasSeparateMaterialBatches());
    EXPECT_TRUE(rock->IsRecenter());
    EXPECT_FLOAT_EQ(rock->GetVertices()[0].x, -1.0f);   // recentred
    EXPECT_TRUE(sea->IsQueuedForAddition(rock));
    EXPECT_EQ(Calls(), 1);

    // The same level again before and after its pending list is applied: one entry, one call.
    EXPECT_EQ(engine.LoadTemplate("rock", sea, 0, 1, true, true), rock);
    sea->FlushPending(&engine);
    EXPECT_EQ(engine.LoadTemplate("rock", sea, 0, 1, false, false), rock);
    sea->FlushPending(&engine);
    EXPECT_EQ(Joined(sea, rock), 1);
    EXPECT_EQ(Calls(), 1);

    // Another level: the same template joins it and template_OnLoad hears of it.
    EXPECT_EQ(engine.LoadTemplate("rock", bay, 0, 1, true, true), rock);
    engine.InitialUpdate(&engine, bay);   // applies the pending list and initialises its objects
    EXPECT_EQ(Joined(bay, rock), 1);
    EXPECT_EQ(Calls(), 2);
    EXPECT_EQ(engine.GetScriptHost()->GetGlobalNumber("calls"), 2);
    Lua("same = (loads == 'rock;rock;') and 1 or 0");
    EXPECT_EQ(engine.GetScriptHost()->GetGlobalNumber("same"), 1);
    EXPECT_EQ(engine.Templates().size(), 1u);
    // The template registered its materials in the level it was loaded for, and the other level
    // got them when the template joined it.
    EXPECT_NE(sea->FindMaterial("Material[rock] - [0]"), nullptr);
    EXPECT_NE(bay->FindMaterial("Material[rock] - [0]"), nullptr);
}

TEST_F(TemplateRegistryTest, MissingFileIsLoggedAndGivesNull) {
    EXPECT_EQ(engine.LoadTemplate("wreck", sea, 0, 1, true, false), nullptr);
    EXPECT_NE(Log().find("Warning: Can't load template [wreck]\n"), std::string::npos) << Log();
    EXPECT_EQ(engine.Templates().count("wreck"), 0u);
    EXPECT_EQ(sea->GetObjectCount(), 0u);
    // template_OnLoad is called before the load, so it heard of the attempt.
    EXPECT_EQ(Calls(), 1);
    // A later attempt tries the file again.
    EXPECT_EQ(engine.LoadTemplate("wreck", sea, 0, 1, true, false), nullptr);
    EXPECT_EQ(Calls(), 2);
}

TEST_F(TemplateRegistryTest, DamagedFileIsRefusedWithBothLines) {
    std::string header(296, '\0');
    header[262] = 10;   // ten vertices, no data for them
    dir.Write("wreck.pm", header);
    EXPECT_EQ(engine.LoadTemplate("wreck", sea, 0, 1, true, false), nullptr);
    EXPECT_NE(Log().find("Err: Template file [wreck.pm] refused: positions cut short\n"), std::string::npos) << Log();
    EXPECT_NE(Log().find("Warning: Can't load template [wreck]\n"), std::string::npos);
    EXPECT_EQ(engine.Templates().count("wreck"), 0u);
}

TEST_F(TemplateRegistryTest, WithoutALevelNothingIsLoaded) {
    EXPECT_EQ(engine.LoadTemplate("rock", nullptr, 0, 1, true, false), nullptr);
    EXPECT_TRUE(engine.Templates().empty());
}
