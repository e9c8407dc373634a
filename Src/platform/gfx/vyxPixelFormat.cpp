#include "platform/gfx/vyxPixelFormat.h"

#include <cstring>

namespace vyxPlatform::gfx {

namespace {

// A 16-bit format: where each channel sits and how wide it is (width 0: absent, reads as opaque).
struct Packed16 {
    int rShift, rBits, gShift, gBits, bShift, bBits, aShift, aBits;
};

bool Packed16For(D3DFORMAT format, Packed16* layout) {
    switch (format) {
    case D3DFMT_R5G6B5: *layout = {11, 5, 5, 6, 0, 5, 0, 0}; return true;
    case D3DFMT_X1R5G5B5: *layout = {10, 5, 5, 5, 0, 5, 0, 0}; return true;
    case D3DFMT_A1R5G5B5: *layout = {10, 5, 5, 5, 0, 5, 15, 1}; return true;
    case D3DFMT_A4R4G4B4: *layout = {8, 4, 4, 4, 0, 4, 12, 4}; return true;
    case D3DFMT_X4R4G4B4: *layout = {8, 4, 4, 4, 0, 4, 0, 0}; return true;
    default: return false;
    }
}

// Widens an n-bit channel to 8 bits by bit replication (full scale stays full scale).
std::uint8_t Expand(unsigned value, int bits) {
    unsigned out = 0;
    for (int filled = 0; filled < 8; filled += bits) out = (out << bits) | value;
    return static_cast<std::uint8_t>(out >> ((8 + bits - 1) / bits * bits - 8));
}

unsigned Channel(std::uint16_t v, int shift, int bits) {
    return (v >> shift) & ((1u << bits) - 1);
}

}  // namespace

UINT CPixelFormat::BytesPerPixel(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: return 4;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: return 2;
    default: return 0;
    }
}

bool CPixelFormat::HasAlpha(D3DFORMAT format) {
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_A1R5G5B5 || format == D3DFMT_A4R4G4B4;
}

void CPixelFormat::ToBgra(D3DFORMAT format, const std::uint8_t* src, std::uint8_t* bgra, std::size_t pixels) {
    Packed16 layout;
    if (!Packed16For(format, &layout)) {
        std::memcpy(bgra, src, pixels * 4);
        return;
    }
    for (std::size_t i = 0; i < pixels; ++i) {
        const auto v = static_cast<std::uint16_t>(src[2 * i] | (src[2 * i + 1] << 8));
        bgra[4 * i + 0] = Expand(Channel(v, layout.bShift, layout.bBits), layout.bBits);
        bgra[4 * i + 1] = Expand(Channel(v, layout.gShift, layout.gBits), layout.gBits);
        bgra[4 * i + 2] = Expand(Channel(v, layout.rShift, layout.rBits), layout.rBits);
        bgra[4 * i + 3] = layout.aBits ? Expand(Channel(v, layout.aShift, layout.aBits), layout.aBits) : 0xFF;
    }
}

void CPixelFormat::FromBgra(D3DFORMAT format, const std::uint8_t* bgra, std::uint8_t* dst, std::size_t pixels) {
    Packed16 layout;
    if (!Packed16For(format, &layout)) {
        std::memcpy(dst, bgra, pixels * 4);
        return;
    }
    auto narrow = [](std::uint8_t value, int shift, int bits) {
        return bits ? static_cast<unsigned>(value >> (8 - bits)) << shift : 0u;
    };
    for (std::size_t i = 0; i < pixels; ++i) {
        const unsigned v = narrow(bgra[4 * i + 0], layout.bShift, layout.bBits) |
                           narrow(bgra[4 * i + 1], layout.gShift, layout.gBits) |
                           narrow(bgra[4 * i + 2], layout.rShift, layout.rBits) |
                           narrow(bgra[4 * i + 3], layout.aShift, layout.aBits);
        dst[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
        dst[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
}

}  // namespace vyxPlatform::gfx
