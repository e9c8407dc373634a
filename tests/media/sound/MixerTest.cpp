/*
 * Tests CMixer over fake controls. Each master or CD line is set to a fraction of the value saved
 * at construction, clamped to the control's range and measured from its bottom. Bad volumes are
 * refused with a log line. The saved values are restored when the mixer is destroyed, when a crash
 * is reported, and on a fatal signal. The fixture captures log lines through the log sink and
 * builds a mixer with two master controls and one CD control. TearDown resets the mixer while the
 * sink still points at this fixture.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/vyxLog.h"
#include "media/sound/vyxMixer.h"
#include "platform/system/vyxCrashReporter.h"
#include "platform/system/vyxSystem.h"
#include "support/FakeMixer.h"
#include "support/TempDir.h"

using testsupport::FakeMixerSystem;
using testsupport::FakeMixerControl;

namespace {

class MixerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink captures this fixture, so it must be cleared before the fixture goes away.
        vyxLib::SetLogSink([this](const std::string& line) { log.push_back(line); });
    }
    void TearDown() override {
        mixer.reset();
        vyxLib::SetLogSink(nullptr);
    }
    void Make() {
        mixer = std::make_unique<CMixer>(std::make_unique<FakeMixerSystem>(
            std::vector<FakeMixerControl*>{&speakers, &headphones}, std::vector<FakeMixerControl*>{&cd}));
    }

    // The constructor's later arguments set the range bottom and top. Test results show the
    // default top is 65535.
    FakeMixerControl speakers{{30000, 60000}};   // the user's balance leans right
    FakeMixerControl headphones{{33}, 0, 63};
    FakeMixerControl cd{{20000, 20000}};
    std::vector<std::string> log;
    std::unique_ptr<CMixer> mixer;
};

TEST_F(MixerTest, MasterVolumeIsAFractionOfEachChannelsSavedValue) {
    Make();
    mixer->SetMasterVolume(0.5);
    EXPECT_EQ(speakers.values, (std::vector<long>{15000, 30000}));
    // 33 × 0.5 = 16.5, which becomes 16.
    EXPECT_EQ(headphones.values, (std::vector<long>{16}));   // cut toward zero
    EXPECT_EQ(cd.values, (std::vector<long>{20000, 20000}));
    // Never compounding: each call starts from the saved values, and 1 gives them back exactly.
    mixer->SetMasterVolume(0.5);
    EXPECT_EQ(speakers.values, (std::vector<long>{15000, 30000}));
    mixer->SetMasterVolume(1);
    EXPECT_EQ(speakers.values, (std::vector<long>{30000, 60000}));
    EXPECT_EQ(headphones.values, (std::vector<long>{33}));
}

TEST_F(MixerTest, AVolumeAboveTheSavedOneStopsAtTheTopOfTheRange) {
    Make();
    mixer->SetMasterVolume(2);
    // 60000 × 2 = 120000, which clamps to 65535. Headphones at 33 × 2 = 66 clamp to 63.
    EXPECT_EQ(speakers.values, (std::vector<long>{60000, 65535}));
    EXPECT_EQ(headphones.values, (std::vector<long>{63}));
    mixer->SetMasterVolume(1e300);
    EXPECT_EQ(speakers.values, (std::vector<long>{65535, 65535}));
}

TEST_F(MixerTest, ARangeNotStartingAtZeroIsScaledFromItsBottom) {
    FakeMixerControl db{{40}, -20, 80};
    CMixer m(std::make_unique<FakeMixerSystem>(std::vector<FakeMixerControl*>{&db}, std::vector<FakeMixerControl*>{}));
    m.SetMasterVolume(0.5);
    // The value is measured from the bottom of the range: -20 + (40 - -20) × 0.5 = 10. A volume of
    // 0 gives -20, not 0.
    EXPECT_EQ(db.values, (std::vector<long>{10}));
    m.SetMasterVolume(0);
    EXPECT_EQ(db.values, (std::vector<long>{-20}));
}

TEST_F(MixerTest, ANegativeOrNonNumberVolumeIsRefusedWithALogLine) {
    Make();
    mixer->SetMasterVolume(0.5);
    // Each refused call logs exactly one line and leaves the 0.5 setting in place.
    for (double v : {-0.5, std::nan("")}) {
        log.clear();
        mixer->SetMasterVolume(v);
        mixer->SetCDVolume(v);
        EXPECT_EQ(speakers.values, (std::vector<long>{15000, 30000}));
        EXPECT_EQ(cd.values, (std::vector<long>{20000, 20000}));
        ASSERT_EQ(log.size(), 2u);
        // rfind with a start position of 0 tests whether the line begins with the given prefix.
        EXPECT_EQ(log[0].rfind("SetMasterVolume: the volume", 0), 0u) << log[0];
        EXPECT_EQ(log[1].rfind("SetCDVolume: the volume", 0), 0u) << log[1];
    }
}

TEST_F(MixerTest, CDVolumeTouchesOnlyTheCDLines) {
    Make();
    mixer->SetCDVolume(0.25);
    // 20000 × 0.25 = 5000 on each CD channel.
    EXPECT_EQ(cd.values, (std::vector<long>{5000, 5000}));
    EXPECT_EQ(speakers.values, (std::vector<long>{30000, 60000}));
}

TEST_F(MixerTest, TheSavedValuesComeBackWhenTheMixerGoes) {
    Make();
    mixer->SetMasterVolume(0.1);
    mixer->SetCDVolume(0);
    mixer.reset();
    // The saved values return on destruction, even after a CD volume of 0.
    EXPECT_EQ(speakers.values, (std::vector<long>{30000, 60000}));
    EXPECT_EQ(headphones.values, (std::vector<long>{33}));
    EXPECT_EQ(cd.values, (std::vector<long>{20000, 20000}));
}

TEST_F(MixerTest, TheSavedValuesComeBackOnACrash) {
    testsupport::TempDir dir;   // the report is written there
    vyxPlatform::SetSystemLogHook([](const std::string&) {});
    Make();
    mixer->SetMasterVolume(0.2);
    // Reporting an exception must put the saved values back while the mixer is still alive.
    vyxPlatform::CCrashReporter::ReportException("test crash");
    EXPECT_EQ(speakers.values, (std::vector<long>{30000, 60000}));
    // This resets the reporter so that a second report runs.
    vyxPlatform::CCrashReporter::ResetForTests();
    // Gone mixers are not called.
    mixer.reset();
    // The counter is set to zero, so any set made after the mixer is gone would show up.
    speakers.sets = 0;
    vyxPlatform::CCrashReporter::ReportException("second crash");
    EXPECT_EQ(speakers.sets, 0);
    vyxPlatform::CCrashReporter::ResetForTests();
    vyxPlatform::SetSystemLogHook({});
}

// Records each value set in a file with plain writes, which a fatal-signal handler may make.
class RecordingControl : public FakeMixerControl {
public:
    RecordingControl(std::vector<long> values, const char* path)
        : FakeMixerControl(std::move(values)), m_fd(::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644)) {}
    // Each call records the channel and value as two longs before applying them. A short write
    // makes the call return false.
    bool SetVolume(int channel, long value) override {
        const long record[2] = {channel, value};
        if (::write(m_fd, record, sizeof record) != sizeof record) return false;
        return FakeMixerControl::SetVolume(channel, value);
    }

private:
    int m_fd;
};

TEST_F(MixerTest, AFatalSignalPutsTheSavedValuesBack) {
    testsupport::TempDir dir;
    GTEST_FLAG_SET(death_test_style, "fast");   // the child works in this test's folder
    // The child installs the crash reporter, halves the volume, then raises SIGSEGV. The parent
    // requires the child to die by SIGSEGV.
    EXPECT_EXIT(
        {
            vyxPlatform::CCrashReporter::Install(nullptr);
            RecordingControl control({30000, 60000}, "sets.bin");
            CMixer m(std::make_unique<FakeMixerSystem>(std::vector<FakeMixerControl*>{&control},
                                                       std::vector<FakeMixerControl*>{}));
            m.SetMasterVolume(0.5);
            std::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    const std::string bytes = dir.Read("sets.bin");
    // The file must hold four records of two longs each.
    ASSERT_EQ(bytes.size(), 4 * 2 * sizeof(long));
    std::vector<long> sets(8);
    std::memcpy(sets.data(), bytes.data(), bytes.size());
    // Halved, then put back by the signal handler.
    EXPECT_EQ(sets, (std::vector<long>{0, 15000, 1, 30000, 0, 30000, 1, 60000}));
}

TEST_F(MixerTest, WithoutACardItSaysSoOnceAndDoesNothing) {
    CMixer none(nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"Mixer: no sound card; the master and CD volumes are left as they are"}));
    none.SetMasterVolume(0.5);
    none.SetCDVolume(0.5);
    // Even without a card, the mixer registers itself as the volume control. Its calls add no
    // further log lines.
    EXPECT_EQ(vyxLib::GetVolumeControl(), &none);
    EXPECT_EQ(log.size(), 1u);
}

}  // namespace
