// Hex digits, shared by the readers of colour codes, percent escapes and text escapes.
#pragma once

namespace platform {

// The value of a hex digit (0-9, a-f, A-F), or -1 for any other character.
constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace platform
