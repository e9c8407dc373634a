#include "platform/gfx/vyxPngWriter.h"

#include <png.h>

#include <cstdio>

#include "platform/gfx/vyxGfxLog.h"
#include "platform/system/vyxPathResolver.h"

namespace vyxPlatform::gfx {

namespace {

// libpng reports errors by longjmp: everything with a destructor stays outside this function.
bool EncodePng(FILE* file, int width, int height, const std::uint8_t* rgb) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rgb + static_cast<std::size_t>(y) * width * 3));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool CPngWriter::WriteRgb(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb) {
    if (path.empty() || width <= 0 || height <= 0 ||
        rgb.size() < static_cast<std::size_t>(width) * height * 3) {
        GfxLog("Screenshot: refused to write \"" + path + "\": no picture or no file name");
        return false;
    }
    const std::string target = CPathResolver::Resolve(path);
    if (target.empty()) return false;   // a script's path leading out of its folder, refused and logged
    const std::string temporary = target + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        GfxLog("Screenshot: could not open \"" + temporary + "\"");
        return false;
    }
    const bool encoded = EncodePng(file, width, height, rgb.data());
    const bool closed = std::fclose(file) == 0;
    if (!encoded || !closed || std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::remove(temporary.c_str());
        GfxLog("Screenshot: could not write \"" + target + "\"");
        return false;
    }
    return true;
}

}  // namespace vyxPlatform::gfx
