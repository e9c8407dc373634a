#include "platform/gfx/vyxDxtBlock.h"

namespace vyxPlatform::gfx {

namespace {

unsigned Word(const std::uint8_t* p) { return p[0] | (p[1] << 8); }

// R5G6B5 to B, G, R with bit replication (0x1F becomes 0xFF).
void Expand565(unsigned c, unsigned* bgr) {
    const unsigned r = (c >> 11) & 0x1F, g = (c >> 5) & 0x3F, b = c & 0x1F;
    bgr[0] = (b << 3) | (b >> 2);
    bgr[1] = (g << 2) | (g >> 4);
    bgr[2] = (r << 3) | (r >> 2);
}

}  // namespace

void CDxtBlock::Decode(D3DFORMAT format, const std::uint8_t* block, std::uint8_t* bgra) {
    switch (format) {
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
    const std::uint32_t indices = block[4] | (block[5] << 8) | (block[6] << 16) | (std::uint32_t{block[7]} << 24);
    for (int i = 0; i < 16; ++i) {
        const unsigned* colour = palette[(indices >> (2 * i)) & 3];
        for (int ch = 0; ch < 4; ++ch) bgra[4 * i + ch] = static_cast<std::uint8_t>(colour[ch]);
    }
}

void CDxtBlock::DecodeExplicitAlpha(const std::uint8_t* block, std::uint8_t* bgra) {
    for (int i = 0; i < 16; ++i) {
        const unsigned nibble = (block[i / 2] >> (4 * (i & 1))) & 0xF;
        bgra[4 * i + 3] = static_cast<std::uint8_t>(nibble * 0x11);
    }
}

void CDxtBlock::DecodeInterpolatedAlpha(const std::uint8_t* block, std::uint8_t* bgra) {
    const unsigned a0 = block[0], a1 = block[1];
    unsigned alphas[8] = {a0, a1};
    if (a0 > a1) {
        for (unsigned i = 1; i < 7; ++i) alphas[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
    } else {
        for (unsigned i = 1; i < 5; ++i) alphas[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
        alphas[6] = 0;
        alphas[7] = 0xFF;
    }
    std::uint64_t indices = 0;
    for (int i = 0; i < 6; ++i) indices |= std::uint64_t{block[2 + i]} << (8 * i);
    for (int i = 0; i < 16; ++i) bgra[4 * i + 3] = static_cast<std::uint8_t>(alphas[(indices >> (3 * i)) & 7]);
}

}  // namespace vyxPlatform::gfx
