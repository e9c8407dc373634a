/*
 * Converts decoded FFmpeg pictures into bottom-up BGR images through a swscale context kept across
 * frames. SetTarget must succeed before Convert, since it fixes the output format, size and padded
 * row stride that Convert writes. The context is rebuilt by sws_getCachedContext only when source
 * or target parameters change, and it is freed with the object.
 */
#include "platform/video/vyxFrameConverter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace vyxPlatform {

CFrameConverter::~CFrameConverter() {
    sws_freeContext(m_scaler);
}

bool CFrameConverter::SetTarget(const GUID& subtype, int width, int height) {
    int bytes;
    if (subtype == MEDIASUBTYPE_RGB24) {
        m_format = AV_PIX_FMT_BGR24;
        bytes = 3;
    } else if (subtype == MEDIASUBTYPE_RGB32) {
        m_format = AV_PIX_FMT_BGR0;
        bytes = 4;
    } else {
        return false;
    }
    if (width <= 0 || height <= 0) return false;
    m_width = width;
    m_height = height;
    // Rows are rounded up to a multiple of 4 bytes: 3 pixels of RGB24 are 9 bytes, and (9 + 3) &
    // ~3 gives 12.
    m_stride = (width * bytes + 3) & ~3;
    return true;
}

bool CFrameConverter::Convert(const AVFrame& frame, BYTE* image) {
    // m_format stays -1 until a SetTarget succeeds, so Convert refuses every frame before that.
    if (m_format < 0 || !image || frame.width <= 0 || frame.height <= 0) return false;
    m_scaler = sws_getCachedContext(m_scaler, frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
                                    m_width, m_height, static_cast<AVPixelFormat>(m_format), SWS_BILINEAR, nullptr,
                                    nullptr, nullptr);
    if (!m_scaler) return false;
    // The last row first in memory: the image is written upward from its bottom row.
    std::uint8_t* rows[4] = {image + static_cast<std::ptrdiff_t>(m_height - 1) * m_stride, nullptr, nullptr, nullptr};
    const int strides[4] = {-m_stride, 0, 0, 0};
    return sws_scale(m_scaler, frame.data, frame.linesize, 0, frame.height, rows, strides) == m_height;
}

}  // namespace vyxPlatform
