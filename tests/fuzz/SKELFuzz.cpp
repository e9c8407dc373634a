// Skeleton files: the image checked against its size, names bounded, and when it reads, the bones
// walked from each to its root as the skeleton resolves them.
#include <cstdint>
#include <string>
#include <vector>

#include "physics/vyxSkelFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CSkelFile file;
    std::string error;
    std::vector<std::string> repairs;
    if (!file.Parse(data, size, error, repairs)) return 0;
    float sum = 0.0f;
    for (const CSkelFile::SBone& bone : file.Bones()) {
        Matrix4D world = bone.world;
        world.Transpose();
        sum += (bone.boxMin * world).x + static_cast<float>(bone.name.size() + bone.parentName.size());
    }
    volatile float sink = sum;
    (void)sink;
    return 0;
}
