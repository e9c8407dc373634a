// Image files through the engine's image class, read as a BMP and as a TGA, then flipped and resized.
#include <cstdint>

#include "FuzzInput.h"
#include "content/textures/vyxImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::Quiet();
    for (const char* extension : {"bmp", "tga"}) {
        const fuzzsupport::InputFile file(data, size, extension);
        CImage image;
        if (!image.LoadFile(file.Path().c_str()) || !image.GetPixels()) continue;
        image.Flip();
        image.Resize(image.GetWidth() / 2 + 1, image.GetHeight() + 1);
    }
    return 0;
}
