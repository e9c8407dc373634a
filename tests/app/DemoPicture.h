// What the tests read back from a headless run of the demo: the saved frame (a PNG) and the
// demo's own layout report ("Layout: ..." lines of its log, scripts\layout.lua).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demotest {

struct SPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgra;   // rows top-down

    // 0xRRGGBB of pixel (x, y), y from the top.
    std::uint32_t Rgb(int x, int y) const;
    // The mean and the spread (standard deviation) of the pixels' brightness, 0..255.
    double MeanBrightness() const;
    double BrightnessSpread() const;
};

// False with a test failure when the file is missing or not a PNG.
bool ReadPicture(const std::string& path, SPicture& picture);

struct SScreenRect {
    std::string place;
    int x = 0, y = 0, w = 0, h = 0;
    std::string text;   // a text's own words; empty for a place

    bool Meets(const SScreenRect& other) const {
        return x < other.x + other.w && other.x < x + w && y < other.y + other.h && other.y < y + h;
    }
    bool Inside(const SScreenRect& outer) const {
        return x >= outer.x && y >= outer.y && x + w <= outer.x + outer.w && y + h <= outer.y + outer.h;
    }
};

struct SLayout {
    int width = 0, height = 0;
    std::vector<SScreenRect> places;
    std::vector<SScreenRect> texts;
    std::vector<SScreenRect> shown;   // the places drawn over the scene this frame
    std::vector<SScreenRect> cut;     // texts cut to their place's width: the place and the whole text

    bool Shows(const std::string& place, const std::string& words) const;
};

// The last report in the log.
SLayout ReadLayout(const std::string& log);
// Test failures for places or texts that leave the screen, places that overlap, texts outside their
// place and texts that meet.
void ExpectLayoutApart(const SLayout& layout);

}  // namespace demotest
