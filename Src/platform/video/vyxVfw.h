// The AVI writing calls of Video for Windows that the capture writer makes, shaped like the Windows
// calls and implemented over libavformat and libavcodec (vyxVfw.cpp). Engine code includes this
// header only; FFmpeg stays inside the platform folder.
//
// Files are always written in the AVI container, with video streams and uncompressed PCM sound
// streams (8- or 16-bit). There is no compression dialog: AVISaveOptions
// takes the codec by name (an FFmpeg encoder name such as "mjpeg", "mpeg4" or "ffv1"); an empty name
// stores the frames uncompressed, as BI_RGB bottom-up rows, the way the bits arrive.
#pragma once

#include <cstdint>

#include "platform/fonts/vyxGdi.h"
#include "platform/video/vyxWaveFormat.h"
#include "platform/window/vyxWindows.h"

using ULONG = std::uint32_t;

struct PlAviFile;                 // an AVI file open for writing
using PAVIFILE = PlAviFile*;
struct PlAviStream;               // a stream of a file, or a compressing stream over one
using PAVISTREAM = PlAviStream*;

constexpr DWORD mmioFOURCC(char a, char b, char c, char d) {
    return static_cast<DWORD>(static_cast<unsigned char>(a)) |
           (static_cast<DWORD>(static_cast<unsigned char>(b)) << 8) |
           (static_cast<DWORD>(static_cast<unsigned char>(c)) << 16) |
           (static_cast<DWORD>(static_cast<unsigned char>(d)) << 24);
}

constexpr DWORD streamtypeVIDEO = mmioFOURCC('v', 'i', 'd', 's');
constexpr DWORD streamtypeAUDIO = mmioFOURCC('a', 'u', 'd', 's');
constexpr DWORD comptypeDIB = mmioFOURCC('D', 'I', 'B', ' ');

// Results.
constexpr HRESULT AVIERR_OK = 0;
constexpr HRESULT MakeAviError(std::uint32_t code) { return static_cast<HRESULT>(0x80044000u + code); }
constexpr HRESULT AVIERR_UNSUPPORTED = MakeAviError(101);
constexpr HRESULT AVIERR_BADFORMAT = MakeAviError(102);
constexpr HRESULT AVIERR_MEMORY = MakeAviError(103);
constexpr HRESULT AVIERR_INTERNAL = MakeAviError(104);
constexpr HRESULT AVIERR_BADPARAM = MakeAviError(106);
constexpr HRESULT AVIERR_BADSIZE = MakeAviError(107);
constexpr HRESULT AVIERR_BADHANDLE = MakeAviError(108);
constexpr HRESULT AVIERR_FILEREAD = MakeAviError(109);
constexpr HRESULT AVIERR_FILEWRITE = MakeAviError(110);
constexpr HRESULT AVIERR_FILEOPEN = MakeAviError(111);
constexpr HRESULT AVIERR_COMPRESSOR = MakeAviError(112);
constexpr HRESULT AVIERR_NOCOMPRESSOR = MakeAviError(113);
constexpr HRESULT AVIERR_READONLY = MakeAviError(114);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);

// AVIFileOpen modes.
constexpr UINT OF_READ = 0x0000, OF_WRITE = 0x0001, OF_CREATE = 0x1000;

// AVIStreamWrite flags.
constexpr DWORD AVIIF_KEYFRAME = 0x00000010;

struct AVISTREAMINFO {
    DWORD fccType = 0;              // streamtypeVIDEO or streamtypeAUDIO
    DWORD fccHandler = 0;
    DWORD dwScale = 0;              // rate / scale = samples per second (PCM: block align, bytes per second)
    DWORD dwRate = 0;
    DWORD dwSuggestedBufferSize = 0;
    RECT rcFrame;
};

struct AVICOMPRESSOPTIONS {
    DWORD fccType = 0;
    DWORD fccHandler = 0;           // the codec's AVI tag; comptypeDIB when uncompressed
    DWORD dwFlags = 0;
    void* lpParms = nullptr;        // the codec's name, owned by the options until AVISaveOptionsFree
    DWORD cbParms = 0;
};

// 0x010A0000 and above: version 1.10 or later.
DWORD VideoForWindowsVersion();

void AVIFileInit();
void AVIFileExit();

// mode must hold OF_WRITE | OF_CREATE: the file is created (or emptied) at once.
HRESULT AVIFileOpen(PAVIFILE* file, const char* path, UINT mode);
// The file is finished (its index and header written) when it and every stream made on it are
// released, in any order. The file handle is gone afterwards: returns 0.
ULONG AVIFileRelease(PAVIFILE file);
// Fails with AVIERR_BADPARAM for a zero rate or scale, AVIERR_UNSUPPORTED for a stream that is
// neither video nor sound.
HRESULT AVIFileCreateStream(PAVIFILE file, PAVISTREAM* stream, const AVISTREAMINFO* info);

// Fills one set of options per stream from codecName in place of the dialog; TRUE when options were
// chosen. The name is checked when the compressed stream is made, not here.
BOOL AVISaveOptions(HWND owner, UINT flags, int streamCount, PAVISTREAM* streams, AVICOMPRESSOPTIONS** options,
                    const char* codecName);
HRESULT AVISaveOptionsFree(int streamCount, AVICOMPRESSOPTIONS** options);

// AVIERR_NOCOMPRESSOR when the codec is not known or cannot be stored in AVI, AVIERR_UNSUPPORTED when
// it is not a video codec.
HRESULT AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source, const AVICOMPRESSOPTIONS* options);
// The format is a BITMAPINFOHEADER: on a compressed stream the frames it is given (24-bit BI_RGB,
// bottom-up), on a file stream the frames stored; on a sound stream, a PCM WAVEFORMATEX. Set once,
// before the first write.
HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG position, const void* format, LONG formatSize);
// Writes samples [start, start + samples); video streams take one frame per call, sound streams any
// number of samples (bufferSize at least samples x block align). start must not go back; a gap in
// a video stream is stored as empty frames. Uncompressed frames carry the key-frame flag as given;
// compressing streams store every frame as a key frame.
HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, const void* buffer, LONG bufferSize,
                       DWORD flags, LONG* samplesWritten, LONG* bytesWritten);
// A file stream lives on while a compressing stream made over it does. Returns the references left.
ULONG AVIStreamRelease(PAVISTREAM stream);
