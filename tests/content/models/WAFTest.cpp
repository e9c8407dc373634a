// A template's shader set at run time: the blend toward the selected phase and the copy of the
// current values into each kind of deformer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

#include "content/models/vyxFinDeformer.h"
#include "content/models/vyxPMTemplate.h"
#include "content/models/vyxSineWaveDeformer.h"
#include "content/models/vyxTwistDeformer.h"
#include "content/models/vyxWAF.h"
#include "content/models/vyxWingsDeformer.h"
#include "engine/vyxScene.h"
#include "support/TempDir.h"

namespace {

// Writes values from column 0 onward, and columns past the list keep what they held.
void SetRow(CWAFState& state, int row, std::initializer_list<float> values) {
    int column = 0;
    for (float v : values) state.table[row][column++] = v;
}

TEST(WAFState, BlendMovesFivePercentOfTheRemainingDistance) {
    CWAFState state;
    EXPECT_EQ(state.factor, 0.05f);
    SetRow(state, 3, {100, -100, 20, 0, 1, 2});
    // Blend always moves row 0 five percent of the way toward the target row. For 100: 0 becomes
    // 5, then 5 + 0.05 * 95 = 9.75. For 2: 0 becomes 0.1, then 0.1 + 0.05 * 1.9 = 0.195.
    state.factor = 1.0f;  // the step does not follow the factor
    state.Blend(3);
    EXPECT_FLOAT_EQ(state.table[0][0], 5.0f);
    EXPECT_FLOAT_EQ(state.table[0][1], -5.0f);
    EXPECT_FLOAT_EQ(state.table[0][2], 1.0f);
    state.Blend(3);
    EXPECT_FLOAT_EQ(state.table[0][0], 9.75f);
    EXPECT_FLOAT_EQ(state.table[0][5], 0.195f);
    EXPECT_EQ(state.table[3][0], 100.0f);  // the target stays
}

TEST(WAFState, PhasesOutsideTheTableDoNothing) {
    CWAFState state;
    // Row r holds r + 1 in column 0, so row 0 starts at 1 and row 7 at 8.
    for (int row = 0; row < CWAFState::kRows; ++row) SetRow(state, row, {float(row + 1)});
    // Phases outside the rows, negative or past the last, leave row 0 unchanged.
    for (int phase : {-1, 8, 1000, std::numeric_limits<int>::min()}) {
        state.Blend(phase);
        EXPECT_EQ(state.table[0][0], 1.0f) << phase;
    }
    state.Blend(0);  // toward itself
    EXPECT_EQ(state.table[0][0], 1.0f);
    // 1 + 0.05 * (8 - 1) = 1.35.
    state.Blend(7);
    EXPECT_FLOAT_EQ(state.table[0][0], 1.35f);
}

class WAFUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        engine = std::make_unique<CEngine>();
        dt = engine->GetFrameTime();
        // A positive frame time keeps the time-scaled expectations below from passing trivially at
        // zero.
        ASSERT_GT(dt, 0.0f);
    }

    // Adds a deformer through the set and fills its current row.
    template <typename T>
    T* Add(T* deformer, std::initializer_list<float> row0) {
        // Adding through the set gives the deformer its WAF state. Row 0 is then filled, because
        // that row is what Update copies into the deformer.
        waf.AddDeformer(&tmpl, deformer);
        SetRow(*deformer->GetWAFState(), 0, row0);
        return deformer;
    }

    testsupport::TempDir dir;
    std::unique_ptr<CEngine> engine;
    float dt = 0.0f;
    CPMTemplate tmpl{"fish"};
    CWAF waf;
};

TEST_F(WAFUpdate, StartsAtPhaseOneWithPeriodOne) {
    CWAF fresh;
    EXPECT_EQ(fresh.GetPhase(), 1);
    EXPECT_EQ(fresh.GetPeriod(), 1.0f);
}

// Of the two deformers, only the one added through the set gets a state. It is appended after the
// existing one, and its table starts zeroed.
TEST_F(WAFUpdate, AddDeformerGivesAStateAndAppends) {
    tmpl.AddDeformer(new CTwistDeformer(1, 2, ""));
    auto* d = Add(new CFinDeformer(0, 0, 0, ""), {});
    ASSERT_EQ(tmpl.Deformers().size(), 2u);
    EXPECT_EQ(tmpl.Deformers()[1].get(), d);
    EXPECT_EQ(tmpl.Deformers()[0]->GetWAFState(), nullptr);
    ASSERT_NE(d->GetWAFState(), nullptr);
    EXPECT_EQ(d->GetWAFState()->table[7][5], 0.0f);
}

TEST_F(WAFUpdate, SineWaveTakesTheCurrentRow) {
    // Phase 0 blends row 0 toward itself, so the values set below reach the deformer unchanged.
    waf.SetPhase(0);
    auto* d = Add(new CSineWaveDeformer(1, 1, 0, ""), {2, 10, 20, 1.0f, 5, 99});
    d->phase = 0.5f;
    waf.Update(engine.get(), &tmpl);
    // Column 0, scaled by the frame time, is added to the phase. Columns 1, 2 and 4 are copied to
    // amplitude, wavelength and offset, and column 3 selects the axis.
    EXPECT_FLOAT_EQ(d->phase, 0.5f + dt * 2);
    EXPECT_EQ(d->amplitude, 10.0f);
    EXPECT_EQ(d->wavelength, 20.0f);
    EXPECT_EQ(d->axis, 1);
    EXPECT_EQ(d->offset, 5.0f);
    waf.Update(engine.get(), &tmpl);
    EXPECT_FLOAT_EQ(d->phase, 0.5f + 2 * dt * 2);  // the phase runs on
}

TEST_F(WAFUpdate, SineWaveAxisThresholds) {
    waf.SetPhase(0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float r3;
        int axis;
    } cases[] = {{-3, 0}, {0.49f, 0}, {0.5f, 1}, {1.49f, 1}, {1.5f, 2}, {2.49f, 2}, {2.5f, 7}, {40, 7}, {nan, 7}};
    for (const auto& c : cases) {
        // Emptied each round so only the newly added deformer is updated and checked.
        tmpl.Deformers().clear();
        auto* d = Add(new CSineWaveDeformer(1, 1, 7, ""), {0, 1, 1, c.r3});
        waf.Update(engine.get(), &tmpl);
        EXPECT_EQ(d->axis, c.axis) << c.r3;
    }
}

TEST_F(WAFUpdate, TwistTakesItsAmounts) {
    waf.SetPhase(0);
    auto* d = Add(new CTwistDeformer(0, 0, ""), {3, -4, 5, 6, 7, 8});
    waf.Update(engine.get(), &tmpl);
    // A twist takes only columns 0 and 1.
    EXPECT_EQ(d->xAmount, 3.0f);
    EXPECT_EQ(d->yAmount, -4.0f);
}

TEST_F(WAFUpdate, WingsTakeTheCurrentRow) {
    waf.SetPhase(0);
    auto* d = Add(new CWingsDeformer(0, 0, 0, ""), {4, 2, 30, 6});
    waf.Update(engine.get(), &tmpl);
    // Column 0 times the frame time advances the phase, and columns 1 to 3 become amplitude,
    // wavelength and threshold.
    EXPECT_FLOAT_EQ(d->phase, dt * 4);
    EXPECT_EQ(d->amplitude, 2.0f);
    EXPECT_EQ(d->wavelength, 30.0f);
    EXPECT_EQ(d->threshold, 6.0f);
}

TEST_F(WAFUpdate, FinBeatsWithItsAccumulator) {
    waf.SetPhase(0);
    auto* d = Add(new CFinDeformer(0, 0, 0, ""), {2, 3, 4, 6});
    for (int frame = 1; frame <= 2; ++frame) {
        waf.Update(engine.get(), &tmpl);
        // The accumulator grows by column 0 times the frame time each frame. Lift is -|sin(5 *
        // acc)| times column 3, and scale is 0.3|cos(5 * acc)| + 0.7, times column 2.
        const float acc = frame * dt * 2;
        EXPECT_FLOAT_EQ(d->accumulator, acc);
        EXPECT_EQ(d->threshold, 3.0f);
        // a fractional lift survives: the beat is not rounded to whole units
        EXPECT_NEAR(d->lift, -std::fabs(std::sin(5 * acc)) * 6, 1e-5f);
        EXPECT_NEAR(d->scale, (0.3f * std::fabs(std::cos(5 * acc)) + 0.7f) * 4, 1e-5f);
        EXPECT_NE(d->lift, std::trunc(d->lift));
    }
}

TEST_F(WAFUpdate, BlendsTowardThePhaseBeforeCopying) {
    auto* d = Add(new CTwistDeformer(0, 0, ""), {0, 10});
    // Row 2 differs from row 0 only in x, so blending toward phase 2 moves x (5, then 9.75) and
    // leaves y at 10.
    SetRow(*d->GetWAFState(), 2, {100, 10});
    waf.SetPhase(2);
    waf.Update(engine.get(), &tmpl);
    EXPECT_FLOAT_EQ(d->xAmount, 5.0f);
    waf.Update(engine.get(), &tmpl);
    EXPECT_FLOAT_EQ(d->xAmount, 9.75f);
    EXPECT_FLOAT_EQ(d->yAmount, 10.0f);

    // Phase 9 is past the rows, so there is no blend. The copy still restores xAmount from row 0.
    waf.SetPhase(9);  // stops the blend; the current values are still copied
    d->xAmount = -1;
    waf.Update(engine.get(), &tmpl);
    EXPECT_FLOAT_EQ(d->xAmount, 9.75f);
}

TEST_F(WAFUpdate, DeformersWithoutAStateAreLeftAlone) {
    auto* own = new CWingsDeformer(1, 2, 3, "");
    // Added straight to the template, it has no state, and Update leaves its constructor values
    // alone.
    tmpl.AddDeformer(own);
    waf.SetPhase(0);
    waf.Update(engine.get(), &tmpl);
    EXPECT_EQ(own->amplitude, 1.0f);
    EXPECT_EQ(own->phase, 0.0f);
}

TEST_F(WAFUpdate, SetFactorReachesEveryState) {
    auto* own = new CTwistDeformer(0, 0, "");
    tmpl.AddDeformer(own);
    auto* a = Add(new CFinDeformer(0, 0, 0, ""), {});
    auto* b = Add(new CSineWaveDeformer(1, 1, 0, ""), {});
    // The new factor reaches only deformers that carry a state.
    waf.SetFactor(&tmpl, 0.5f);
    EXPECT_EQ(a->GetWAFState()->factor, 0.5f);
    EXPECT_EQ(b->GetWAFState()->factor, 0.5f);
    EXPECT_EQ(own->GetWAFState(), nullptr);
}

TEST_F(WAFUpdate, RunningValueIsThePhaseOrTheAccumulator) {
    CSineWaveDeformer sine(1, 1, 0, "");
    sine.phase = 1.5f;
    CWingsDeformer wings(1, 1, 0, "");
    wings.phase = 2.5f;
    CFinDeformer fin(0, 0, 0, "");
    fin.accumulator = 3.5f;
    EXPECT_EQ(CWAF::GetRunningValue(sine), 1.5f);
    EXPECT_EQ(CWAF::GetRunningValue(wings), 2.5f);
    EXPECT_EQ(CWAF::GetRunningValue(fin), 3.5f);
    // The running value is the phase for sine and wings, the accumulator for fin, and 0 for a
    // twist.
    EXPECT_EQ(CWAF::GetRunningValue(CTwistDeformer(4, 5, "")), 0.0f);
}

TEST_F(WAFUpdate, TheTemplateUpdateDrivesTheSet) {
    CWAF* set = tmpl.MakeWAF();
    set->SetPhase(0);
    auto* d = new CWingsDeformer(0, 0, 0, "");
    set->AddDeformer(&tmpl, d);
    SetRow(*d->GetWAFState(), 0, {1, 2});
    // The template's own Update runs the set it made. With phase 0, row 0 gives phase 1 * dt and
    // amplitude 2.
    tmpl.Update(engine.get());
    EXPECT_FLOAT_EQ(d->phase, dt);
    EXPECT_EQ(d->amplitude, 2.0f);
}

}  // namespace
