/*
 * Plays written test videos through a filter graph. A capture renderer stands in for the screen
 * and a recording sink stands in for the sound device. The fixture turns on a manual clock, so
 * playback time moves only through AdvanceVideoClock, and tests call SettleVideo after a run or
 * seek before they check anything. Open builds the graph as source, renderer and connection, and
 * Close releases every held interface. Tests read the frame shown from a black mark row, the
 * timing from sample start stamps and the end from graph events. Unplayable files run as parameter
 * cases, each with an expected error code and log reason.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/system/vyxSystem.h"
#include "platform/video/vyxDShow.h"
#include "platform/video/vyxVfw.h"
#include "platform/video/vyxVideoSoundSink.h"
#include "platform/video/vyxVideoTestHooks.h"
#include "support/TempDir.h"
#include "support/VideoFiles.h"

using testsupport::SVideoSpec;
using testsupport::TempDir;

namespace {

// A renderer that keeps what it is given: the types it was asked about and a copy of every sample.
class CaptureRenderer final : public CBaseVideoRenderer {
public:
    // Registers under its own test subtype; CheckMediaType passes only the subtype given here,
    // which lets a test pick the connection format.
    explicit CaptureRenderer(const GUID& accepted)
        : CBaseVideoRenderer(MakeMediaGuid(MediaFourCC('T', 'E', 'S', 'T')), "capture", nullptr, nullptr),
          m_accepted(accepted) {}

    // Records every subtype offered, in order, so a test can see the source's order of preference.
    HRESULT CheckMediaType(const CMediaType* type) override {
        offered.push_back(type->subtype);
        return type->subtype == m_accepted ? S_OK : E_FAIL;
    }
    // Keeps a copy of the agreed type for the format checks.
    HRESULT SetMediaType(const CMediaType* type) override {
        connected = *type;
        return S_OK;
    }
    // Keeps only the latest sample's bytes but every start time, in 100 ns units: frames 0.1 s
    // apart start at 0, 1000000, 2000000 and so on.
    HRESULT DoRenderSample(IMediaSample* sample) override {
        BYTE* bytes = nullptr;
        sample->GetPointer(&bytes);
        REFERENCE_TIME start = 0, end = 0;
        sample->GetTime(&start, &end);
        // The lock guards against the test reading Last or Starts while a sample is stored.
        std::lock_guard<std::mutex> guard(m_mutex);
        m_last.assign(bytes, bytes + sample->GetActualDataLength());
        m_starts.push_back(start);
        return S_OK;
    }

    // Returns a copy made under the lock, so the test holds a stable snapshot while playback may
    // go on writing.
    std::vector<BYTE> Last() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_last;
    }
    std::vector<REFERENCE_TIME> Starts() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_starts;
    }

    std::vector<GUID> offered;
    CMediaType connected;

private:
    GUID m_accepted;
    std::mutex m_mutex;
    std::vector<BYTE> m_last;
    std::vector<REFERENCE_TIME> m_starts;
};

// A sound sink that writes down every call.
class RecordingSink final : public vyxPlatform::IVideoSoundSink {
public:
    // The channel count is kept because Queue needs it to turn frames into values.
    bool Open(int rate, int channels) override {
        std::lock_guard<std::mutex> guard(mutex);
        m_channels = static_cast<std::size_t>(channels);
        calls.push_back("open " + std::to_string(rate) + " " + std::to_string(channels));
        return true;
    }
    // frames counts sample frames, so 10 stereo frames append 20 values.
    void Queue(const std::int16_t* samples, std::size_t frames) override {
        std::lock_guard<std::mutex> guard(mutex);
        queued.insert(queued.end(), samples, samples + frames * m_channels);
    }
    void SetPaused(bool paused) override {
        std::lock_guard<std::mutex> guard(mutex);
        calls.push_back(paused ? "pause" : "play");
    }
    // Dropping the queue on flush means Queued shows only what was sent after the last flush.
    void Flush() override {
        std::lock_guard<std::mutex> guard(mutex);
        calls.push_back("flush");
        queued.clear();
    }
    void Close() override {
        std::lock_guard<std::mutex> guard(mutex);
        calls.push_back("close");
    }
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> guard(mutex);
        return calls;
    }
    std::vector<std::int16_t> Queued() {
        std::lock_guard<std::mutex> guard(mutex);
        return queued;
    }

private:
    std::mutex mutex;
    // Zero until Open, so a Queue before Open appends nothing.
    std::size_t m_channels = 0;
    std::vector<std::string> calls;
    std::vector<std::int16_t> queued;
};

bool Contains(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// The graph of a file with a capture renderer on its pictures, driven by the manual clock.
class FilterGraph : public ::testing::Test {
protected:
    // The manual clock is switched on before a test builds its graph, so no picture is due until
    // the test advances time.
    void SetUp() override {
        vyxPlatform::UseManualVideoClock(true);
        vyxPlatform::SetSystemLogHook([this](const std::string& line) { log += line + "\n"; });
    }
    // The graph is released first, so it still has its sink and log hook while it shuts down.
    void TearDown() override {
        Close();
        vyxPlatform::SetVideoSoundSink(nullptr);
        vyxPlatform::SetSystemLogHook(nullptr);
        vyxPlatform::UseManualVideoClock(false);
    }

    // Builds the graph (source, renderer, connection); the sound too with `sound`.
    HRESULT Open(const std::string& file, const GUID& accepted = MEDIASUBTYPE_RGB24, bool sound = false) {
        // When a step fails, the interfaces already obtained stay in the members for Close to
        // release.
        HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                      reinterpret_cast<void**>(&graph));
        if (FAILED(hr)) return hr;
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        graph->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&position));
        graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
        // The fixture keeps this pointer so tests can read what the renderer saw.
        renderer = new CaptureRenderer(accepted);
        graph->AddFilter(renderer, "capture");
        // On failure source stays null, which the refused-file cases check.
        hr = graph->AddSourceFilter(file.c_str(), "SOURCE", &source);
        if (FAILED(hr)) return hr;
        IPin* in = nullptr;
        IPin* out = nullptr;
        renderer->FindPin("In", &in);
        source->FindPin("Output", &out);
        // Connect runs the type negotiation: the source offers its subtypes and the renderer's
        // CheckMediaType picks one.
        hr = graph->Connect(out, in);
        in->Release();
        out->Release();
        // The audio pin is rendered only on request, and its result replaces the picture
        // connection's: a sound failure becomes Open's return although the pictures are connected.
        if (SUCCEEDED(hr) && sound) {
            IPin* audio = nullptr;
            hr = source->FindPin("Audio", &audio);
            if (SUCCEEDED(hr)) {
                hr = graph->Render(audio);
                audio->Release();
            }
        }
        return hr;
    }
    void Close() {
        // Each pointer is released and nulled, so Close can run again; TearDown does this after a
        // test's own Close.
        for (IUnknown** held : {reinterpret_cast<IUnknown**>(&control), reinterpret_cast<IUnknown**>(&position),
                                reinterpret_cast<IUnknown**>(&events), reinterpret_cast<IUnknown**>(&source),
                                reinterpret_cast<IUnknown**>(&graph), reinterpret_cast<IUnknown**>(&renderer)}) {
            if (*held) (*held)->Release();
            *held = nullptr;
        }
    }
    // Plays a written video from its start: the first picture is drawn.
    void Play(const SVideoSpec& spec, bool sound = false) {
        // After SettleVideo, frame 0 has been drawn at time 0.
        ASSERT_TRUE(testsupport::WriteTestVideo("clip.avi", spec));
        ASSERT_EQ(Open("clip.avi", MEDIASUBTYPE_RGB24, sound), S_OK);
        ASSERT_EQ(control->Run(), S_OK);
        ASSERT_TRUE(vyxPlatform::SettleVideo());
    }
    long Drawn() const { return renderer->FramesDrawn(); }
    // The next event's code; 0 when none is waiting.
    long NextEvent() {
        long code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        // A zero timeout makes the call return at once when no event is waiting.
        if (events->GetEvent(&code, &p1, &p2, 0) != S_OK) return 0;
        // Every event taken has its parameters freed, as the event interface requires.
        events->FreeEventParams(code, p1, p2);
        return code;
    }
    REFTIME Position() {
        // Stays -1 if the query fails.
        REFTIME time = -1;
        position->get_CurrentPosition(&time);
        return time;
    }
    // The frame number a 24-bit picture shows: the row of its black mark.
    int MarkRow(const SVideoSpec& spec, const std::vector<BYTE>& dib) {
        // 24-bit rows are padded to four bytes: width 62 gives 186 bytes, which rounds up to 188.
        const int stride = (spec.width * 3 + 3) & ~3;
        for (int y = 0; y < spec.height; ++y) {
            // Rows are stored bottom-up, so picture row y sits at stored row height-1-y; the first
            // near-black row from the top gives the frame number, and there is -1 if none is
            // found.
            const BYTE* p = &dib[static_cast<std::size_t>(spec.height - 1 - y) * stride];
            if (p[0] < 40 && p[1] < 40 && p[2] < 40) return y;
        }
        return -1;
    }

    TempDir dir;
    std::string log;
    RecordingSink sink;   // outlives the graph
    IGraphBuilder* graph = nullptr;
    IMediaControl* control = nullptr;
    IMediaPosition* position = nullptr;
    IMediaEvent* events = nullptr;
    CaptureRenderer* renderer = nullptr;
    IBaseFilter* source = nullptr;
};

// The source offers RGB32 before RGB24, and the renderer takes only RGB24, so the connection falls
// back to the second offer.
TEST_F(FilterGraph, OffersThirtyTwoBitPicturesFirstAndConnectsWithTheTypeTheRendererTakes) {
    const SVideoSpec spec;
    ASSERT_TRUE(testsupport::WriteTestVideo("clip.avi", spec));
    ASSERT_EQ(Open("clip.avi"), S_OK);
    ASSERT_EQ(renderer->offered.size(), 2u);
    EXPECT_EQ(renderer->offered[0], MEDIASUBTYPE_RGB32);
    EXPECT_EQ(renderer->offered[1], MEDIASUBTYPE_RGB24);
    ASSERT_EQ(renderer->connected.subtype, MEDIASUBTYPE_RGB24);
    // The length is checked first because the copy below reads a full header's worth of bytes.
    ASSERT_GE(renderer->connected.FormatLength(), sizeof(VIDEOINFOHEADER));
    VIDEOINFOHEADER info;
    std::memcpy(&info, renderer->connected.Format(), sizeof info);
    EXPECT_EQ(info.bmiHeader.biWidth, spec.width);
    EXPECT_EQ(info.bmiHeader.biHeight, spec.height);   // positive: rows bottom-up
    EXPECT_EQ(info.bmiHeader.biBitCount, 24);
}

TEST_F(FilterGraph, PicturesArriveBottomUpInTheAgreedFormat) {
    struct Case {
        GUID subtype;
        int bytes;
    };
    // Each pass closes the previous graph first; on the first pass Close finds only null members.
    for (const Case c : {Case{MEDIASUBTYPE_RGB24, 3}, Case{MEDIASUBTYPE_RGB32, 4}}) {
        SCOPED_TRACE(c.bytes * 8);
        Close();
        SVideoSpec spec;   // 62 x 3 bytes pad to 188
        spec.width = 62;
        spec.height = 20;
        ASSERT_TRUE(testsupport::WriteTestVideo("clip.avi", spec));
        ASSERT_EQ(Open("clip.avi", c.subtype), S_OK);
        ASSERT_EQ(control->Run(), S_OK);
        ASSERT_TRUE(vyxPlatform::SettleVideo());
        const std::vector<BYTE> dib = renderer->Last();
        // RGB32 rows are already multiples of four (62 × 4 = 248), while RGB24 pads 186 to 188.
        const int stride = (spec.width * c.bytes + 3) & ~3;
        ASSERT_EQ(dib.size(), static_cast<std::size_t>(stride * spec.height));
        const struct {
            int x, y;
        } points[] = {{40, 2}, {50, 3}, {5, 15}, {55, 17}};
        for (const auto& p : points) {
            const std::uint32_t want = testsupport::TestVideoColour(spec, 0, p.x, p.y);
            // The bytes are stored as blue, green, red, so they are put together as 0xRRGGBB to
            // compare with frame 0's colour.
            const BYTE* at = &dib[static_cast<std::size_t>(spec.height - 1 - p.y) * stride + p.x * c.bytes];
            EXPECT_EQ((at[2] << 16) | (at[1] << 8) | at[0], static_cast<int>(want)) << p.x << "," << p.y;
        }
    }
}

// Frames are 0.1 s apart: after 0.05 s frame 1 is not due yet, at 0.1 s it is drawn, and at 0.3 s
// frame 3 is showing.
TEST_F(FilterGraph, EachPictureIsDrawnWhenItsTimeComes) {
    const SVideoSpec spec;
    Play(spec);
    EXPECT_EQ(Drawn(), 1);
    EXPECT_EQ(MarkRow(spec, renderer->Last()), 0);
    ASSERT_TRUE(vyxPlatform::AdvanceVideoClock(0.05));
    EXPECT_EQ(Drawn(), 1);
    ASSERT_TRUE(vyxPlatform::AdvanceVideoClock(0.05));
    EXPECT_EQ(Drawn(), 2);
    ASSERT_TRUE(vyxPlatform::AdvanceVideoClock(0.2));
    EXPECT_EQ(Drawn(), 4);
    EXPECT_EQ(MarkRow(spec, renderer->Last()), 3);
    EXPECT_EQ(renderer->Starts(), (std::vector<REFERENCE_TIME>{0, 1000000, 2000000, 3000000}));
    EXPECT_DOUBLE_EQ(Position(), 0.3);
}

TEST_F(FilterGraph, APausedGraphHoldsItsPositionAndGoesOnWhenRunAgain) {
    const SVideoSpec spec;
    Play(spec);
    ASSERT_TRUE(vyxPlatform::AdvanceVideoClock(0.1));
    ASSERT_EQ(control->Pause(), S_OK);
    EXPECT_EQ(NextEvent(), EC_PAUSED);
    ASSERT_TRUE(vyxPlatform::AdvanceVideoClock(1.0));
    EXPECT_EQ(Drawn(), 2);
    EXPECT_DOUBLE_EQ(Position(), 0.1);
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_TRUE(vyxPlatform::AdvanceVideoClock(0.1));
    EXPECT_EQ(Drawn(), 3);
    EXPECT_DOUBLE_EQ(Position(), 0.2);
}

// Three frames last 0.3 s, so at 0.25 s the last one is still on screen and the end event only
// comes at 0.3 s.
TEST_F(FilterGraph, TheEndIsPostedOnceAndWindingBackPlaysAgainFromTheStart) {
    SVideoSpec spec;
    spec.frames = 3;
    Play(spec);
    ASSERT_TRUE(vyxPlatform::AdvanceVideoClock(0.25));
    EXPECT_EQ(NextEvent(), 0);   // the last picture is still showing
    ASSERT_TRUE(vyxPlatform::AdvanceVideoClock(0.05));
    EXPECT_EQ(NextEvent(), EC_COMPLETE);
    // Reading again finds no second end event.
    EXPECT_EQ(NextEvent(), 0);
    ASSERT_TRUE(vyxPlatform::AdvanceVideoClock(1.0));
    EXPECT_DOUBLE_EQ(Position(), 0.3);   // held at the length
    EXPECT_EQ(Drawn(), 3);

    // Seeking to 0 after the end redraws frame 0 at once, and playing the full length again posts
    // the end anew.
    ASSERT_EQ(position->put_CurrentPosition(0), S_OK);
    ASSERT_TRUE(vyxPlatform::SettleVideo());
    EXPECT_EQ(Drawn(), 4);
    EXPECT_EQ(MarkRow(spec, renderer->Last()), 0);
    ASSERT_TRUE(vyxPlatform::AdvanceVideoClock(0.3));
    EXPECT_EQ(NextEvent(), EC_COMPLETE);
}

// 0.45 falls inside frame 4 (0.4 to 0.5 s), which is shown; 0.05 s later frame 5 is due, and 8
// frames give a length of 0.8 s.
TEST_F(FilterGraph, ASeekGoesOnWithThePictureShownAtThatTime) {
    SVideoSpec spec;
    spec.frames = 8;
    Play(spec);
    ASSERT_EQ(position->put_CurrentPosition(0.45), S_OK);
    ASSERT_TRUE(vyxPlatform::SettleVideo());
    EXPECT_EQ(MarkRow(spec, renderer->Last()), 4) << ::testing::PrintToString(renderer->Starts()) << log;
    ASSERT_TRUE(vyxPlatform::AdvanceVideoClock(0.05));
    EXPECT_EQ(MarkRow(spec, renderer->Last()), 5);
    REFTIME length = 0;
    position->get_Duration(&length);
    EXPECT_DOUBLE_EQ(length, 0.8);
}

// Stop keeps the position: after 0.2 s, running again shows frame 2, not frame 0.
TEST_F(FilterGraph, StoppingAndRunningAgainGoesOnFromWhereItStopped) {
    SVideoSpec spec;
    spec.frames = 8;
    Play(spec);
    ASSERT_TRUE(vyxPlatform::AdvanceVideoClock(0.2));
    ASSERT_EQ(control->Stop(), S_OK);
    FILTER_STATE state = State_Running;
    control->GetState(0, &state);
    EXPECT_EQ(state, State_Stopped);
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_TRUE(vyxPlatform::SettleVideo());
    EXPECT_EQ(MarkRow(spec, renderer->Last()), 2);
}

// Ten frames make one second, which at 8000 Hz stereo is 16000 values; both channels carry the
// same sample, as the paired checks show.
TEST_F(FilterGraph, TheSoundGoesToTheSinkAheadOfItsTime) {
    vyxPlatform::SetVideoSoundSink(&sink);
    SVideoSpec spec;
    spec.frames = 10;
    spec.toneHz = 440;
    spec.samplesPerSecond = 8000;
    spec.channels = 2;
    Play(spec, true);
    EXPECT_EQ(sink.Calls().front(), "open 8000 2");
    EXPECT_TRUE(Contains(sink.Calls(), "play"));
    ASSERT_TRUE(vyxPlatform::AdvanceVideoClock(1.0));
    EXPECT_EQ(NextEvent(), EC_COMPLETE);   // both streams played to the end
    const std::vector<std::int16_t> queued = sink.Queued();
    ASSERT_EQ(queued.size(), 8000u * 2);
    for (std::int64_t i : {0, 1, 123, 4567, 7999}) {
        EXPECT_EQ(queued[static_cast<std::size_t>(i * 2)], testsupport::TestVideoSample(spec, i)) << i;
        EXPECT_EQ(queued[static_cast<std::size_t>(i * 2 + 1)], testsupport::TestVideoSample(spec, i)) << i;
    }

    // The pause reaches the sink as its latest call.
    control->Pause();
    EXPECT_EQ(sink.Calls().back(), "pause");
    position->put_CurrentPosition(0);
    control->Run();
    ASSERT_TRUE(vyxPlatform::SettleVideo());
    EXPECT_TRUE(Contains(sink.Calls(), "flush"));
    // Only what is due within the lead has been handed over again, not the whole track.
    EXPECT_LE(sink.Queued().size(), 2u * 8000 * 3 / 10);
    // The flush emptied the sink, so the first value queued after the seek is sample 0.
    EXPECT_EQ(sink.Queued().front(), testsupport::TestVideoSample(spec, 0));

    // Releasing the graph closes the sink; the sink belongs to the fixture, so it can still be
    // read afterwards.
    Close();
    EXPECT_EQ(sink.Calls().back(), "close");
}

// With no sink set, the audio pin cannot be rendered. Open returns that error while the pictures
// stay connected, and the end still comes after the three frames.
TEST_F(FilterGraph, WithoutASinkTheSoundIsNotRenderedAndThePicturesPlayAlone) {
    SVideoSpec spec;
    spec.frames = 3;
    spec.toneHz = 440;
    ASSERT_TRUE(testsupport::WriteTestVideo("clip.avi", spec));
    EXPECT_EQ(Open("clip.avi", MEDIASUBTYPE_RGB24, true), VFW_E_CANNOT_RENDER);
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_TRUE(vyxPlatform::AdvanceVideoClock(0.3));
    EXPECT_EQ(Drawn(), 3);
    EXPECT_EQ(NextEvent(), EC_COMPLETE);
}

// Only half the file's bytes are kept: more than two but fewer than ten frames play, and the end
// is still posted.
TEST_F(FilterGraph, AFileCutShortPlaysWhatItHoldsAndEnds) {
    SVideoSpec spec;
    spec.frames = 10;
    ASSERT_TRUE(testsupport::WriteTestVideo("whole.avi", spec));
    const std::string whole = dir.Read("whole.avi");
    dir.Write("clip.avi", whole.substr(0, whole.size() / 2));
    ASSERT_EQ(Open("clip.avi"), S_OK);
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_TRUE(vyxPlatform::AdvanceVideoClock(2.0));
    EXPECT_GT(Drawn(), 2);
    EXPECT_LT(Drawn(), 10);
    EXPECT_EQ(NextEvent(), EC_COMPLETE);
}

struct RefusedCase {
    // Used as the case's name in the test list.
    const char* name;
    std::string content;      // the file's bytes; empty: no file at all
    HRESULT result;
    // Text that must appear in the log after the common prefix.
    const char* why;
};

// Declared here so the parameterised test can use it; it is defined further down.
std::string AudioOnlyAvi();

// Reuses the graph fixture, so every case gets the log hook and the clean-up.
class RefusedFiles : public FilterGraph, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedFiles, AreRefusedWithALogLine) {
    const RefusedCase& c = GetParam();
    // The marker "audio only" is replaced by a real sound-only file built at run time.
    std::string content = c.content == "audio only" ? AudioOnlyAvi() : c.content;
    // Empty content writes no file, which gives the missing-file case.
    if (!content.empty()) dir.Write("clip.avi", content);
    EXPECT_EQ(Open("clip.avi"), c.result);
    EXPECT_EQ(source, nullptr);
    EXPECT_NE(log.find("Video: can't play \"clip.avi\": "), std::string::npos) << log;
    EXPECT_NE(log.find(c.why), std::string::npos) << log;
}

// A file with a sound stream only: written through the video writer's layer directly.
std::string AudioOnlyAvi() {
    // Writes the file through the AVI layer, then reads the whole of it back; if it cannot be
    // reopened the result is an empty string.
    PAVIFILE file = nullptr;
    PAVISTREAM stream = nullptr;
    AVIFileInit();
    EXPECT_EQ(AVIFileOpen(&file, "sound.avi", OF_WRITE | OF_CREATE), AVIERR_OK);
    AVISTREAMINFO info;
    info.fccType = streamtypeAUDIO;
    info.dwScale = 2;
    info.dwRate = 16000;
    EXPECT_EQ(AVIFileCreateStream(file, &stream, &info), AVIERR_OK);
    const WAVEFORMATEX wave = Pcm16Format(8000, 1);
    EXPECT_EQ(AVIStreamSetFormat(stream, 0, &wave, sizeof wave), AVIERR_OK);
    // 800 samples at 8000 Hz make 0.1 s of silence.
    const std::vector<std::int16_t> silence(800);
    // 800 mono 16-bit samples take 1600 bytes, the size passed here.
    EXPECT_EQ(AVIStreamWrite(stream, 0, 800, silence.data(), 1600, 0, nullptr, nullptr), AVIERR_OK);
    AVIStreamRelease(stream);
    AVIFileRelease(file);
    AVIFileExit();
    std::FILE* f = std::fopen("sound.avi", "rb");
    std::string bytes;
    if (f) {
        char buffer[4096];
        // Reads in 4096-byte pieces until fread returns zero.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
        std::fclose(f);
    }
    return bytes;
}

// Each case is named from its name field; the explicit lengths in the byte cases keep their
// embedded zero bytes in the string.
INSTANTIATE_TEST_SUITE_P(
    FilterGraph, RefusedFiles,
    ::testing::Values(RefusedCase{"Missing", "", VFW_E_NOT_FOUND, "no such file"},
                      RefusedCase{"Text", "This is not a video, just some words.\n", VFW_E_UNKNOWN_FILE_TYPE,
                                  "not a video file"},
                      RefusedCase{"TruncatedHeader", std::string("RIFF\x10\x00\x00\x00" "AVI LIST", 16),
                                  VFW_E_UNKNOWN_FILE_TYPE, "not a video file"},
                      RefusedCase{"Png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), VFW_E_UNKNOWN_FILE_TYPE,
                                  "not a video file"},
                      RefusedCase{"SoundOnly", "audio only", VFW_E_INVALID_FILE_FORMAT, "it holds no video"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

}  // namespace
