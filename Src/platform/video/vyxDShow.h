// The DirectShow playback calls that video textures make, shaped like the Windows interfaces and
// implemented over libavformat, libavcodec and libswscale (vyxFilterGraph.cpp and the filters beside
// it). Engine code includes this header only; FFmpeg stays inside the platform folder.
//
// What the graph holds: a file source (AddSourceFilter) with the pin "Output", which hands out the
// video's pictures converted to the type its peer accepts (32- or 24-bit RGB, rows bottom-up), and,
// when the file has sound, the pin "Audio" with 16-bit PCM; the renderers that engine code derives
// from CBaseVideoRenderer; and a sound renderer that Render() puts on an audio pin while a sound
// sink is installed (vyxVideoSoundSink.h). Samples reach the renderers on the source's own
// streaming thread, each at its time on the graph's clock. Strings are UTF-8; objects made here start
// with one reference, their maker's.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/fonts/vyxGdi.h"
#include "platform/gfx/vyxD3D8.h"
#include "platform/video/vyxWaveFormat.h"
#include "platform/window/vyxWindows.h"

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const GUID&;
using REFCLSID = const GUID&;

inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

// This layer's own identifiers: a four-character code in front of a fixed tail.
constexpr GUID MakeMediaGuid(DWORD fourcc) {
    return GUID{fourcc, 0x5045, 0x4C47, {0x80, 0x00, 'V', 'I', 'D', 'E', 'O', 0x01}};
}
constexpr DWORD MediaFourCC(char a, char b, char c, char d) {
    return static_cast<DWORD>(static_cast<unsigned char>(a)) | (static_cast<DWORD>(static_cast<unsigned char>(b)) << 8) |
           (static_cast<DWORD>(static_cast<unsigned char>(c)) << 16) |
           (static_cast<DWORD>(static_cast<unsigned char>(d)) << 24);
}

constexpr GUID CLSID_FilterGraph = MakeMediaGuid(MediaFourCC('F', 'G', 'R', 'F'));
constexpr GUID IID_IGraphBuilder = MakeMediaGuid(MediaFourCC('I', 'G', 'B', 'L'));
constexpr GUID IID_IMediaControl = MakeMediaGuid(MediaFourCC('I', 'M', 'C', 'T'));
constexpr GUID IID_IMediaPosition = MakeMediaGuid(MediaFourCC('I', 'M', 'P', 'S'));
constexpr GUID IID_IMediaEvent = MakeMediaGuid(MediaFourCC('I', 'M', 'E', 'V'));

constexpr GUID MEDIATYPE_Video = MakeMediaGuid(MediaFourCC('v', 'i', 'd', 's'));
constexpr GUID MEDIATYPE_Audio = MakeMediaGuid(MediaFourCC('a', 'u', 'd', 's'));
constexpr GUID MEDIASUBTYPE_RGB24 = MakeMediaGuid(MediaFourCC('R', 'G', 'B', '3'));
constexpr GUID MEDIASUBTYPE_RGB32 = MakeMediaGuid(MediaFourCC('R', 'G', 'B', '4'));
constexpr GUID MEDIASUBTYPE_PCM = MakeMediaGuid(MediaFourCC('P', 'C', 'M', ' '));
constexpr GUID FORMAT_VideoInfo = MakeMediaGuid(MediaFourCC('V', 'I', 'N', 'F'));
constexpr GUID FORMAT_WaveFormatEx = MakeMediaGuid(MediaFourCC('W', 'F', 'E', 'X'));

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;

// Media times: REFERENCE_TIME counts 100 ns; REFTIME is seconds.
using REFERENCE_TIME = std::int64_t;
using REFTIME = double;
using LONG_PTR = std::intptr_t;
constexpr REFERENCE_TIME kReferenceTimePerSecond = 10000000;

// Results.
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_POINTER = MakeHResult(0x80004003u);
constexpr HRESULT E_ABORT = MakeHResult(0x80004004u);
constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFFu);
constexpr HRESULT VFW_E_INVALIDMEDIATYPE = MakeHResult(0x80040200u);
constexpr HRESULT VFW_E_ALREADY_CONNECTED = MakeHResult(0x80040204u);
constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = MakeHResult(0x80040207u);
constexpr HRESULT VFW_E_NOT_CONNECTED = MakeHResult(0x80040209u);
constexpr HRESULT VFW_E_NOT_FOUND = MakeHResult(0x80040216u);
constexpr HRESULT VFW_E_CANNOT_RENDER = MakeHResult(0x80040218u);
constexpr HRESULT VFW_E_WRONG_STATE = MakeHResult(0x80040227u);
constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = MakeHResult(0x8004022Au);
constexpr HRESULT VFW_E_UNKNOWN_FILE_TYPE = MakeHResult(0x80040240u);
constexpr HRESULT VFW_E_INVALID_FILE_FORMAT = MakeHResult(0x80040241u);

// Event codes (IMediaEvent::GetEvent).
constexpr long EC_COMPLETE = 0x01;     // every renderer has played its stream to the end
constexpr long EC_ERRORABORT = 0x03;   // playback stopped on an error (param 1: the result)
constexpr long EC_PAUSED = 0x0E;       // a pause request has completed

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };
enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

// The picture format of FORMAT_VideoInfo: a positive bitmap height means rows bottom-up.
struct VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate = 0;
    DWORD dwBitErrorRate = 0;
    REFERENCE_TIME AvgTimePerFrame = 0;
    BITMAPINFOHEADER bmiHeader;
};

// A media type with its format block (a VIDEOINFOHEADER or a WAVEFORMATEX) held by value.
class CMediaType {
public:
    GUID majortype{};
    GUID subtype{};
    GUID formattype{};
    BOOL bFixedSizeSamples = TRUE;
    BOOL bTemporalCompression = FALSE;
    ULONG lSampleSize = 0;

    const GUID* Type() const { return &majortype; }
    const GUID* Subtype() const { return &subtype; }
    const GUID* FormatType() const { return &formattype; }
    const BYTE* Format() const { return m_format.empty() ? nullptr : m_format.data(); }
    ULONG FormatLength() const { return static_cast<ULONG>(m_format.size()); }
    void SetFormat(const void* format, ULONG length);

    // Video of that size and subtype (RGB24 or RGB32), rows bottom-up, each padded to 4 bytes.
    static CMediaType RgbVideo(const GUID& subtype, LONG width, LONG height, REFERENCE_TIME timePerFrame);
    // 16-bit PCM.
    static CMediaType Pcm16Audio(DWORD samplesPerSecond, WORD channels);

private:
    std::vector<BYTE> m_format;
};

struct IFilterGraph;
struct IPin;

struct IMediaSample : IUnknown {
    virtual HRESULT GetPointer(BYTE** buffer) = 0;
    virtual long GetSize() = 0;
    virtual long GetActualDataLength() = 0;
    // The sample's start and end on the stream's time line.
    virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
};

struct IEnumPins : IUnknown {
    // Hands out up to `count` pins, each with a reference; S_FALSE when fewer were left.
    virtual HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) = 0;
    virtual HRESULT Reset() = 0;
};

struct IBaseFilter : IUnknown {
    virtual HRESULT EnumPins(IEnumPins** pins) = 0;
    virtual HRESULT FindPin(const char* id, IPin** pin) = 0;
    // Called by the graph when the filter joins it (a graph) and leaves it (null); the filter does
    // not hold the graph.
    virtual HRESULT JoinFilterGraph(IFilterGraph* graph, const char* name) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Run(REFERENCE_TIME start) = 0;
    virtual HRESULT GetState(DWORD milliseconds, FILTER_STATE* state) = 0;
};

struct IPin : IUnknown {
    // Output pins: connects to `receivePin` with `type`, or with the first of this pin's types that
    // the other pin takes when `type` is null.
    virtual HRESULT Connect(IPin* receivePin, const CMediaType* type) = 0;
    // Input pins: the other side of Connect.
    virtual HRESULT ReceiveConnection(IPin* connector, const CMediaType* type) = 0;
    virtual HRESULT Disconnect() = 0;
    virtual HRESULT ConnectedTo(IPin** pin) = 0;
    virtual HRESULT ConnectionMediaType(CMediaType* type) = 0;
    virtual HRESULT QueryDirection(PIN_DIRECTION* direction) = 0;
    virtual HRESULT QueryId(std::string* id) = 0;
    virtual HRESULT QueryAccept(const CMediaType* type) = 0;
    // The types an output pin offers, best first.
    virtual HRESULT EnumMediaTypes(std::vector<CMediaType>* types) = 0;
    // Input pins, on the streaming thread.
    virtual HRESULT Receive(IMediaSample* sample) = 0;
    virtual HRESULT EndOfStream() = 0;
};

struct IEnumFilters : IUnknown {
    virtual HRESULT Next(ULONG count, IBaseFilter** filters, ULONG* fetched) = 0;
    virtual HRESULT Reset() = 0;
};

struct IFilterGraph : IUnknown {
    // IID_IGraphBuilder, IID_IMediaControl, IID_IMediaPosition, IID_IMediaEvent; the answer holds a
    // reference.
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual HRESULT AddFilter(IBaseFilter* filter, const char* name) = 0;
    virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;
    virtual HRESULT EnumFilters(IEnumFilters** filters) = 0;
    virtual HRESULT ConnectDirect(IPin* output, IPin* input, const CMediaType* type) = 0;
};

struct IGraphBuilder : IFilterGraph {
    virtual HRESULT Connect(IPin* output, IPin* input) = 0;
    // Connects an output pin to a renderer the graph picks: audio to the sound renderer while a sound
    // sink is installed; VFW_E_CANNOT_RENDER otherwise.
    virtual HRESULT Render(IPin* output) = 0;
    // A source for a file on disk (through the path resolver). VFW_E_NOT_FOUND when there is no
    // such file, VFW_E_UNKNOWN_FILE_TYPE when it is not a video container, VFW_E_INVALID_FILE_FORMAT
    // when it is damaged or holds nothing playable; each failure is logged.
    virtual HRESULT AddSourceFilter(const char* file, const char* name, IBaseFilter** filter) = 0;
};

struct IMediaControl : IUnknown {
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetState(long milliseconds, FILTER_STATE* state) = 0;
};

struct IMediaPosition : IUnknown {
    virtual HRESULT get_Duration(REFTIME* length) = 0;
    virtual HRESULT put_CurrentPosition(REFTIME time) = 0;
    // Seconds played, from 0 to the duration.
    virtual HRESULT get_CurrentPosition(REFTIME* time) = 0;
};

struct IMediaEvent : IUnknown {
    // Takes the oldest event, waiting up to `milliseconds` (0: not at all); E_ABORT when none came.
    virtual HRESULT GetEvent(long* code, LONG_PTR* param1, LONG_PTR* param2, long milliseconds) = 0;
    virtual HRESULT FreeEventParams(long code, LONG_PTR param1, LONG_PTR param2) = 0;
};

// Only CLSID_FilterGraph is known; E_NOINTERFACE for anything else.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);

// The base of renderers: one input pin "In" that takes the media types CheckMediaType accepts, and
// DoRenderSample called on the streaming thread with each sample when its start time comes (at once
// when it is late). Only the main thread connects, runs and releases a renderer.
class CBaseRenderer : public IBaseFilter {
public:
    // `result` receives S_OK (the base cannot fail).
    CBaseRenderer(REFCLSID clsid, const char* name, IUnknown* owner, HRESULT* result);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT EnumPins(IEnumPins** pins) override;
    HRESULT FindPin(const char* id, IPin** pin) override;
    HRESULT JoinFilterGraph(IFilterGraph* graph, const char* name) override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT GetState(DWORD milliseconds, FILTER_STATE* state) override;

    const CLSID& GetClassID() const { return m_clsid; }
    // Samples handed to DoRenderSample since the connection (read from any thread).
    long FramesDrawn() const;

    virtual HRESULT CheckMediaType(const CMediaType* type) = 0;
    // Called when a connection with that type is made; a failure refuses the connection.
    virtual HRESULT SetMediaType(const CMediaType* type);
    virtual HRESULT DoRenderSample(IMediaSample* sample) = 0;

protected:
    ~CBaseRenderer() override;
    // The connection was broken.
    virtual void BreakConnect() {}
    // The graph stopped, paused or runs (main thread).
    virtual void OnStateChange(FILTER_STATE) {}
    // How long before its start a sample is handed to DoRenderSample.
    virtual REFERENCE_TIME RenderLead() const { return 0; }
    // The segment (the run since the last seek or start) the samples now arriving belong to.
    std::uint64_t Segment() const;

private:
    struct Impl;
    CLSID m_clsid;
    std::unique_ptr<Impl> m_impl;
};

// The base of video renderers.
class CBaseVideoRenderer : public CBaseRenderer {
public:
    using CBaseRenderer::CBaseRenderer;

protected:
    ~CBaseVideoRenderer() override = default;
};
