#include "content/textures/vyxImageFiles.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/vyxLog.h"
#include "platform/system/vyxPathResolver.h"

using vyxPlatform::CPathResolver;

namespace vyxLib {

namespace {
constexpr std::size_t kTgaHeaderBytes = 18;
constexpr int kTgaMaxSide = 0xFFFF;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }
}  // namespace

namespace {

// An uncompressed true-colour TGA of 3 (red, green, blue) or 4 (and alpha) bytes a pixel, rows in
// the order given (the header says bottom row first).
bool WriteTrueColourTGA(const char* path, int width, int height, const std::uint8_t* pixels, int channels) {
    if (!path) return false;
    if (width < 0 || height < 0 || width > kTgaMaxSide || height > kTgaMaxSide ||
        (!pixels && width > 0 && height > 0)) {
        LogPrint("WriteTGA: \"%s\" refused: a %d x %d picture does not fit the format", path, width, height);
        return false;
    }
    // The file is built in memory with red and blue exchanged, so the caller's pixels are never touched.
    const std::size_t pixelBytes = std::size_t(width) * std::size_t(height) * static_cast<std::size_t>(channels);
    std::string data(kTgaHeaderBytes, '\0');
    data[2] = 2;  // uncompressed true colour
    data[12] = static_cast<char>(width & 0xFF);
    data[13] = static_cast<char>(width >> 8);
    data[14] = static_cast<char>(height & 0xFF);
    data[15] = static_cast<char>(height >> 8);
    data[16] = static_cast<char>(channels * 8);
    data[17] = static_cast<char>(channels == 4 ? 8 : 0);   // the alpha bits of a pixel
    if (pixelBytes) data.append(reinterpret_cast<const char*>(pixels), pixelBytes);
    auto* p = reinterpret_cast<std::uint8_t*>(data.data() + kTgaHeaderBytes);
    for (std::size_t i = 0; i < pixelBytes; i += static_cast<std::size_t>(channels)) std::swap(p[i], p[i + 2]);

    if (!CPathResolver::AdmitsWrite(path)) return false;   // refused, and logged so
    FILE* f = CPathResolver::Open(path, "wb");
    if (!f) {
        LogPrint("WriteTGA: can't create \"%s\"", path);
        return false;
    }
    const bool written = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    if (std::fclose(f) != 0 || !written) {
        // A cut-off picture would be read back as damaged; leave none behind.
        CPathResolver::Remove(path);
        LogPrint("WriteTGA: can't write \"%s\"", path);
        return false;
    }
    return true;
}

}  // namespace

bool WriteTGA(const char* path, int width, int height, const std::uint8_t* pixels) {
    return WriteTrueColourTGA(path, width, height, pixels, 3);
}

bool WriteTGAWithAlpha(const char* path, int width, int height, const std::uint8_t* pixels) {
    return WriteTrueColourTGA(path, width, height, pixels, 4);
}

void SwapRedBlue(std::uint8_t* pixels, int width, int height) {
    if (!pixels || width <= 0 || height <= 0) return;
    std::uint8_t* end = pixels + std::size_t(width) * std::size_t(height) * 3;
    for (std::uint8_t* p = pixels; p != end; p += 3) std::swap(p[0], p[2]);
}

void StripExtension(std::string_view path, std::string& out) {
    // A '.' in the last place is not an extension; one before the last separator names a folder.
    const std::size_t dot = path.size() < 2 ? std::string_view::npos : path.rfind('.', path.size() - 2);
    const std::size_t separator = path.find_last_of("/\\");
    if (dot == std::string_view::npos || (separator != std::string_view::npos && separator > dot))
        out.assign(path);
    else
        out.assign(path.substr(0, dot));
}

void GetFileTitle(std::string_view path, std::string& out) {
    std::string stripped;
    StripExtension(path, stripped);
    std::size_t start = 0;
    for (std::size_t i = stripped.size() >= 2 ? stripped.size() - 1 : 0; i-- > 0;) {
        if (IsSeparator(stripped[i])) {
            start = i + 1;
            break;
        }
    }
    out.assign(stripped, start, std::string::npos);
}

}  // namespace vyxLib
