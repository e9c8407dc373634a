// A plain in-memory picture: a few bytes per pixel, rows one after another without padding. The scene
// generator reads BMP and TGA pictures through it and photographs are written from it as JPEG files.
#pragma once

#include <cstdint>
#include <memory>

class CImage {
public:
    // The file readers refuse larger pictures.
    static constexpr int kMaxSide = 16384;

    CImage();
    virtual ~CImage();
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    // False for channels outside 0..4, a side of 0 or less, or when the pixels cannot be allocated.
    // The pixels are left uninitialised.
    bool Create(int width, int height, int channels);
    // By the extension: "bmp" and "tga" are read from disk; "jpg" and "jpeg" are not decoded and give
    // an empty image. A BMP keeps its rows bottom row first; a TGA comes out top row first, each row
    // left to right, and opaque unless its header gives alpha bits (the texture decoder's rules).
    bool LoadFile(const char* path);
    // Reverses the order of the rows; unchanged when the new buffer cannot be allocated.
    void Flip();
    // Bilinear resampling; the old image stays when the new one cannot be allocated.
    bool Resize(int width, int height);
    // A 3-channel red, green, blue image as a JPEG file, last stored row at the top of the picture.
    // The file is replaced whole or not at all.
    bool SaveJPEG(const char* path, int quality);

    std::uint32_t GetChannels() const { return m_channels; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    std::uint8_t* GetPixels() { return m_pixels.get(); }
    const std::uint8_t* GetPixels() const { return m_pixels.get(); }
    // True while the pixel bytes are in the file's blue, green, red (alpha) order.
    bool IsFileOrder() const { return m_fileOrder != 0; }

private:
    bool LoadBMP(const char* path);
    bool LoadTGA(const char* path);
    void Clear();
    void Adopt(std::unique_ptr<std::uint8_t[]> pixels, int width, int height, std::uint32_t channels,
               bool fileOrder);

    std::uint32_t m_channels = 0;
    int m_width = 0;
    int m_height = 0;
    std::unique_ptr<std::uint8_t[]> m_pixels;
    std::uint32_t m_fileOrder = 0;
};
