#include "platform/gfx/vyxPngWriter.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>

#include "platform/gfx/vyxGfxLog.h"
#include "platform/system/vyxAtomicFile.h"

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
    // Encoded in memory, then written as any file the engine keeps: through the resolver, beside
    // the target under a name no link can have taken.
    char* buffer = nullptr;
    std::size_t size = 0;
    FILE* memory = ::open_memstream(&buffer, &size);
    if (!memory) {
        GfxLog("Screenshot: no memory to encode \"" + path + "\"");
        return false;
    }
    const bool encoded = EncodePng(memory, width, height, rgb.data());
    const bool closed = std::fclose(memory) == 0;
    const std::string png = encoded && closed ? std::string(buffer, size) : std::string();
    std::free(buffer);
    if (png.empty()) {
        GfxLog("Screenshot: could not encode \"" + path + "\"");
        return false;
    }
    return CAtomicFile::Write(path, png);   // a failure is logged there
}

}  // namespace vyxPlatform::gfx
