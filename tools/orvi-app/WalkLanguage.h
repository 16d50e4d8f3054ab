// The walk language: the words of a line and the arguments of the steps that take several
// (parseWalk, in Walk.h, reads a walk with them and the table of steps in WalkSteps.h).
#pragma once

#include "tools/orvi-app/Walk.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orvi::app::walk {

std::string trim(std::string_view s);
// The first word of a text and the rest after it (trimmed).
std::pair<std::string, std::string> split(const std::string& s);
// Seconds from 0 to 3600, or nothing.
std::optional<double> number(const std::string& s);

// `wait-for [(already)] TEXT [S]`: the text, the seconds (the last word when it is a number and
// not alone) and whether the line is marked as a check of what may show already.
struct WaitArguments {
    std::string text;
    std::optional<double> seconds;
    bool already = false;
};
WaitArguments waitArguments(std::string rest);

// `tap-within S TARGET`: the seconds and the target; none when the line is not one.
std::optional<std::pair<double, std::string>> tapWithinArguments(const std::string& rest);

// `expect-colour TARGET DX DY RRGGBB`: the target, the point relative to its top-left and the colour.
struct ColourArguments {
    std::string target;
    double dx = 0, dy = 0;
    uint32_t rgb = 0;
};
std::optional<ColourArguments> colourArguments(const std::string& rest);

// "ROW TEXT > ACTION" of a row swipe; empty parts when it is not one.
std::pair<std::string, std::string> swipeArguments(const std::string& rest);

}  // namespace orvi::app::walk
