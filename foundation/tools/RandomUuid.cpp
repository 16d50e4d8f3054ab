/*
 * Makes UUID text from sixteen random bytes, taken from OpenSSL or, when that fails, from
 * std::random_device.
 */
#include "foundation/tools/RandomUuid.h"

#include <array>
#include <fmt/format.h>
#include <openssl/rand.h>
#include <random>

namespace orvi {

std::string randomUuid() {
    std::array<unsigned char, 16> b{};
    if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) {
        std::random_device rd;
        for (auto& byte : b) byte = static_cast<unsigned char>(rd());
    }
    // The low four bits stay random: 0xAB becomes 0x4B.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    std::string out;
    for (size_t i = 0; i < b.size(); ++i) {
        // Dashes before these bytes give groups of 8-4-4-4-12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += fmt::format("{:02X}", b[i]);
    }
    return out;
}

}  // namespace orvi
