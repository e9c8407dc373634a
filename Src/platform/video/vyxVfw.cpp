/*
 * Implements the Video for Windows AVI writing calls over CAviMuxer and CAviEncoder. A file holds
 * a shared muxer; each stream made on it shares that muxer and names one of its streams by index.
 * A compressing stream made by AVIMakeCompressedStream holds a reference on its file stream and
 * sends its encoded packets to that stream's muxer slot. Calls go in order: open the file, create
 * a stream, optionally make a compressing stream over it, set the format once, then write with
 * starts that never go back. Releasing a compressing stream flushes its encoder before it drops
 * its source.
 */
#include "platform/video/vyxVfw.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "platform/video/vyxAviEncoder.h"
#include "platform/video/vyxAviMuxer.h"

using vyxPlatform::CAviEncoder;
using vyxPlatform::CAviMuxer;

struct PlAviFile {
    // Streams hold their own shared_ptr, so the muxer lives until the file and every stream are
    // released, in any order.
    std::shared_ptr<CAviMuxer> muxer;
};

struct PlAviStream {
    // 1 for the creator; each compressing stream made over this one adds one.
    ULONG references = 1;
    std::shared_ptr<CAviMuxer> muxer;
    int index = -1;                      // the muxer's stream
    DWORD scale = 1;
    DWORD rate = 1;
    // A compressing stream: its source (a file stream, referenced) and its encoder; no encoder
    // when the frames are stored as they come.
    PlAviStream* source = nullptr;
    const AVCodec* codec = nullptr;
    std::unique_ptr<CAviEncoder> encoder;
    // Set by AVIStreamSetFormat.
    bool hasFormat = false;
    int width = 0;
    int height = 0;
    int stride = 0;
    LONG nextSample = 0;                 // samples before this one are written
    bool audio = false;                  // a PCM sound stream
    int blockAlign = 0;                  // its bytes per sample of every channel
};

namespace {

// Counts AVIFileInit calls not yet matched by AVIFileExit.
int g_libraryUsers = 0;

// DIB frames up to this size on either side; keeps image sizes well inside 32 bits.
constexpr LONG kMaxSide = 16384;

// Checks a 24-bit bottom-up BI_RGB header and gives the frame's geometry.
HRESULT ReadDibFormat(const void* format, LONG formatSize, int& width, int& height, int& stride) {
    // The size is checked before the header is copied out.
    if (!format || formatSize < static_cast<LONG>(sizeof(BITMAPINFOHEADER))) return AVIERR_BADFORMAT;
    BITMAPINFOHEADER header;
    std::memcpy(&header, format, sizeof(header));
    // A larger biSize is accepted, a smaller one is not; a positive height means bottom-up rows.
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biWidth <= 0 || header.biHeight <= 0 ||
        header.biWidth > kMaxSide || header.biHeight > kMaxSide || header.biBitCount != 24 ||
        header.biCompression != BI_RGB)
        return AVIERR_BADFORMAT;
    width = header.biWidth;
    height = header.biHeight;
    // Rows are padded to four bytes: width 101 gives (2424 + 31) / 32 * 4 = 304 bytes, 303 of
    // pixels and 1 of padding.
    stride = (width * 24 + 31) / 32 * 4;
    return AVIERR_OK;
}

// Checks a PCM wave format: 8 or 16 bits, up to 8 channels.
HRESULT ReadWaveFormat(const void* format, LONG formatSize, WAVEFORMATEX& wave) {
    constexpr LONG kPcmFormatSize = 16;   // the record without its cbSize
    if (!format || formatSize < kPcmFormatSize) return AVIERR_BADFORMAT;
    // The record is zeroed first, so a 16-byte format leaves cbSize at 0, and the copy never
    // exceeds either the given size or the struct.
    wave = WAVEFORMATEX{};
    std::memcpy(&wave, format, static_cast<size_t>(std::min<LONG>(formatSize, sizeof wave)));
    // The block align must be exact: 2 channels of 16 bits give 4.
    if (wave.wFormatTag != WAVE_FORMAT_PCM || wave.nChannels == 0 || wave.nChannels > 8 ||
        wave.nSamplesPerSec == 0 || wave.nSamplesPerSec > 384000 ||
        (wave.wBitsPerSample != 8 && wave.wBitsPerSample != 16) ||
        wave.nBlockAlign != wave.nChannels * wave.wBitsPerSample / 8)
        return AVIERR_BADFORMAT;
    return AVIERR_OK;
}

HRESULT WritePacket(PlAviStream* stream, LONG start, LONG samples, const void* buffer, int size, DWORD flags) {
    AVPacket* packet = av_packet_alloc();
    if (!packet) return AVIERR_MEMORY;
    HRESULT hr = AVIERR_MEMORY;
    // On allocation failure hr stays AVIERR_MEMORY; the packet is freed on every path.
    if (av_new_packet(packet, size) == 0) {
        std::memcpy(packet->data, buffer, static_cast<size_t>(size));
        // Time stamps and duration are counted in the stream's samples.
        packet->pts = packet->dts = start;
        packet->duration = samples;
        if (flags & AVIIF_KEYFRAME) packet->flags |= AV_PKT_FLAG_KEY;
        hr = stream->muxer->Write(stream->index, packet);
    }
    av_packet_free(&packet);
    return hr;
}

HRESULT WriteRawFrame(PlAviStream* stream, LONG start, const void* buffer, DWORD flags) {
    // One frame of stride times height bytes.
    return WritePacket(stream, start, 1, buffer, stream->stride * stream->height, flags);
}

// No codec, or FFmpeg's name for uncompressed frames: the DIB bits are stored as they come.
bool IsUncompressed(const char* codecName) {
    return !codecName || !*codecName || std::strcmp(codecName, "rawvideo") == 0;
}

CAviEncoder::PacketSink SinkInto(PlAviStream* fileStream) {
    // The compressing stream's reference keeps the captured file stream alive while the sink is
    // used.
    return [fileStream](AVPacket* packet) { return fileStream->muxer->Write(fileStream->index, packet); };
}

}  // namespace

DWORD VideoForWindowsVersion() {
    return 0x010A0000;
}

void AVIFileInit() {
    ++g_libraryUsers;
}

void AVIFileExit() {
    if (g_libraryUsers > 0) --g_libraryUsers;
}

HRESULT AVIFileOpen(PAVIFILE* file, const char* path, UINT mode) {
    if (!file) return AVIERR_BADPARAM;
    *file = nullptr;
    if (!path || !*path) return AVIERR_FILEOPEN;
    // Only creating a file for writing is supported; reading modes are refused.
    if ((mode & (OF_WRITE | OF_CREATE)) != (OF_WRITE | OF_CREATE)) return AVIERR_UNSUPPORTED;
    std::shared_ptr<CAviMuxer> muxer;
    const HRESULT hr = CAviMuxer::Create(path, muxer);
    if (hr != AVIERR_OK) return hr;
    *file = new PlAviFile{std::move(muxer)};
    return AVIERR_OK;
}

ULONG AVIFileRelease(PAVIFILE file) {
    delete file;
    return 0;
}

HRESULT AVIFileCreateStream(PAVIFILE file, PAVISTREAM* stream, const AVISTREAMINFO* info) {
    if (!stream) return AVIERR_BADPARAM;
    *stream = nullptr;
    if (!file) return AVIERR_BADHANDLE;
    if (!info) return AVIERR_BADPARAM;
    if (info->fccType != streamtypeVIDEO && info->fccType != streamtypeAUDIO) return AVIERR_UNSUPPORTED;
    // Both are capped at 0x7FFFFFFF so they stay positive as signed 32-bit values.
    if (info->dwScale == 0 || info->dwRate == 0 || info->dwScale > 0x7FFFFFFF || info->dwRate > 0x7FFFFFFF)
        return AVIERR_BADPARAM;
    const int index = file->muxer->AddStream(info->dwScale, info->dwRate);
    // A negative index means the muxer refused the stream.
    if (index < 0) return AVIERR_UNSUPPORTED;
    auto* made = new PlAviStream;
    made->muxer = file->muxer;
    made->index = index;
    made->scale = info->dwScale;
    made->rate = info->dwRate;
    // This decides the format and write paths taken later.
    made->audio = info->fccType == streamtypeAUDIO;
    *stream = made;
    return AVIERR_OK;
}

BOOL AVISaveOptions(HWND owner, UINT flags, int streamCount, PAVISTREAM* streams, AVICOMPRESSOPTIONS** options,
                    const char* codecName) {
    if (streamCount <= 0 || !streams || !options) return FALSE;
    const std::string name = codecName ? codecName : "";
    for (int i = 0; i < streamCount; ++i) {
        AVICOMPRESSOPTIONS* o = options[i];
        if (!o) return FALSE;
        *o = AVICOMPRESSOPTIONS{};
        o->fccType = streamtypeVIDEO;
        const AVCodec* codec = nullptr;
        // For a name that is neither uncompressed nor found, fccHandler stays 0; the name is still
        // copied and is refused later by AVIMakeCompressedStream.
        if (IsUncompressed(name.c_str()))
            o->fccHandler = comptypeDIB;
        else if (CAviEncoder::Find(name.c_str(), codec) == AVIERR_OK)
            o->fccHandler = CAviEncoder::AviTag(codec);
        // The copy includes the terminator and is freed with delete[] in AVISaveOptionsFree.
        auto* parms = new char[name.size() + 1];
        std::memcpy(parms, name.c_str(), name.size() + 1);
        o->lpParms = parms;
        o->cbParms = static_cast<DWORD>(name.size() + 1);
    }
    return TRUE;
}

HRESULT AVISaveOptionsFree(int streamCount, AVICOMPRESSOPTIONS** options) {
    // A count of zero with null options is accepted.
    if (streamCount < 0 || (streamCount > 0 && !options)) return AVIERR_BADPARAM;
    for (int i = 0; i < streamCount; ++i) {
        if (!options[i]) continue;
        delete[] static_cast<char*>(options[i]->lpParms);
        // Clearing the pointer makes a second free delete null.
        options[i]->lpParms = nullptr;
        options[i]->cbParms = 0;
    }
    return AVIERR_OK;
}

HRESULT AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source, const AVICOMPRESSOPTIONS* options) {
    if (!compressed) return AVIERR_BADPARAM;
    *compressed = nullptr;
    // A stream that already has a source is itself compressing; stacking a compressor on it is
    // refused.
    if (!source || source->source) return AVIERR_BADHANDLE;
    if (source->audio) return AVIERR_UNSUPPORTED;
    if (!options) return AVIERR_BADPARAM;
    if (options->fccType != streamtypeVIDEO) return AVIERR_UNSUPPORTED;
    const char* name = "";
    if (options->lpParms && options->cbParms > 0) {
        name = static_cast<const char*>(options->lpParms);
        // The name must end within cbParms before it is read as a C string.
        if (!std::memchr(name, 0, options->cbParms)) return AVIERR_BADPARAM;
    }
    const AVCodec* codec = nullptr;
    // For an uncompressed name the codec stays null and frames are later stored raw through the
    // file stream.
    if (!IsUncompressed(name)) {
        const HRESULT hr = CAviEncoder::Find(name, codec);
        if (hr != AVIERR_OK) return hr;
    }
    auto* made = new PlAviStream;
    made->muxer = source->muxer;
    made->index = source->index;
    made->scale = source->scale;
    made->rate = source->rate;
    made->source = source;
    made->codec = codec;
    // Paired with the AVIStreamRelease of the source when this stream goes.
    ++source->references;
    *compressed = made;
    return AVIERR_OK;
}

HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG position, const void* format, LONG formatSize) {
    if (!stream) return AVIERR_BADHANDLE;
    // The format is set once, at position 0.
    if (stream->hasFormat || position != 0) return AVIERR_UNSUPPORTED;
    if (stream->audio) {
        WAVEFORMATEX wave;
        const HRESULT read = ReadWaveFormat(format, formatSize, wave);
        if (read != AVIERR_OK) return read;
        const HRESULT set = stream->muxer->SetPcmFormat(stream->index, static_cast<int>(wave.nSamplesPerSec),
                                                        wave.nChannels, wave.wBitsPerSample);
        if (set != AVIERR_OK) return set;
        stream->hasFormat = true;
        stream->blockAlign = wave.nBlockAlign;
        return AVIERR_OK;
    }
    int width = 0, height = 0, stride = 0;
    HRESULT hr = ReadDibFormat(format, formatSize, width, height, stride);
    if (hr != AVIERR_OK) return hr;
    // A compressing stream registers its format on the file stream's muxer slot.
    PlAviStream* fileStream = stream->source ? stream->source : stream;
    // The slot takes one format, whether it came through the file stream or a compressor.
    if (fileStream->muxer->HasFormat(fileStream->index)) return AVIERR_UNSUPPORTED;
    if (stream->codec) {
        auto encoder = std::make_unique<CAviEncoder>();
        // The encoder takes the frame size and the frame rate as scale and rate.
        hr = encoder->Open(stream->codec, width, height, stream->scale, stream->rate);
        if (hr != AVIERR_OK) return hr;
        hr = fileStream->muxer->SetEncodedFormat(fileStream->index, encoder->Context());
        if (hr != AVIERR_OK) return hr;
        stream->encoder = std::move(encoder);
    } else {
        hr = fileStream->muxer->SetRawFormat(fileStream->index, width, height);
        if (hr != AVIERR_OK) return hr;
        // The file stream takes the same frames when written directly.
        fileStream->hasFormat = true;
        // The file stream gets the geometry too, so raw frames written to either stream have the
        // same size.
        fileStream->width = width, fileStream->height = height, fileStream->stride = stride;
    }
    stream->hasFormat = true;
    stream->width = width, stream->height = height, stream->stride = stride;
    return AVIERR_OK;
}

HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, const void* buffer, LONG bufferSize,
                       DWORD flags, LONG* samplesWritten, LONG* bytesWritten) {
    if (samplesWritten) *samplesWritten = 0;
    if (bytesWritten) *bytesWritten = 0;
    if (!stream) return AVIERR_BADHANDLE;
    if (!stream->hasFormat) return AVIERR_BADFORMAT;
    if (stream->audio) {
        // Samples are limited to 1 through 2^24 and start + samples must fit 32 bits; with at most
        // 16 bytes per frame, bytes below stays within 2^28.
        if (samples < 1 || samples > (1 << 24) || !buffer || start < stream->nextSample ||
            start > INT32_MAX - samples)
            return AVIERR_BADPARAM;
        const LONG bytes = samples * stream->blockAlign;
        if (bufferSize < bytes) return AVIERR_BADSIZE;
        // Every PCM packet is a key frame.
        const HRESULT hr = WritePacket(stream, start, samples, buffer, bytes, AVIIF_KEYFRAME);
        if (hr != AVIERR_OK) return hr;
        stream->nextSample = start + samples;
        if (samplesWritten) *samplesWritten = samples;
        if (bytesWritten) *bytesWritten = bytes;
        return AVIERR_OK;
    }
    // One frame per video call.
    if (samples != 1 || !buffer || start < stream->nextSample) return AVIERR_BADPARAM;
    const LONG imageSize = static_cast<LONG>(stream->stride) * stream->height;
    if (bufferSize < imageSize) return AVIERR_BADSIZE;

    HRESULT hr;
    // Raw frames report the input size; encoded frames report the summed bytes of the packets
    // produced.
    LONG written = imageSize;
    if (stream->encoder) {
        written = 0;
        const CAviEncoder::PacketSink sink = SinkInto(stream->source);
        hr = stream->encoder->Encode(static_cast<const std::uint8_t*>(buffer), stream->stride, start,
                                     [&](AVPacket* packet) {
                                         written += packet->size;
                                         return sink(packet);
                                     });
    } else {
        // Both streams share the muxer and index; the source is passed when there is one.
        hr = WriteRawFrame(stream->source ? stream->source : stream, start, buffer, flags);
    }
    if (hr != AVIERR_OK) return hr;
    // nextSample moves on only after a successful write.
    stream->nextSample = start + 1;
    if (samplesWritten) *samplesWritten = 1;
    if (bytesWritten) *bytesWritten = written;
    return AVIERR_OK;
}

ULONG AVIStreamRelease(PAVISTREAM stream) {
    if (!stream) return 0;
    // Still referenced: the stream stays and the count is returned.
    if (--stream->references > 0) return stream->references;
    // Encoded packets still buffered go into the file before the compressing stream is deleted.
    if (stream->encoder) stream->encoder->Flush(SinkInto(stream->source));
    PlAviStream* source = stream->source;
    delete stream;
    // The compressing stream drops its reference on its file stream, which may then be deleted.
    if (source) AVIStreamRelease(source);
    return 0;
}
