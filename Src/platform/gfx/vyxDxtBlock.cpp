/*
 * Converts 4x4 pixel blocks between B,G,R,A bytes and the DXT1, DXT3 and DXT5 layouts. Decode and
 * Encode split the work by format. DXT1 is only the 8-byte colour half, while DXT3 and DXT5 put an
 * 8-byte alpha half first and the colour half at byte 8. The colour encoder takes its end points
 * from the main axis of the block's colours. It builds its palette with the same rounding the
 * decoder uses, so each index is chosen against the colour a reader will get back.
 */
#include "platform/gfx/vyxDxtBlock.h"

#include <algorithm>
#include <cmath>

namespace vyxPlatform::gfx {

namespace {

// Little-endian 16-bit read: byte 0 is the low half.
unsigned Word(const std::uint8_t* p) { return p[0] | (p[1] << 8); }

void PutWord(std::uint8_t* p, unsigned v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// B, G, R to R5G6B5, rounded.
unsigned Pack565(const float* bgr) {
    // Scales 0..255 to 0..top and clamps. For top 31, the value 128 gives round(15.56) = 16 and
    // 255 gives 31.
    const auto channel = [](float v, unsigned top) {
        const float scaled = std::round(v * static_cast<float>(top) / 255.0f);
        return static_cast<unsigned>(scaled < 0 ? 0 : scaled > static_cast<float>(top) ? top : scaled);
    };
    return channel(bgr[2], 31) << 11 | channel(bgr[1], 63) << 5 | channel(bgr[0], 31);
}

// The four colours a block's two end points give, as the decoder makes them (B, G, R).
void Palette(unsigned c0, unsigned c1, bool fourColours, unsigned palette[4][3]);

// Squared distance of a pixel's B, G, R bytes from a palette colour. It is at most 3 * 255 * 255,
// so it fits in unsigned.
unsigned Distance(const std::uint8_t* bgr, const unsigned* colour) {
    unsigned sum = 0;
    for (int ch = 0; ch < 3; ++ch) {
        const int d = static_cast<int>(bgr[ch]) - static_cast<int>(colour[ch]);
        sum += static_cast<unsigned>(d * d);
    }
    return sum;
}

// R5G6B5 to B, G, R with bit replication (0x1F becomes 0xFF).
void Expand565(unsigned c, unsigned* bgr) {
    const unsigned r = (c >> 11) & 0x1F, g = (c >> 5) & 0x3F, b = c & 0x1F;
    // The top bits are repeated into the low ones: green 32 becomes (32 << 2) | (32 >> 4) = 130.
    bgr[0] = (b << 3) | (b >> 2);
    bgr[1] = (g << 2) | (g >> 4);
    bgr[2] = (r << 3) | (r >> 2);
}

void Palette(unsigned c0, unsigned c1, bool fourColours, unsigned palette[4][3]) {
    Expand565(c0, palette[0]);
    Expand565(c1, palette[1]);
    for (int ch = 0; ch < 3; ++ch) {
        const unsigned a = palette[0][ch], b = palette[1][ch];
        // Rounded thirds or half of the end points. With a = 0 and b = 255, four colours give 85
        // and 170, while three give 128 and a black fourth.
        palette[2][ch] = fourColours ? (2 * a + b + 1) / 3 : (a + b + 1) / 2;
        palette[3][ch] = fourColours ? (a + 2 * b + 1) / 3 : 0;
    }
}

}  // namespace

// Any format other than DXT1 and DXT3 is read as DXT5, with interpolated alpha.
void CDxtBlock::Decode(D3DFORMAT format, const std::uint8_t* block, std::uint8_t* bgra) {
    switch (format) {
    // The colour half starts at byte 0. Punch-through lets c0 <= c1 select three colours plus
    // transparent black.
    case D3DFMT_DXT1: DecodeColours(block, true, bgra); break;
    case D3DFMT_DXT3:
        DecodeColours(block + 8, false, bgra);
        DecodeExplicitAlpha(block, bgra);
        break;
    default:
        DecodeColours(block + 8, false, bgra);
        DecodeInterpolatedAlpha(block, bgra);
        break;
    }
}

void CDxtBlock::DecodeColours(const std::uint8_t* block, bool punchThrough, std::uint8_t* bgra) {
    const unsigned c0 = Word(block), c1 = Word(block + 2);
    unsigned palette[4][4];  // B, G, R, A
    Expand565(c0, palette[0]);
    Expand565(c1, palette[1]);
    palette[0][3] = palette[1][3] = 0xFF;
    // DXT3 and DXT5 pass punchThrough false, so they get four opaque colours whatever the order of
    // c0 and c1.
    const bool fourColours = !punchThrough || c0 > c1;
    for (int ch = 0; ch < 3; ++ch) {
        const unsigned a = palette[0][ch], b = palette[1][ch];
        if (fourColours) {
            palette[2][ch] = (2 * a + b + 1) / 3;
            palette[3][ch] = (a + 2 * b + 1) / 3;
        } else {
            palette[2][ch] = (a + b + 1) / 2;
            palette[3][ch] = 0;
        }
    }
    palette[2][3] = 0xFF;
    palette[3][3] = fourColours ? 0xFF : 0;
    // Pixel i's index sits in bits 2i and 2i+1, so pixel 0 is the low two bits of byte 4. Byte 7
    // is widened before its shift so it lands unsigned in the top byte.
    const std::uint32_t indices = block[4] | (block[5] << 8) | (block[6] << 16) | (std::uint32_t{block[7]} << 24);
    for (int i = 0; i < 16; ++i) {
        const unsigned* colour = palette[(indices >> (2 * i)) & 3];
        for (int ch = 0; ch < 4; ++ch) bgra[4 * i + ch] = static_cast<std::uint8_t>(colour[ch]);
    }
}

void CDxtBlock::DecodeExplicitAlpha(const std::uint8_t* block, std::uint8_t* bgra) {
    for (int i = 0; i < 16; ++i) {
        // Two pixels share a byte, the even pixel in the low nibble. Multiplying by 0x11 turns 0xF
        // into 0xFF and 0x8 into 0x88.
        const unsigned nibble = (block[i / 2] >> (4 * (i & 1))) & 0xF;
        bgra[4 * i + 3] = static_cast<std::uint8_t>(nibble * 0x11);
    }
}

void CDxtBlock::DecodeInterpolatedAlpha(const std::uint8_t* block, std::uint8_t* bgra) {
    const unsigned a0 = block[0], a1 = block[1];
    unsigned alphas[8] = {a0, a1};
    // When a0 > a1 there are six interpolated steps; a0 = 255, a1 = 0 gives alphas[2] = (6 * 255 +
    // 3) / 7 = 219. Otherwise there are four steps plus a fixed 0 and 255.
    if (a0 > a1) {
        for (unsigned i = 1; i < 7; ++i) alphas[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
    } else {
        for (unsigned i = 1; i < 5; ++i) alphas[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
        alphas[6] = 0;
        alphas[7] = 0xFF;
    }
    std::uint64_t indices = 0;
    // Six bytes hold sixteen 3-bit indices (48 bits), with pixel 0 in the low bits of byte 2.
    for (int i = 0; i < 6; ++i) indices |= std::uint64_t{block[2 + i]} << (8 * i);
    for (int i = 0; i < 16; ++i) bgra[4 * i + 3] = static_cast<std::uint8_t>(alphas[(indices >> (3 * i)) & 7]);
}

// Matches Decode's layout: any format other than DXT1 and DXT3 is written as DXT5.
void CDxtBlock::Encode(D3DFORMAT format, const std::uint8_t* bgra, std::uint8_t* block) {
    switch (format) {
    case D3DFMT_DXT1: EncodeColours(bgra, true, block); break;
    case D3DFMT_DXT3:
        EncodeExplicitAlpha(bgra, block);
        EncodeColours(bgra, false, block + 8);
        break;
    default:
        EncodeInterpolatedAlpha(bgra, block);
        EncodeColours(bgra, false, block + 8);
        break;
    }
}

void CDxtBlock::EncodeColours(const std::uint8_t* bgra, bool punchThrough, std::uint8_t* block) {
    bool opaque[16];
    int count = 0;
    float mean[3] = {};
    for (int i = 0; i < 16; ++i) {
        // Only DXT1 drops pixels. Those with alpha below 128 become transparent and are left out
        // of the mean, the axis and the end points.
        opaque[i] = !punchThrough || bgra[4 * i + 3] >= 128;
        if (!opaque[i]) continue;
        ++count;
        for (int ch = 0; ch < 3; ++ch) mean[ch] += bgra[4 * i + ch];
    }
    const bool transparent = count < 16;
    if (count == 0) {
        // Every pixel transparent: three-colour mode (c0 <= c1), every index 3.
        PutWord(block, 0);
        PutWord(block + 2, 0);
        for (int i = 4; i < 8; ++i) block[i] = 0xFF;
        return;
    }
    // Here count is at least 1, so the division is defined.
    for (float& m : mean) m /= static_cast<float>(count);
    // The main axis of the colours: a few rounds of power iteration on their covariance.
    float cov[3][3] = {};
    for (int i = 0; i < 16; ++i) {
        if (!opaque[i]) continue;
        float d[3];
        for (int ch = 0; ch < 3; ++ch) d[ch] = bgra[4 * i + ch] - mean[ch];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) cov[r][c] += d[r] * d[c];
    }
    // Starting from the covariance's column of the most varied channel: never orthogonal to the
    // main axis, however the channels go together or against each other.
    int widest = 0;
    for (int ch = 1; ch < 3; ++ch)
        if (cov[ch][ch] > cov[widest][widest]) widest = ch;
    float axis[3] = {cov[0][widest], cov[1][widest], cov[2][widest]};
    for (int round = 0; round < 8; ++round) {
        float next[3];
        for (int r = 0; r < 3; ++r) next[r] = cov[r][0] * axis[0] + cov[r][1] * axis[1] + cov[r][2] * axis[2];
        // Each round rescales by the largest component rather than the length. The direction is
        // kept and no square root is needed.
        const float length = std::max({std::fabs(next[0]), std::fabs(next[1]), std::fabs(next[2])});
        // A zero covariance, as when every counted pixel has the same colour, leaves no axis.
        // Every projection below is then 0, and both ends fall on the first counted pixel.
        if (length < 1e-6f) break;
        for (int ch = 0; ch < 3; ++ch) axis[ch] = next[ch] / length;
    }
    // The end points: the colours lying furthest along the axis either way.
    float low = 0, high = 0;
    int lowAt = -1, highAt = -1;
    for (int i = 0; i < 16; ++i) {
        if (!opaque[i]) continue;
        float t = 0;
        for (int ch = 0; ch < 3; ++ch) t += (bgra[4 * i + ch] - mean[ch]) * axis[ch];
        // The first counted pixel seeds both ends. Later pixels replace them only with a strictly
        // lower or higher projection.
        if (lowAt < 0 || t < low) low = t, lowAt = i;
        if (highAt < 0 || t > high) high = t, highAt = i;
    }
    float ends[2][3];
    for (int ch = 0; ch < 3; ++ch) {
        // Both ends are real pixels of the block; the furthest one along the axis becomes c0
        // before ordering.
        ends[0][ch] = bgra[4 * highAt + ch];
        ends[1][ch] = bgra[4 * lowAt + ch];
    }
    unsigned c0 = Pack565(ends[0]), c1 = Pack565(ends[1]);
    // Four-colour blocks need c0 > c1 (DXT1 reads c0 <= c1 as three colours and a transparent one);
    // DXT3 and DXT5 always read four colours.
    const bool fourColours = !transparent;
    // Transparent DXT1 blocks need c0 <= c1, so the swap goes the other way for them. For DXT3 and
    // DXT5 the swap leaves c0 >= c1, which their decoding does not look at.
    if (fourColours ? c0 < c1 : c0 > c1) std::swap(c0, c1);
    unsigned palette[4][3];
    Palette(c0, c1, fourColours || !punchThrough || c0 > c1, palette);
    // In three-colour mode index 3 is transparent. Counted pixels therefore choose among 0..2, and
    // left-out pixels keep 3.
    const int choices = fourColours || !punchThrough ? 4 : 3;
    std::uint32_t indices = 0;
    for (int i = 0; i < 16; ++i) {
        unsigned best = 3;
        if (opaque[i]) {
            unsigned bestDistance = ~0u;
            for (int k = 0; k < choices; ++k) {
                const unsigned d = Distance(bgra + 4 * i, palette[k]);
                // The strict comparison keeps the lowest index on ties.
                if (d < bestDistance) bestDistance = d, best = static_cast<unsigned>(k);
            }
        }
        indices |= best << (2 * i);
    }
    // Equal end points in DXT1 read as three colours: index 3 would be transparent, so none is used.
    if (punchThrough && c0 == c1 && fourColours) indices = 0;
    PutWord(block, c0);
    PutWord(block + 2, c1);
    // Indices are written little-endian, pixel 0 in the low bits of byte 4.
    for (int i = 0; i < 4; ++i) block[4 + i] = static_cast<std::uint8_t>(indices >> (8 * i));
}

void CDxtBlock::EncodeExplicitAlpha(const std::uint8_t* bgra, std::uint8_t* block) {
    // Cleared first because each nibble is ORed in.
    for (int i = 0; i < 8; ++i) block[i] = 0;
    for (int i = 0; i < 16; ++i) {
        // Rounds to 4 bits: alpha 128 gives (1920 + 127) / 255 = 8, which reads back as 0x88.
        const unsigned nibble = (bgra[4 * i + 3] * 15u + 127u) / 255u;
        block[i / 2] = static_cast<std::uint8_t>(block[i / 2] | nibble << (4 * (i & 1)));
    }
}

void CDxtBlock::EncodeInterpolatedAlpha(const std::uint8_t* bgra, std::uint8_t* block) {
    unsigned a0 = 0, a1 = 255;
    for (int i = 0; i < 16; ++i) {
        // a0 ends as the block's greatest alpha and a1 as its least.
        a0 = std::max<unsigned>(a0, bgra[4 * i + 3]);
        a1 = std::min<unsigned>(a1, bgra[4 * i + 3]);
    }
    // Eight interpolated values need a0 > a1; a block of one alpha uses index 0 alone.
    unsigned alphas[8] = {a0, a1};
    // The same eight-value table the decoder builds when a0 > a1, so the nearest index is the
    // value read back.
    for (unsigned i = 1; i < 7; ++i) alphas[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
    std::uint64_t indices = 0;
    if (a0 > a1) {
        for (int i = 0; i < 16; ++i) {
            unsigned best = 0, bestDistance = ~0u;
            for (unsigned k = 0; k < 8; ++k) {
                const int d = static_cast<int>(bgra[4 * i + 3]) - static_cast<int>(alphas[k]);
                // d * d is at most 65025, so the unsigned comparison cannot wrap; ties keep the
                // lower index.
                if (static_cast<unsigned>(d * d) < bestDistance) bestDistance = static_cast<unsigned>(d * d), best = k;
            }
            indices |= std::uint64_t{best} << (3 * i);
        }
    }
    block[0] = static_cast<std::uint8_t>(a0);
    // When a0 == a1 the indices stay 0, and the decoder's four-step table still maps index 0 to
    // a0.
    block[1] = static_cast<std::uint8_t>(a1 < a0 ? a1 : a0);
    for (int i = 0; i < 6; ++i) block[2 + i] = static_cast<std::uint8_t>(indices >> (8 * i));
}

}  // namespace vyxPlatform::gfx
