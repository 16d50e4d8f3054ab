// Fuzz target: property-list reading of arbitrary bytes (XML or binary, cut or corrupt) must never
// crash, and every list it accepts serialises as JSON.
#include "platform/storage/PropertyList.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto json = platform::PropertyList::fromData(bytes)) (void)platform::dumpJson(*json);
    return 0;
}
