/*
 * Measures a text by the non-zero bytes of its UTF-16 units, two of them making one.
 */
#include "foundation/tools/NSString+CountString.h"
#include "platform/ui/TextRange.h"

namespace CountString {

int32_t convertToInt(std::string_view text) {
    int64_t bytes = 0;
    for (char16_t unit : platform::toUtf16(text)) {
        bytes += (unit & 0xFF) != 0;
        bytes += (unit >> 8) != 0;
    }
    // Adding one first rounds up: three bytes give (3 + 1) / 2 = 2.
    return static_cast<int32_t>((bytes + 1) / 2);
}

}  // namespace CountString
