// Animations: parse a file image, then look up bones and read every bone's frames.
#include <cstdint>
#include <memory>

#include "FuzzInput.h"
#include "content/models/vyxALFAnimation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::Quiet();
    std::string error;
    const std::unique_ptr<CALFAnimation> animation(vyxLib::ParseALF(data, size, &error));
    if (!animation) return 0;
    animation->FindBone("root");
    volatile float sum = 0;
    for (unsigned b = 0; b < animation->GetNumBones(); ++b) {
        const CALFAnimation::SBone& bone = animation->GetBone(b);
        for (int f = 0; f < animation->GetNumFrames(); ++f) sum = sum + bone.Frame(f)[15];
    }
    return 0;
}
