// A WAV file image decoded by freealut: the samples with their OpenAL format and rate. freealut does
// not check its reads against the image's end, so the chunks are walked here first, within the
// image, and freealut gets only a plain copy of the format and the samples: a cut-off or lying file
// is refused before it can read past the end. Every PCM, float, A-law and mu-law file is taken,
// in the plain or the extensible header: 8- and 16-bit PCM mono and stereo pass as they are, every
// other kind becomes 16-bit PCM, more than two channels mixed into one. Compressed kinds are
// refused, the error naming the format. freealut wants a current OpenAL context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CWavData {
public:
    CWavData() = default;
    ~CWavData();
    CWavData(const CWavData&) = delete;
    CWavData& operator=(const CWavData&) = delete;

    // False, with the reason in GetError, for an image that is no WAV or is damaged.
    bool Decode(const void* image, size_t size);
    const void* GetData() const { return m_data; }
    int GetSize() const { return m_size; }
    int GetFormat() const { return m_format; }
    int GetFrequency() const { return m_frequency; }
    const std::string& GetError() const { return m_error; }

private:
    struct SFormat {
        std::uint16_t tag = 0;   // the kind, the extensible header's sub-format resolved
        int channels = 0;
        std::uint32_t rate = 0;
        int blockAlign = 0;      // bytes of one frame
        int bits = 0;
        int sampleBytes = 0;     // bytes of one channel's sample
    };

    void Free();
    // The image as "RIFF" / "fmt " (16 bytes) / "data" of 8- or 16-bit PCM, checked against its
    // size; false with the reason in m_error.
    bool Rebuild(const void* image, size_t size, std::string& out);
    bool ReadFormat(const std::uint8_t* chunk, std::uint32_t length, SFormat& f);
    bool Convert(const SFormat& f, const std::uint8_t* data, std::uint32_t length, std::string& out);
    // One channel's sample at `p` as 16-bit PCM.
    static std::int16_t Sample(const SFormat& f, const std::uint8_t* p);

    void* m_data = nullptr;
    int m_size = 0;
    int m_format = 0;
    int m_frequency = 0;
    std::string m_error;
};
