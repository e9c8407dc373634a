/*
 * Decodes a WAV image in two stages. Rebuild walks the RIFF chunks within the image's bounds and
 * writes a canonical copy that holds only a 16-byte format chunk and the data chunk. Decode then
 * hands that copy to freealut and keeps the samples, format and rate it returns. A failure at
 * either stage leaves no samples, and the reason is in m_error.
 */
#include "media/vyxWavData.h"

#include <AL/alut.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "content/vyxByteCursor.h"

namespace {

constexpr std::size_t kFormatBytes = 16;

std::uint32_t U32(const std::uint8_t* p) {
    // Reads little-endian, the byte order RIFF stores its numbers in.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

}  // namespace

CWavData::~CWavData() { Free(); }

void CWavData::Free() {
    std::free(m_data);
    m_data = nullptr;
    m_size = 0;
}

bool CWavData::Decode(const void* image, size_t size) {
    // Any earlier samples are released first, so a failed decode never leaves an old result
    // behind.
    Free();
    m_error.clear();
    // The limit keeps the size within the int range that the ALsizei casts below need.
    if (!image || size == 0 || size > INT_MAX) {
        m_error = size == 0 ? "empty file" : "file too large";
        return false;
    }
    std::string plain;
    if (!Rebuild(image, size, plain)) return false;
    // The loaders need freealut set up; once is enough, and a repeated call is refused harmlessly.
    alutInitWithoutContext(nullptr, nullptr);
    // Clears any leftover error, so the error read after a failed load belongs to this load.
    alutGetError();
    ALenum format = 0;
    ALsizei bytes = 0;
    ALfloat frequency = 0.0f;
    m_data = alutLoadMemoryFromFileImage(plain.data(), static_cast<ALsizei>(plain.size()), &format, &bytes, &frequency);
    if (!m_data) {
        m_error = alutGetErrorString(alutGetError());
        return false;
    }
    if (bytes <= 0 || frequency < 1.0f || frequency > static_cast<float>(INT_MAX)) {
        Free();
        m_error = "no samples or no sample rate";
        return false;
    }
    m_size = bytes;
    m_format = format;
    // The rate is truncated: 22050.7 Hz becomes 22050.
    m_frequency = static_cast<int>(frequency);
    return true;
}

bool CWavData::Rebuild(const void* image, size_t size, std::string& out) {
    CByteCursor in(image, size);
    const std::uint8_t* riff = in.Take(12);
    if (!riff || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        m_error = "not a RIFF WAVE file";
        return false;
    }
    const std::uint8_t* format = nullptr;
    for (;;) {
        const std::uint8_t* header = in.Take(8);
        if (!header) {
            // Running out of chunks ends the walk, and the reason names whichever of the two
            // chunks was never seen.
            m_error = format ? "no data chunk" : "no format chunk";
            return false;
        }
        const std::uint32_t length = U32(header + 4);
        // Take fails when the declared length runs past the image's end, so a lying length is
        // refused here.
        const std::uint8_t* body = in.Take(length);
        if (!body) {
            m_error = "a chunk runs past the end of the file";
            return false;
        }
        if (std::memcmp(header, "fmt ", 4) == 0) {
            if (length < kFormatBytes) {
                m_error = "format chunk too short";
                return false;
            }
            // A later format chunk replaces an earlier one, and any bytes past the first 16 are
            // dropped.
            format = body;
        } else if (std::memcmp(header, "data", 4) == 0) {
            if (!format) {
                m_error = "data before the format chunk";
                return false;
            }
            out.reserve(44 + length);
            out.append("RIFF");
            // The RIFF size counts everything after its own field, 4 + 8 + 16 + 8 + length: a
            // 1000-byte data chunk gives 1036 here and a 1044-byte image.
            PutU32(out, static_cast<std::uint32_t>(4 + 8 + kFormatBytes + 8 + length));
            out.append("WAVEfmt ");
            PutU32(out, kFormatBytes);
            out.append(reinterpret_cast<const char*>(format), kFormatBytes);
            out.append("data");
            PutU32(out, length);
            out.append(reinterpret_cast<const char*>(body), length);
            return true;
        }
        // Chunks of odd length carry a pad byte.
        if (length % 2 != 0) in.Skip(1);
    }
}
