// Save containers of SerializeFile: the snapshots decoded (paths judged, nothing written back), then
// encoded again.
#include <cstdint>
#include <string>

#include "script/vyxFileSnapshots.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFileSnapshots snapshots;
    std::string error;
    snapshots.Decode(std::string(reinterpret_cast<const char*>(data), size), error);
    snapshots.Encode();
    return 0;
}
