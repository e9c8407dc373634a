// Encodes 16-bit samples as an Ogg Vorbis file (libvorbisenc, variable bit rate). Any channel count
// the format allows (1..255): the engine plays mono and stereo, the tests make others to see them
// refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vyxWriters {

class CWavWriter;

class COggWriter {
public:
    // Quality from -0.1 (smallest) to 1.0 (best).
    explicit COggWriter(float quality = 0.4f) : m_quality(quality) {}

    // Interleaved samples; none gives a file with its headers only (a stream of length 0). Empty on
    // an encoder failure (a rate or channel count the encoder refuses).
    std::vector<std::uint8_t> Encode(const std::vector<std::int16_t>& samples, int channels, int rate) const;
    std::vector<std::uint8_t> Encode(const CWavWriter& wav) const;
    // A chained file: each part a complete stream of its own (its own channels and rate), one after
    // the other. Empty when a part cannot be encoded.
    std::vector<std::uint8_t> EncodeChain(const std::vector<const CWavWriter*>& parts) const;
    bool Save(const std::string& path, const CWavWriter& wav) const;

private:
    std::vector<std::uint8_t> EncodeLink(const std::vector<std::int16_t>& samples, int channels, int rate,
                                         int serial) const;

    float m_quality;
};

}  // namespace vyxWriters
