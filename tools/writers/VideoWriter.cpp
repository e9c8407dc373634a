/*
 * Writes an AVI through the AVIFile calls. Write opens the file, makes a video stream (wrapped in
 * a compressed stream when a codec is named) with a 24-bit picture format, and adds a 16-bit PCM
 * stream when a Sound is set. Each frame is drawn through the Picture function into one reused
 * bottom-up buffer and written as a key frame, followed by the samples that play during it.
 * SStreams holds every handle, so any early return still releases them and ends the AVIFile
 * session.
 */
#include "VideoWriter.h"

#include <cmath>
#include <vector>

#include "platform/video/vyxVfw.h"

namespace vyxWriters {

namespace {

// The streams of one file, released (and so the file finished) however writing ends.
struct SStreams {
    PAVIFILE file = nullptr;
    PAVISTREAM raw = nullptr;
    PAVISTREAM compressed = nullptr;
    PAVISTREAM sound = nullptr;
    // Compressed is released before raw, the stream it reads from. AVIFileExit pairs with the
    // AVIFileInit that Write calls just before making this object.
    ~SStreams() {
        if (compressed) AVIStreamRelease(compressed);
        if (raw) AVIStreamRelease(raw);
        if (sound) AVIStreamRelease(sound);
        if (file) AVIFileRelease(file);
        AVIFileExit();
    }
};

}  // namespace

CVideoWriter::CVideoWriter(int width, int height, int framesPerSecond, int frames, Picture picture)
    : m_width(width), m_height(height), m_framesPerSecond(framesPerSecond), m_frames(frames), m_picture(std::move(picture)) {}

void CVideoWriter::SetSound(int samplesPerSecond, int channels, Sound sound) {
    m_samplesPerSecond = samplesPerSecond;
    m_channels = channels;
    m_sound = std::move(sound);
}

std::uint32_t CVideoWriter::Quadrants(int width, int height, int frame, int x, int y) {
    // The mark is row frame % height in columns x < width / 8. Frame 250 of 240 rows marks row 10,
    // and under 8 pixels wide there is no mark. The height check keeps the modulo off zero.
    if (x < width / 8 && height > 0 && y == frame % height) return 0x000000;
    const bool left = x < width / 2, top = y < height / 2;
    if (top) return left ? 0xFF0000 : 0x00FF00;
    return left ? 0x0000FF : 0xFFFFFF;
}

std::int16_t CVideoWriter::Tone(double frequency, int samplesPerSecond, std::int64_t index) {
    // At 1000 Hz and 22050 samples a second, one period takes about 22 samples; 16383 is half the
    // 16-bit maximum.
    const double phase = 2.0 * 3.14159265358979 * frequency * static_cast<double>(index) / samplesPerSecond;
    return static_cast<std::int16_t>(std::lround(16383.0 * std::sin(phase)));
}

bool CVideoWriter::Write(const std::string& path, std::string& error) const {
    if (m_width <= 0 || m_height <= 0 || m_framesPerSecond <= 0 || m_frames < 0) {
        error = "bad size, rate or frame count";
        return false;
    }
    // Returns true when the step failed, after putting the step's name and the HRESULT as an
    // unsigned number into `error`.
    const auto failed = [&error](HRESULT hr, const char* what) {
        if (hr == AVIERR_OK) return false;
        error = std::string(what) + " failed (" + std::to_string(static_cast<std::uint32_t>(hr)) + ")";
        return true;
    };
    AVIFileInit();
    SStreams s;
    if (failed(AVIFileOpen(&s.file, path.c_str(), OF_WRITE | OF_CREATE), "opening the file")) return false;

    // Rows are padded to 4 bytes: 321 pixels take 963 bytes, stored in 964.
    const int stride = (m_width * 3 + 3) & ~3;
    AVISTREAMINFO info;
    info.fccType = streamtypeVIDEO;
    info.dwScale = 1;
    info.dwRate = static_cast<DWORD>(m_framesPerSecond);
    info.dwSuggestedBufferSize = static_cast<DWORD>(stride * m_height);
    info.rcFrame = RECT{0, 0, m_width, m_height};
    if (failed(AVIFileCreateStream(s.file, &s.raw, &info), "making the video stream")) return false;
    PAVISTREAM pictures = s.raw;
    if (!m_codec.empty()) {
        AVICOMPRESSOPTIONS options;
        AVICOMPRESSOPTIONS* list[1] = {&options};
        AVISaveOptions(nullptr, 0, 1, &s.raw, list, m_codec.c_str());
        const HRESULT made = AVIMakeCompressedStream(&s.compressed, s.raw, &options);
        // The options are freed before the result is checked, so both paths free them. The raw
        // stream stays as the source the compressed one reads.
        AVISaveOptionsFree(1, list);
        if (failed(made, "choosing the codec")) return false;
        pictures = s.compressed;
    }
    BITMAPINFOHEADER header;
    header.biWidth = m_width;
    // A positive height makes a bottom-up DIB, which is why the loop below fills rows from the
    // end.
    header.biHeight = m_height;
    header.biBitCount = 24;
    header.biSizeImage = static_cast<DWORD>(stride * m_height);
    if (failed(AVIStreamSetFormat(pictures, 0, &header, sizeof header), "setting the picture format")) return false;

    const WAVEFORMATEX wave = Pcm16Format(static_cast<DWORD>(m_samplesPerSecond), static_cast<WORD>(m_channels));
    if (m_sound) {
        AVISTREAMINFO sound;
        sound.fccType = streamtypeAUDIO;
        // Scale and rate in bytes give rate / scale = samples per second: 22050 Hz mono is 44100 /
        // 2.
        sound.dwScale = wave.nBlockAlign;
        sound.dwRate = wave.nAvgBytesPerSec;
        if (failed(AVIFileCreateStream(s.file, &s.sound, &sound), "making the sound stream") ||
            failed(AVIStreamSetFormat(s.sound, 0, &wave, sizeof wave), "setting the sound format"))
            return false;
    }

    std::vector<std::uint8_t> bits(static_cast<std::size_t>(stride) * m_height);
    std::vector<std::int16_t> pcm;
    for (int frame = 0; frame < m_frames; ++frame) {
        // DIB rows: bottom-up, blue, green, red.
        for (int y = 0; y < m_height; ++y) {
            std::uint8_t* row = &bits[static_cast<std::size_t>(m_height - 1 - y) * stride];
            for (int x = 0; x < m_width; ++x) {
                const std::uint32_t c = m_picture(frame, x, y);
                // 0xRRGGBB is stored as blue, green, red: red 0xFF0000 becomes 00 00 FF.
                row[x * 3 + 0] = static_cast<std::uint8_t>(c);
                row[x * 3 + 1] = static_cast<std::uint8_t>(c >> 8);
                row[x * 3 + 2] = static_cast<std::uint8_t>(c >> 16);
            }
        }
        if (failed(AVIStreamWrite(pictures, frame, 1, bits.data(), static_cast<LONG>(bits.size()), AVIIF_KEYFRAME,
                                  nullptr, nullptr),
                   "writing a picture"))
            return false;
        if (!m_sound) continue;
        // The samples that play during this frame.
        const std::int64_t first = static_cast<std::int64_t>(frame) * m_samplesPerSecond / m_framesPerSecond;
        const std::int64_t last = static_cast<std::int64_t>(frame + 1) * m_samplesPerSecond / m_framesPerSecond;
        if (last <= first) continue;
        pcm.resize(static_cast<std::size_t>(last - first) * m_channels);
        for (std::int64_t i = first; i < last; ++i)
            for (int c = 0; c < m_channels; ++c) pcm[static_cast<std::size_t>((i - first) * m_channels + c)] = m_sound(i, c);
        if (failed(AVIStreamWrite(s.sound, static_cast<LONG>(first), static_cast<LONG>(last - first), pcm.data(),
                                  static_cast<LONG>(pcm.size() * sizeof(std::int16_t)), 0, nullptr, nullptr),
                   "writing sound"))
            return false;
    }
    return true;
}

}  // namespace vyxWriters
