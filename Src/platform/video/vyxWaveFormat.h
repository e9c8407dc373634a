// The wave format record that video files and sound streams describe PCM sound with.
#pragma once

#include "platform/window/vyxWindows.h"

constexpr WORD WAVE_FORMAT_PCM = 1;

#pragma pack(push, 1)
struct WAVEFORMATEX {
    WORD wFormatTag = WAVE_FORMAT_PCM;
    WORD nChannels = 0;
    DWORD nSamplesPerSec = 0;
    DWORD nAvgBytesPerSec = 0;
    WORD nBlockAlign = 0;        // bytes of one sample of every channel
    WORD wBitsPerSample = 0;
    WORD cbSize = 0;             // bytes of extra format data that follow
};
#pragma pack(pop)

static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX is stored as 18 bytes");

// 16-bit signed PCM of that rate and channel count.
inline WAVEFORMATEX Pcm16Format(DWORD samplesPerSecond, WORD channels) {
    WAVEFORMATEX format;
    format.nChannels = channels;
    format.nSamplesPerSec = samplesPerSecond;
    format.wBitsPerSample = 16;
    format.nBlockAlign = static_cast<WORD>(channels * 2);
    format.nAvgBytesPerSec = samplesPerSecond * format.nBlockAlign;
    return format;
}
