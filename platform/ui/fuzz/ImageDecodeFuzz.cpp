// Image bytes come from the network (avatars, course covers): decoding must survive anything.
#include "platform/ui/Image.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto img = platform::Image::fromData(std::string_view(reinterpret_cast<const char*>(data), size));
    if (img && img->pixelWidth() * img->pixelHeight() < 4096) {
        auto again = platform::Image::fromData(img->pngData());
        if (!again || again->pixels() != img->pixels()) __builtin_trap();
    }
    return 0;
}
