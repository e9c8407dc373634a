// Save stores of Serialize: the whole image decoded, then encoded again.
#include <cstdint>
#include <string>

#include "script/vyxSerializeStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CSerializeStore store;
    std::string error;
    store.Decode(std::string(reinterpret_cast<const char*>(data), size), error);
    store.Read("a");
    store.Encode();
    return 0;
}
