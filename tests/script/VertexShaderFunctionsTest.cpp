// VertexShader and the shader-set functions called from Lua: deformers made and tuned on a model's
// template, a ".waf" set attached once and driven.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "ObjectScriptFixture.h"
#include "WafWriter.h"
#include "content/models/vyxFinDeformer.h"
#include "content/models/vyxSineWaveDeformer.h"
#include "content/models/vyxTwistDeformer.h"
#include "content/models/vyxWAF.h"
#include "content/models/vyxWAFState.h"
#include "content/models/vyxWingsDeformer.h"

namespace {

// The fixture writes a model "fish", inserts it from Lua as the global obj and keeps the template
// of that object. Deformers and WAF sets are checked on this template.
class VertexShaderFunctions : public scripttest::ObjectScriptFixture {
protected:
    void SetUp() override {
        ObjectScriptFixture::SetUp();
        WriteModel("fish");
        ASSERT_EQ(Run("obj = InsertObject('fish')"), 0);
        ASSERT_NE(Model("obj"), nullptr);
        tmpl = Model("obj")->GetTemplate();
    }
    // Returns the most recently added deformer, or null when the template has none.
    CDeformer* Last() { return tmpl->Deformers().empty() ? nullptr : tmpl->Deformers().back().get(); }
    template <class T>
    T* LastAs(int type) {
        // The type is checked before the static_cast, so a deformer of another kind gives null
        // instead of a wrongly typed pointer.
        CDeformer* d = Last();
        return d && d->GetType() == type ? static_cast<T*>(d) : nullptr;
    }
    // A set of a sine wave and a fin whose phase-3 rows are all `value`.
    void WriteSet(const std::string& file, float value) {
        // The table is flat, with six columns per row, so index 3 * 6 + c is row 3, the phase-3
        // row. Entries 0 and 4 get the same table, and the set's bytes are written to the test
        // directory under the given name.
        vyxWriters::CWafWriter waf;
        vyxWriters::CWafWriter::Table table{};
        for (int c = 0; c < 6; ++c) table[3 * 6 + c] = value;
        waf.AddEntry(0, table);
        waf.AddEntry(4, table);
        const auto bytes = waf.Build();
        dir.Write(file, std::string(bytes.begin(), bytes.end()));
    }

    CPMTemplate* tmpl = nullptr;
};

TEST_F(VertexShaderFunctions, EachKindCreatesItsDeformerIgnoringCase) {
    // For a sine wave the texts are amplitude, wavelength, axis and function name. The axis goes
    // through atoi, so '2.9' gives 2, and the kind name matches in any case.
    ASSERT_EQ(Run("VertexShader(obj, 'sinewave', '1.5', '20', '2.9', 'Swim')"), 0);
    auto* sine = LastAs<CSineWaveDeformer>(CDeformer::SINE_WAVE);
    ASSERT_NE(sine, nullptr);
    EXPECT_FLOAT_EQ(sine->amplitude, 1.5f);
    EXPECT_FLOAT_EQ(sine->wavelength, 20.0f);
    EXPECT_EQ(sine->axis, 2);   // atoi
    EXPECT_EQ(sine->GetFunction(), "Swim");

    ASSERT_EQ(Run("VertexShader(obj, 'FIN', '0.5', '3', '7.8', 'Beat')"), 0);
    auto* fin = LastAs<CFinDeformer>(CDeformer::FIN);
    ASSERT_NE(fin, nullptr);
    EXPECT_FLOAT_EQ(fin->threshold, 0.5f);
    EXPECT_FLOAT_EQ(fin->scale, 3.0f);
    EXPECT_FLOAT_EQ(fin->lift, 7.8f);   // a fraction of a lift is kept
    EXPECT_EQ(fin->GetFunction(), "Beat");

    ASSERT_EQ(Run("VertexShader(obj, 'Twist', '4', '-2', 'Turn')"), 0);
    auto* twist = LastAs<CTwistDeformer>(CDeformer::TWIST);
    ASSERT_NE(twist, nullptr);
    EXPECT_FLOAT_EQ(twist->xAmount, 4.0f);
    EXPECT_FLOAT_EQ(twist->yAmount, -2.0f);
    EXPECT_EQ(twist->GetFunction(), "Turn");

    // Wings: the function is the fourth text, the threshold the fifth.
    ASSERT_EQ(Run("VertexShader(obj, 'wings', '6', '8', 'Flap', '0.25')"), 0);
    auto* wings = LastAs<CWingsDeformer>(CDeformer::WINGS);
    ASSERT_NE(wings, nullptr);
    EXPECT_FLOAT_EQ(wings->amplitude, 6.0f);
    EXPECT_FLOAT_EQ(wings->wavelength, 8.0f);
    EXPECT_FLOAT_EQ(wings->threshold, 0.25f);
    EXPECT_EQ(wings->GetFunction(), "Flap");

    // Numbers in the texts are read the way atof and atoi read them.
    ASSERT_EQ(Run("VertexShader(obj, 'SineWave', 'x', '3abc', '99999999999999999999')"), 0);
    sine = LastAs<CSineWaveDeformer>(CDeformer::SINE_WAVE);
    ASSERT_NE(sine, nullptr);
    EXPECT_FLOAT_EQ(sine->amplitude, 0.0f);
    EXPECT_FLOAT_EQ(sine->wavelength, 3.0f);
    EXPECT_EQ(sine->axis, INT_MAX);   // held to the int range
    EXPECT_EQ(sine->GetFunction(), "");
    EXPECT_EQ(tmpl->Deformers().size(), 5u);
}

TEST_F(VertexShaderFunctions, ParamTunesTheDeformersOfThatKindName) {
    // This makes two wings, one sine wave and one fin, with no twist. Each 'param' row below sets
    // p on every deformer whose kind name matches, and the rows accumulate.
    ASSERT_EQ(Run("VertexShader(obj, 'Wings', '1', '1', '', '0')\nVertexShader(obj, 'SineWave', '1', '1', '0')\n"
                  "VertexShader(obj, 'Wings', '2', '2', '', '0')\nVertexShader(obj, 'Fin', '1', '1', '1')\n"),
              0);
    struct Row {
        const char* chunk;
        float wings, sine, fin;   // the p each kind has afterwards
    };
    // 'fin' matches nothing because the kind name is "fins", and 'twist' matches nothing because
    // no twist exists. Both rows therefore leave every p unchanged.
    const Row rows[] = {
        {"VertexShader(obj, 'param', 'WINGS', '3', '4')", 3, 0, 0},
        {"VertexShader(obj, 'Param', 'sinewave', '5', '6')", 3, 5, 0},
        {"VertexShader(obj, 'param', 'fins', '7', '8')", 3, 5, 7},
        {"VertexShader(obj, 'param', 'fin', '9', '9')", 3, 5, 7},   // the kind name is "fins"
        {"VertexShader(obj, 'param', 'twist', '9', '9')", 3, 5, 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.chunk);
        ASSERT_EQ(Run(row.chunk), 0);
        for (const auto& d : tmpl->Deformers()) {
            // Any type that is neither wings nor fin falls through to row.sine, because the only
            // other deformer present is the sine wave.
            const float expected =
                d->GetType() == CDeformer::WINGS ? row.wings : d->GetType() == CDeformer::FIN ? row.fin : row.sine;
            EXPECT_FLOAT_EQ(d->p, expected) << d->GetKindName();
        }
    }
    // The last wings row also set q to 4, and it did so on both wings deformers.
    for (const auto& d : tmpl->Deformers()) {
        if (d->GetType() == CDeformer::WINGS) {
            EXPECT_FLOAT_EQ(d->q, 4.0f);
        }
    }
}

TEST_F(VertexShaderFunctions, TimeOutOtherKindsAndBadHandles) {
    // The timeout text is truncated towards zero, so '-3.9' gives -3.
    ASSERT_EQ(Run("VertexShader(obj, 'timeout', '7')"), 0);
    EXPECT_EQ(tmpl->GetTimeOut(), 7);
    ASSERT_EQ(Run("VertexShader(obj, 'TIMEOUT', '-3.9')"), 0);
    EXPECT_EQ(tmpl->GetTimeOut(), -3);
    // An unknown kind, a missing kind, handle 0, and a handle made from the template instead of
    // from an object all add nothing and raise no error.
    ASSERT_EQ(Run("VertexShader(obj, 'bend', '1')\nVertexShader(obj)\nVertexShader(0, 'Twist', '1', '1')\n"
                  "VertexShader(" + std::to_string(vyxLib::ObjectToLua(tmpl)) + ", 'Twist', '1', '1')"),
              0);
    EXPECT_TRUE(tmpl->Deformers().empty());
}

// Loading a set adds one deformer per table entry, two here, and marks the template updatable. A
// second load is ignored, which the phase-3 value 10 of the first file shows.
TEST_F(VertexShaderFunctions, LoadWAFShadersAttachesOnceAndMakesTheTemplateUpdatable) {
    WriteSet("swim.waf", 10.0f);
    WriteSet("other.waf", 20.0f);
    ASSERT_FALSE(tmpl->IsUpdatable());
    ASSERT_EQ(Run("LoadWAFShaders(obj, 'swim.waf')"), 0);
    ASSERT_NE(tmpl->GetWAF(), nullptr);
    EXPECT_TRUE(tmpl->IsUpdatable());
    ASSERT_EQ(tmpl->Deformers().size(), 2u);
    ASSERT_EQ(Run("LoadWAFShaders(obj, 'other.waf')"), 0);
    EXPECT_EQ(tmpl->Deformers().size(), 2u);   // the first set stays
    EXPECT_FLOAT_EQ(tmpl->Deformers()[0]->GetWAFState()->table[3][0], 10.0f);
}

TEST_F(VertexShaderFunctions, WAFPhaseFactorAndPeriod) {
    // Nothing happens before a set exists.
    ASSERT_EQ(Run("SetWAFPhase(obj, 3)\nSetWAFFactor(obj, 0.5)"), 0);
    EXPECT_EQ(Results("GetWAFPeriod(obj)"), "0");

    WriteSet("swim.waf", 10.0f);
    // The phase 3.7 is stored as 3, and the factor goes to the WAF state of every deformer. When
    // SetWAFFactor is called without a number, the factor becomes 0.05.
    ASSERT_EQ(Run("LoadWAFShaders(obj, 'swim.waf')\nSetWAFPhase(obj, 3.7)\nSetWAFFactor(obj, 0.5)"), 0);
    CWAF* waf = tmpl->GetWAF();
    EXPECT_EQ(waf->GetPhase(), 3);
    for (const auto& d : tmpl->Deformers()) EXPECT_FLOAT_EQ(d->GetWAFState()->factor, 0.5f);
    ASSERT_EQ(Run("SetWAFFactor(obj)"), 0);
    EXPECT_FLOAT_EQ(tmpl->Deformers()[0]->GetWAFState()->factor, 0.05f);

    // The level's update advances the set through the updatable template.
    for (int i = 0; i < 5; ++i) engine->Update(engine.get());
    const float sine = CWAF::GetRunningValue(*tmpl->Deformers()[0]);
    const float fin = CWAF::GetRunningValue(*tmpl->Deformers()[1]);
    EXPECT_NE(sine, 0.0f);
    // The deformer index is truncated, so 1.9 reads deformer 1. An index of 2 or -1 lies outside
    // the two deformers and gives 0, while a bad object handle gives no result at all.
    EXPECT_NEAR(Number("GetWAFPeriod(obj, 0)"), sine, 1e-5);
    EXPECT_NEAR(Number("GetWAFPeriod(obj, 1.9)"), fin, 1e-5);
    EXPECT_EQ(Results("GetWAFPeriod(obj, 2)"), "0");
    EXPECT_EQ(Results("GetWAFPeriod(obj, -1)"), "0");
    EXPECT_EQ(Results("GetWAFPeriod(0)"), "");
    EXPECT_EQ(Results("GetWAFPeriod(12345, 0)"), "");
}

// The deformer's function runs while the deformer list is walked and the object's vertices are
// written: what would change either is refused, and the same calls work afterwards.
TEST_F(VertexShaderFunctions, ADeformersFunctionCannotChangeTheModelItDeforms) {
    // The function wave tries to add a deformer, tune one, load a set, swap the template and reset
    // the object while its own deformers run. Only the 'param' call takes effect, setting p to 3.
    // UpdateVertices still succeeds with the same vertex buffer and template, and both deforming
    // flags are cleared afterwards.
    WriteModel("raft");
    WriteSet("swim.waf", 1.0f);
    ASSERT_EQ(Run("function wave(o, a, w, p, x)\n"
                  "  VertexShader(o, 'Twist', 1, 1, '')\n"
                  "  VertexShader(o, 'param', 'SineWave', 3, 4)\n"
                  "  LoadWAFShaders(o, 'swim.waf')\n"
                  "  SetTemplate(o, 'raft')\n"
                  "  Reset(o)\n"
                  "  return a, w, p, x\n"
                  "end\n"
                  "VertexShader(obj, 'SineWave', 5, 50, 0, 'wave')"),
              0);
    CPMObject* fish = Model("obj");
    const float* vertices = fish->GetVertices();
    EXPECT_TRUE(tmpl->UpdateVertices(engine.get(), fish));
    EXPECT_EQ(tmpl->Deformers().size(), 1u);
    EXPECT_EQ(tmpl->GetWAF(), nullptr);
    EXPECT_EQ(fish->GetTemplate(), tmpl);
    EXPECT_EQ(fish->GetVertices(), vertices);
    EXPECT_FLOAT_EQ(Last()->p, 3.0f);   // "param" changes no list
    for (const char* function : {"VertexShader", "LoadWAFShaders", "SetTemplate", "Reset"})
        EXPECT_TRUE(Logged(std::string(function) + ": refused inside the model's own deformer function")) << function;
    EXPECT_FALSE(fish->IsDeforming());
    EXPECT_FALSE(tmpl->IsDeforming());

    ASSERT_EQ(Run("LoadWAFShaders(obj, 'swim.waf')\nSetTemplate(obj, 'raft')"), 0);
    EXPECT_NE(tmpl->GetWAF(), nullptr);
    EXPECT_NE(fish->GetTemplate(), tmpl);
}

}  // namespace
