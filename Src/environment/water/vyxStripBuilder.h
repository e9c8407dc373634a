// Turns an indexed triangle list into triangle strips, optionally joined into one strip through
// repeated (degenerate) indices.
#pragma once

#include <cstdint>
#include <vector>

#include "environment/water/vyxChunkArray.h"
#include "environment/water/vyxStripAdjacency.h"

struct CStripBuildParams {
    std::uint32_t faceCount = 0;
    const std::uint32_t* indices32 = nullptr;  // three per face; used when not null
    const std::uint16_t* indices16 = nullptr;
    std::uint8_t output16 = 0;             // output indices as uint16 (else uint32)
    std::uint8_t oneSided = 0;             // keep every triangle's winding
    std::uint8_t leastConnectedStart = 0;  // start strips at the faces with the fewest neighbours
    std::uint8_t join = 0;                 // join all strips into one
};

// Arrays owned by the builder, valid until it is destroyed or initialised again.
struct STRIPERRESULT {
    std::uint32_t stripCount = 0;
    const std::uint32_t* stripLengths = nullptr;
    const void* stripIndices = nullptr;  // uint16 or uint32 per the output flag, all strips in a row
};

class CStripBuilder {
public:
    // False when an edge is shared by more than two faces.
    bool Init(const CStripBuildParams& params);
    // False without a successful Init; the result is then left untouched.
    bool Compute(STRIPERRESULT& result);

private:
    struct SCandidate {
        std::vector<std::uint32_t> vertices;
        std::vector<std::uint32_t> faces;
        std::uint32_t length = 0;
        std::uint32_t forwardLength = 0;
    };
    std::uint32_t BuildBestStrip(std::uint32_t face);
    void TrackCandidate(std::uint32_t face, std::uint32_t a, std::uint32_t b, SCandidate& candidate);
    std::uint32_t Track(std::uint32_t face, std::uint32_t a, std::uint32_t b, std::uint32_t* vertices,
                        std::uint32_t* faces);
    void StoreIndex(CChunkArray& array, std::uint32_t value) const;
    void JoinStrips(STRIPERRESULT& result);

    CStripAdjacency m_adjacency;
    bool m_hasAdjacency = false;
    std::uint32_t m_stripCount = 0;
    CChunkArray m_lengths;
    CChunkArray m_indices;
    std::uint32_t m_joinedLength = 0;
    CChunkArray m_joined;
    bool m_output16 = false, m_oneSided = false, m_leastConnected = false, m_join = false;
    std::vector<std::uint8_t> m_tags;  // the face is already in a strip
    SCandidate m_candidates[3];
};
