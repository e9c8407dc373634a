// A WAV file image decoded by freealut: the samples with their OpenAL format and rate. freealut does
// not check its reads against the image's end, so the chunks are walked here first, within the
// image, and freealut gets only a plain copy of the format and the samples: a cut-off or lying file
// is refused before it can read past the end. freealut wants a current OpenAL context.
#pragma once

#include <cstddef>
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
    void Free();
    // The image as "RIFF" / "fmt " (16 bytes) / "data", checked against its size; false with the
    // reason in m_error.
    bool Rebuild(const void* image, size_t size, std::string& out);

    void* m_data = nullptr;
    int m_size = 0;
    int m_format = 0;
    int m_frequency = 0;
    std::string m_error;
};
