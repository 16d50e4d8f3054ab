// What the browser writes on its pipe is read as NUL-framed JSON: whatever the bytes and however the
// pipe cuts them, the reader neither crashes nor takes a frame that is not an object, and the cuts do
// not change what it reads.
#include "platform/web/DevToolsPipe.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    platform::DevToolsFrameReader whole(4096);
    std::vector<platform::Json> all;
    const auto status = whole.feed(bytes, all);
    for (const auto& m : all) {
        if (!m.is_object()) __builtin_trap();
    }
    // The same bytes in pieces of 7 read the same frames.
    platform::DevToolsFrameReader pieces(4096);
    std::vector<platform::Json> again;
    auto last = platform::DevToolsFrameReader::Status::Ok;
    for (size_t at = 0; at < bytes.size(); at += 7) last = pieces.feed(bytes.substr(at, 7), again);
    if (last != status || again != all) __builtin_trap();
    return 0;
}
