// Turns decoded pictures into the RGB pictures a video pin hands out: 24-bit (blue, green, red) or
// 32-bit (blue, green, red, unused) pixels, rows bottom-up, each padded to 4 bytes.
#pragma once

#include "platform/video/vyxDShow.h"

extern "C" {
struct AVFrame;
struct SwsContext;
}

namespace vyxPlatform {

class CFrameConverter {
public:
    CFrameConverter() = default;
    ~CFrameConverter();
    CFrameConverter(const CFrameConverter&) = delete;
    CFrameConverter& operator=(const CFrameConverter&) = delete;

    // MEDIASUBTYPE_RGB24 or MEDIASUBTYPE_RGB32 pictures of width x height; false for other kinds.
    bool SetTarget(const GUID& subtype, int width, int height);
    long ImageSize() const { return static_cast<long>(m_stride) * m_height; }
    // Scales the frame to the target size when it differs; false when the frame cannot be converted.
    bool Convert(const AVFrame& frame, BYTE* image);

private:
    SwsContext* m_scaler = nullptr;
    int m_format = -1;      // FFmpeg's pixel format of the target
    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;
};

}  // namespace vyxPlatform
