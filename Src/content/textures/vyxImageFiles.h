// The stand-alone TGA writer (the console's glyph image, ocean bump frames) and the file-name helpers
// of the model code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vyxLib {
// Writes width x height red, green, blue triples as an uncompressed 24-bit TGA, rows in the order
// given (the header says bottom row first). The caller's pixels are left as they are. False when the
// file cannot be created or written, or when a side does not fit the format.
bool WriteTGA(const char* path, int width, int height, const std::uint8_t* pixels);
// The same with red, green, blue and alpha quadruples, as a 32-bit TGA with 8 alpha bits.
bool WriteTGAWithAlpha(const char* path, int width, int height, const std::uint8_t* pixels);
// Exchanges the first and third byte of every 3-byte pixel.
void SwapRedBlue(std::uint8_t* pixels, int width, int height);
// The path without its extension: everything before the last '.' that follows the last '/' or '\'
// and is not the path's last character; the whole path when there is none.
void StripExtension(std::string_view path, std::string& out);
// The path without its extension and without everything up to the last '/' or '\' that is not the
// last character of the stripped path.
void GetFileTitle(std::string_view path, std::string& out);
}  // namespace vyxLib
