// One AVI file being written through libavformat: its streams, the header written before the first
// packet, and the index and final header written when the last holder lets go, so that a file is
// complete however its handles are released.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/video/vyxVfw.h"

extern "C" {
struct AVCodecContext;
struct AVFormatContext;
struct AVPacket;
}

namespace vyxPlatform {

class CAviMuxer {
public:
    ~CAviMuxer();
    CAviMuxer(const CAviMuxer&) = delete;
    CAviMuxer& operator=(const CAviMuxer&) = delete;

    // Creates (or empties) the file at the resolved path. A file whose streams never all got a
    // format is no video: it is removed when the muxer goes.
    static HRESULT Create(const std::string& path, std::shared_ptr<CAviMuxer>& out);

    // A stream of rate / scale samples per second (video frames until a sound format is set); its
    // format comes later. -1 once written.
    int AddStream(DWORD scale, DWORD rate);
    // Uncompressed frames: 24-bit BI_RGB rows, bottom-up, each padded to 4 bytes.
    HRESULT SetRawFormat(int stream, int width, int height);
    // Frames compressed by an opened encoder.
    HRESULT SetEncodedFormat(int stream, const AVCodecContext* encoder);
    // Uncompressed sound: 8- or 16-bit PCM. The stream's timestamps count samples from then on.
    HRESULT SetPcmFormat(int stream, int samplesPerSecond, int channels, int bitsPerSample);
    bool HasFormat(int stream) const;

    // The packet's timestamps count frames of the stream; the packet is taken (left empty).
    HRESULT Write(int stream, AVPacket* packet);

private:
    CAviMuxer(AVFormatContext* context, std::string path) : m_context(context), m_path(std::move(path)) {}
    HRESULT WriteHeader();
    void Finish();

    struct Stream {
        DWORD scale;
        DWORD rate;
        bool hasFormat;
    };

    AVFormatContext* m_context;
    std::string m_path;   // resolved
    std::vector<Stream> m_streams;
    bool m_headerWritten = false;
    bool m_failed = false;
};

}  // namespace vyxPlatform
