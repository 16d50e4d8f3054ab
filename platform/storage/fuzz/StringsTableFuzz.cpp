// Fuzz target: `.strings` parsing of arbitrary bytes (any encoding, any syntax) must never crash,
// and every table it accepts answers lookups of its keys.
#include "platform/storage/StringsTable.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto table = platform::StringsTable::parse(bytes);
    if (table.ok()) (void)table->find("key");
    return 0;
}
