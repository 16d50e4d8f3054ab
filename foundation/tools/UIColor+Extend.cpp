/*
 * Makes colours from hexadecimal texts and from random numbers. colorWithHexString trims blanks,
 * raises the text to upper case, strips the prefixes and reads three pairs through readPair and
 * hexDigit; its short form asks for alpha 1.
 */
#include "foundation/tools/UIColor+Extend.h"

#include <algorithm>
#include <cctype>
#include <random>
#include <string>

namespace Extend {

namespace {

bool isBlank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The pair read as hexadecimal from its start, stopping at the first character that is no digit.
unsigned readPair(std::string_view pair) {
    unsigned value = 0;
    for (char c : pair) {
        int d = hexDigit(c);
        // "1G" gives 1 and "G1" gives 0.
        if (d < 0) break;
        value = value * 16 + static_cast<unsigned>(d);
    }
    return value;
}

}  // namespace

platform::Color colorWithHexString(std::string_view text, float alpha) {
    while (!text.empty() && isBlank(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && isBlank(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    std::string s(text);
    // Must come before the prefix test and hexDigit, which know upper case only.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    const platform::Color black = platform::Color::black();
    if (s.size() < 6) return black;
    if (s.starts_with("0X")) s.erase(0, 2);
    // "0x#333333" works, but "#0x333333" keeps its 0X after this step, is eight characters long
    // and gives black.
    if (s.starts_with("#")) s.erase(0, 1);
    if (s.size() != 6) return black;
    const std::string_view v(s);
    auto component = [&](size_t at) {
        return static_cast<double>(static_cast<float>(readPair(v.substr(at, 2))) / 255.0f);
    };
    return platform::Color::rgba(component(0), component(2), component(4), alpha);
}

platform::Color colorWithHexString(std::string_view text) {
    return colorWithHexString(text, 1.0f);
}

platform::Color randomColor() {
    // One generator per thread, seeded on first use, needs no lock.
    thread_local std::mt19937 rng{std::random_device{}()};
    std::uniform_int_distribution<int> step(0, 255);
    const int r = step(rng), g = step(rng), b = step(rng);
    return platform::Color::rgb255(r, g, b);
}

}  // namespace Extend
