/*
 * Turns the text of a walk into steps and takes apart the arguments of steps that have several.
 * parseWalk goes through the text once, line by line, looks each verb up in the table of steps and
 * lets that entry check its own arguments, then checks the order around `launch`. Faults are
 * gathered rather than returned at once, so one run names each bad line. The argument readers hold
 * no state and answer with an empty value when the text does not fit.
 */
#include "tools/orvi-app/WalkLanguage.h"

#include "tools/orvi-app/WalkSteps.h"

#include <algorithm>
#include <charconv>
#include <fmt/format.h>
#include <fmt/ranges.h>

namespace orvi::app {

namespace walk {

// Dropping \r as well lets a walk with CRLF line ends read like one with plain line feeds.
std::string trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return std::string(s.substr(first, last - first + 1));
}

std::pair<std::string, std::string> split(const std::string& s) {
    const auto blank = s.find_first_of(" \t");
    if (blank == std::string::npos) return {s, {}};
    return {s.substr(0, blank), trim(s.substr(blank))};
}

// The whole word must be a number, so "5s" is none. Written as !(v >= 0) the test also turns away
// NaN, which from_chars accepts; infinity falls to the upper bound.
std::optional<double> number(const std::string& s) {
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || !(v >= 0) || v > 3600) return std::nullopt;
    return v;
}

constexpr std::string_view kAlreadyMark = "(already)";

// "(already) Saved 3" gives the text "Saved", 3 seconds and the mark. A lone "3" stays a text, but
// "Room 12" is read as "Room" with 12 seconds. The mark counts only as a whole word: "(already)x"
// is ordinary text.
WaitArguments waitArguments(std::string rest) {
    WaitArguments out;
    if (rest.starts_with(kAlreadyMark) &&
        (rest.size() == kAlreadyMark.size() || rest[kAlreadyMark.size()] == ' ' ||
         rest[kAlreadyMark.size()] == '\t')) {
        out.already = true;
        rest = trim(rest.substr(kAlreadyMark.size()));
    }
    const auto blank = rest.find_last_of(" \t");
    out.text = rest;
    if (blank == std::string::npos) return out;
    if (auto s = number(rest.substr(blank + 1))) {
        out.text = trim(rest.substr(0, blank));
        out.seconds = s;
    }
    return out;
}

std::optional<std::pair<double, std::string>> tapWithinArguments(const std::string& rest) {
    auto [seconds, target] = split(rest);
    auto s = number(seconds);
    if (!s || target.empty()) return std::nullopt;
    return std::pair{*s, target};
}

// Reads from the end, because the target may hold blanks itself: "Sign in 10 -4 #FF8000" fills
// `words` with the colour, DY and DX in that order and leaves "Sign in". Unlike number(), the
// offsets may be negative.
std::optional<ColourArguments> colourArguments(const std::string& rest) {
    std::vector<std::string> words;
    std::string text = rest;
    for (int i = 0; i < 3; ++i) {
        const auto blank = text.find_last_of(" \t");
        if (blank == std::string::npos) return std::nullopt;
        words.push_back(text.substr(blank + 1));
        text = trim(text.substr(0, blank));
    }
    ColourArguments out;
    out.target = text;
    auto coordinate = [](const std::string& t, double& v) {
        auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        return !t.empty() && ec == std::errc() && end == t.data() + t.size();
    };
    std::string colour = words[0];
    if (colour.starts_with('#')) colour.erase(0, 1);
    if (out.target.empty() || !coordinate(words[2], out.dx) || !coordinate(words[1], out.dy) ||
        colour.size() != 6 || colour.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return std::nullopt;
    out.rgb = static_cast<uint32_t>(std::stoul(colour, nullptr, 16));
    return out;
}

// The first " > " divides, so a row text cannot hold one itself: "Room 3 > Delete" gives "Room 3"
// and "Delete".
std::pair<std::string, std::string> swipeArguments(const std::string& rest) {
    const auto at = rest.find(" > ");
    if (at == std::string::npos) return {};
    return {rest.substr(0, at), rest.substr(at + 3)};
}

}  // namespace walk

using namespace walk;

// ---- Parsing --------------------------------------------------------------------------------

platform::Result<std::vector<WalkStep>> parseWalk(std::string_view text) {
    std::vector<WalkStep> steps;
    std::vector<std::string> faults;  // every line that cannot run, in order
    bool launched = false;
    int line = 0;
    size_t at = 0;
    while (at <= text.size()) {
        // Without a further line feed find gives npos, which min turns into the end of the text;
        // `at` then passes the size and the loop ends.
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string content = trim(text.substr(at, end - at));
        at = end + 1;
        ++line;
        if (content.empty() || content[0] == '#') continue;
        auto [verb, rest] = split(content);
        WalkStep step{line, verb, rest};
        const Verb* known = findVerb(verb);
        auto fault = [&](const std::string& why) { faults.push_back(fmt::format("line {}: {}", line, why)); };
        if (!known) {
            fault(fmt::format("unknown step \"{}\"", verb));
            continue;
        }
        if (auto why = known->check(step); !why.ok()) {
            fault(fmt::format("{}: {}", verb, why.text()));
            // A faulty launch still counts as one, else each later step that needs the app would
            // be reported too.
            launched = launched || verb == "launch";  // the steps after it are judged as after launch
            continue;
        }
        if (verb == "defaults" && launched) {
            fault("defaults: only before launch");
            continue;
        }
        if (verb == "launch" && launched) {
            fault("launch: launched already");
            continue;
        }
        // `wechat installed` is the one form of a step needing launch that may also stand before
        // it.
        const bool installedSwitch = verb == "wechat" && split(rest).first == "installed";
        if (known->needsLaunch && !launched && !installedSwitch) {
            fault(fmt::format("{}: needs launch first", verb));
            continue;
        }
        launched = launched || verb == "launch";
        steps.push_back(std::move(step));
    }
    // One fault is enough to withhold all the steps, so no walk runs in part because of a bad
    // line.
    if (!faults.empty()) return platform::makeErr(fmt::format("{}", fmt::join(faults, "\n")));
    return steps;
}

}  // namespace orvi::app
