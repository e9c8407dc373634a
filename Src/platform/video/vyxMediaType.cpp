/*
 * Builds CMediaType values for uncompressed RGB video and 16-bit PCM audio, each holding its own
 * copy of the format block.
 */
#include <cstring>

#include "platform/video/vyxDShow.h"

void CMediaType::SetFormat(const void* format, ULONG length) {
    // Copies the bytes, so the caller's format structure may go out of scope.
    m_format.assign(static_cast<const BYTE*>(format), static_cast<const BYTE*>(format) + length);
}

CMediaType CMediaType::RgbVideo(const GUID& subtype, LONG width, LONG height, REFERENCE_TIME timePerFrame) {
    // Any subtype other than RGB32 is described as 24 bits per pixel.
    const WORD bits = subtype == MEDIASUBTYPE_RGB32 ? 32 : 24;
    // Row bytes are rounded up to 4: width 5 at 24 bits is 15 bytes, stored as 16, so the image is
    // 16 × height.
    const LONG stride = (width * bits / 8 + 3) & ~3;
    VIDEOINFOHEADER info;
    info.rcSource = RECT{0, 0, width, height};
    info.rcTarget = info.rcSource;
    info.AvgTimePerFrame = timePerFrame;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biBitCount = bits;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = static_cast<DWORD>(stride * height);
    CMediaType type;
    type.majortype = MEDIATYPE_Video;
    type.subtype = subtype;
    type.formattype = FORMAT_VideoInfo;
    type.lSampleSize = info.bmiHeader.biSizeImage;
    type.SetFormat(&info, sizeof info);
    return type;
}

CMediaType CMediaType::Pcm16Audio(DWORD samplesPerSecond, WORD channels) {
    const WAVEFORMATEX format = Pcm16Format(samplesPerSecond, channels);
    CMediaType type;
    type.majortype = MEDIATYPE_Audio;
    type.subtype = MEDIASUBTYPE_PCM;
    type.formattype = FORMAT_WaveFormatEx;
    // The fixed sample size is one block, one sample for every channel.
    type.lSampleSize = format.nBlockAlign;
    type.SetFormat(&format, sizeof format);
    return type;
}
