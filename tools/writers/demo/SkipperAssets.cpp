// The skipper of the harbour's boat: his figure and textures, and what he says, as a strings file and
// a dialogue file ("dialogue\skipper_strings.usm", "dialogue\skipper_dialogue.usm"). The answers'
// scripts steer the boat (the table `ship` of boat.lua) and change the skipper's mind (`skipper`).
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "DialogueWriter.h"
#include "PmWriter.h"
#include "StringsWriter.h"
#include "demo/DemoAssets.h"

namespace vyxDemo {
namespace {

using vyxWriters::CDialogueWriter;
using vyxWriters::CPmWriter;
using vyxWriters::CStringsWriter;

// A turned figure about 140 tall: (radius, height, material) from the boots up to the cap's top.
CPmWriter Figure() {
    CPmWriter pm;
    const int coat = pm.AddMaterial("skipcoat");
    const int face = pm.AddMaterial("skipface");
    const int cap = pm.AddMaterial("skipcap");
    struct Ring {
        float radius, y;
        int material;
    };
    const std::vector<Ring> profile = {
        {0, 0, coat},    {15, 0, coat},   {16, 45, coat},  {19, 80, coat},  {22, 96, coat},  {9, 102, face},
        {11, 106, face}, {13, 115, face}, {12, 124, cap},  {18, 125, cap},  {12, 127, cap},  {11, 136, cap},
        {0, 138, cap},
    };
    constexpr int around = 12;
    std::vector<int> first;
    for (const Ring& ring : profile) {
        first.push_back(pm.AddVertex(ring.radius, ring.y, 0));
        for (int a = 1; a < around; ++a) {
            const float angle = 2.0f * 3.14159265f * static_cast<float>(a) / around;
            pm.AddVertex(ring.radius * std::cos(angle), ring.y, ring.radius * std::sin(angle));
        }
    }
    for (size_t r = 0; r + 1 < profile.size(); ++r)
        for (int a = 0; a < around; ++a) {
            const int b = (a + 1) % around;
            const float u0 = static_cast<float>(a) / around, u1 = static_cast<float>(a + 1) / around;
            const float v0 = 1.0f - profile[r].y / 140.0f, v1 = 1.0f - profile[r + 1].y / 140.0f;
            const int p = first[r], q = first[r + 1];
            pm.AddTriangle(p + a, q + a, q + b, profile[r].material, {u0, v0, u0, v1, u1, v1});
            pm.AddTriangle(p + a, q + b, p + b, profile[r].material, {u0, v0, u1, v1, u1, v0});
        }
    pm.AddHelper("Head", 0, 115, 0);
    return pm;
}

Pixels Coat(int size) {
    return Painted(size, [](float x, float y, float* rgb) {
        // Navy wool with a row of brass buttons down the front.
        const float weave = 0.9f + 0.1f * std::sin(x * 90.0f) * std::sin(y * 90.0f);
        const bool button = std::fabs(x - 0.75f) < 0.02f && std::fmod(y * 10.0f, 1.0f) < 0.2f && y > 0.3f;
        rgb[0] = button ? 0.85f : 0.10f * weave;
        rgb[1] = button ? 0.70f : 0.14f * weave;
        rgb[2] = button ? 0.30f : 0.35f * weave;
    });
}

Pixels Face(int size) {
    return Painted(size, [](float x, float y, float* rgb) {
        // Weathered skin; a grey beard below the middle.
        const bool beard = y > 0.55f;
        rgb[0] = beard ? 0.75f : 0.85f;
        rgb[1] = beard ? 0.75f : 0.62f;
        rgb[2] = beard ? 0.72f : 0.48f;
        (void)x;
    });
}

Pixels Cap(int size) {
    return Painted(size, [](float, float y, float* rgb) {
        // A white cap with a black band.
        const float band = y > 0.45f ? 0.1f : 0.95f;
        rgb[0] = rgb[1] = rgb[2] = band;
    });
}

// Text ids: 1 the topic; 10.. the lines; 100.. the answers; 200.. the scripts.
CStringsWriter Strings() {
    CStringsWriter strings;
    const std::vector<std::pair<int, std::string>> english = {
        {1, "The skipper"},
        {10, "Ahoy! Where shall we sail?"},
        {11, "Full ahead it is! Anything else?"},
        {12, "Anchor's down. The fish like it quiet."},
        {13, "Six fish circle this harbour, and the reef lies past the buoys."},
        {100, "Out past the buoys, full ahead."},
        {101, "Drop anchor, we stay here."},
        {102, "Tell me about these waters."},
        {103, "Bring her about."},
        {104, "That's all."},
        {105, "Weigh anchor."},
        {106, "Back to sailing."},
        {200, "ship.speed = 240 skipper.orders = skipper.orders + 1"},
        {201, "ship.speed = 0 skipper.orders = skipper.orders + 1"},
        {202, "ship.heading = ship.heading + 180 skipper.orders = skipper.orders + 1"},
        {203, "ship.speed = 60"},
        {204, "skipper.stories = skipper.stories + 1"},
    };
    for (const auto& [id, text] : english) strings.Add("ENGLISH", id, text);
    strings.Add("FRENCH", 1, "Le capitaine");
    strings.Add("FRENCH", 10, "Ohe ! Ou allons-nous ?");
    return strings;
}

// Dialogue 1; an answer leading to line 0 ends the talk.
CDialogueWriter Dialogue() {
    CDialogueWriter dialogue;
    dialogue.AddDialogue("1");
    dialogue.AddLine(1, 10);
    dialogue.AddAnswer(2, 100, 200);
    dialogue.AddAnswer(3, 101, 201);
    dialogue.AddAnswer(4, 102);
    dialogue.AddLine(2, 11);
    dialogue.AddAnswer(2, 103, 202);
    dialogue.AddAnswer(0, 104);
    dialogue.AddLine(3, 12);
    dialogue.AddAnswer(1, 105, 203);
    dialogue.AddAnswer(0, 104);
    dialogue.AddLine(4, 13, 204);
    dialogue.AddAnswer(1, 106);
    dialogue.AddAnswer(0, 104);
    return dialogue;
}

bool WriteSkipper(const std::filesystem::path& root) {
    bool ok = SaveFile(root / "skipper.pm", Figure().Build());
    ok = WritePicture(root / "Textures" / "skipcoat.tga", 64, Coat(64)) && ok;
    ok = WritePicture(root / "Textures" / "skipface.tga", 32, Face(32)) && ok;
    ok = WritePicture(root / "Textures" / "skipcap.tga", 32, Cap(32)) && ok;
    ok = SaveFile(root / "dialogue" / "skipper_strings.usm", Strings().Build()) && ok;
    return SaveFile(root / "dialogue" / "skipper_dialogue.usm", Dialogue().Build()) && ok;
}

}  // namespace
}  // namespace vyxDemo

PELAGON_DEMO_ASSETS(skipper, "skipper", vyxDemo::WriteSkipper);
