// The system layer's registry store: parsed, its values looked up, encoded again.
#include <cstdint>
#include <string>

#include "platform/system/vyxRegistryStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vyxPlatform::CRegistryStore store;
    std::string error;
    if (!store.Parse(std::string(reinterpret_cast<const char*>(data), size), error)) return 0;
    if (auto* key = store.FindKey("HKEY_LOCAL_MACHINE\\Software\\Pelagon3d")) vyxPlatform::CRegistryStore::FindValue(*key, "");
    store.Encode();
    return 0;
}
