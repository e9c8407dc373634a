/*
 * Reads back what a headless demo run leaves behind: a PNG frame decoded into top-down BGRA bytes,
 * and the log's "Layout:" lines parsed into named rectangles. The brightness measures weigh red,
 * green and blue 0.299, 0.587 and 0.114 over every whole pixel. ReadLayout starts afresh at each
 * "screen" line, so only the last report survives, and ExpectLayoutApart checks that report with
 * the rectangles' Inside and Meets tests.
 */
#include "DemoPicture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/gfx/vyxPngReader.h"

namespace demotest {

std::uint32_t SPicture::Rgb(int x, int y) const {
    // Four bytes per pixel in B, G, R, A order; for example, on a 4-pixel-wide picture, (1, 2)
    // starts at byte (2*4+1)*4 = 36.
    const std::uint8_t* p = &bgra[(static_cast<size_t>(y) * width + x) * 4];
    // Alpha is dropped; bytes 0x10, 0x20, 0x30 give 0x302010.
    return std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

namespace {

double Brightness(const std::uint8_t* p) { return 0.299 * p[2] + 0.587 * p[1] + 0.114 * p[0]; }

}  // namespace

double SPicture::MeanBrightness() const {
    double sum = 0;
    // The i + 3 bound skips a trailing partial pixel, matching the whole-pixel count bgra.size() /
    // 4 used as the divisor.
    for (size_t i = 0; i + 3 < bgra.size(); i += 4) sum += Brightness(&bgra[i]);
    // An empty picture gives 0 instead of dividing by zero.
    return bgra.empty() ? 0 : sum / static_cast<double>(bgra.size() / 4);
}

double SPicture::BrightnessSpread() const {
    const double mean = MeanBrightness();
    double sum = 0;
    // This is the population spread: the sum is divided by the pixel count, not by the count minus
    // one.
    for (size_t i = 0; i + 3 < bgra.size(); i += 4) sum += (Brightness(&bgra[i]) - mean) * (Brightness(&bgra[i]) - mean);
    return bgra.empty() ? 0 : std::sqrt(sum / static_cast<double>(bgra.size() / 4));
}

bool ReadPicture(const std::string& path, SPicture& picture) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    vyxPlatform::gfx::CImageBytes view(bytes.data(), bytes.size());
    vyxPlatform::gfx::CDecodedImage image;
    std::string error;
    // A missing file reads as no bytes and is reported as "missing", not with the decoder's error;
    // only the first decoded image is kept.
    if (bytes.empty() || !vyxPlatform::gfx::CPngReader::Read(view, &image, &error) || image.images.empty()) {
        ADD_FAILURE() << path << ": " << (bytes.empty() ? "missing" : error);
        return false;
    }
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.bgra = image.images[0];
    return true;
}

bool SLayout::Shows(const std::string& place, const std::string& words) const {
    for (const SScreenRect& t : texts)
        if (t.place == place && t.text.find(words) != std::string::npos) return true;
    return false;
}

SLayout ReadLayout(const std::string& log) {
    SLayout layout;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string tag, kind;
        words >> tag >> kind;
        if (tag != "Layout:") continue;
        // A "screen" line throws away everything gathered so far, so a later report replaces an
        // earlier one; lines before any screen line land in a layout of width 0.
        if (kind == "screen") {
            layout = SLayout{};
            words >> layout.width >> layout.height;
            continue;
        }
        SScreenRect rect;
        if (kind == "cut") {
            words >> rect.place;
            // A cut line has no coordinates, only the place and the rest of the line as its whole
            // text.
            std::getline(words >> std::ws, rect.text);
            layout.cut.push_back(rect);
            continue;
        }
        // Lines of an unknown kind are parsed here and then dropped.
        words >> rect.place >> rect.x >> rect.y >> rect.w >> rect.h;
        if (kind == "place") {
            layout.places.push_back(rect);
        } else if (kind == "shown") {
            layout.shown.push_back(rect);
        } else if (kind == "text") {
            std::getline(words >> std::ws, rect.text);
            layout.texts.push_back(rect);
        }
    }
    return layout;
}

void ExpectLayoutApart(const SLayout& layout) {
    // ASSERT in a void helper leaves only this function, not the calling test.
    ASSERT_GT(layout.width, 0) << "no layout report";
    ASSERT_FALSE(layout.texts.empty());
    const SScreenRect screen{"screen", 0, 0, layout.width, layout.height, ""};
    for (size_t i = 0; i < layout.places.size(); ++i) {
        const SScreenRect& a = layout.places[i];
        EXPECT_TRUE(a.Inside(screen)) << "place " << a.place << " leaves the screen";
        for (size_t j = i + 1; j < layout.places.size(); ++j)
            EXPECT_FALSE(a.Meets(layout.places[j])) << "places " << a.place << " and " << layout.places[j].place;
    }
    for (size_t i = 0; i < layout.texts.size(); ++i) {
        const SScreenRect& a = layout.texts[i];
        EXPECT_TRUE(a.Inside(screen)) << "\"" << a.text << "\" leaves the screen";
        bool inPlace = false;
        // A text counts as inside only when a place of the same name contains it; Meets is strict,
        // so rectangles that merely share an edge pass.
        for (const SScreenRect& p : layout.places) inPlace = inPlace || (p.place == a.place && a.Inside(p));
        EXPECT_TRUE(inPlace) << "\"" << a.text << "\" is outside its place " << a.place;
        for (size_t j = i + 1; j < layout.texts.size(); ++j)
            EXPECT_FALSE(a.Meets(layout.texts[j])) << "\"" << a.text << "\" meets \"" << layout.texts[j].text << "\"";
    }
}

}  // namespace demotest
