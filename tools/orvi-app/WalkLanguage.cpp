#include "tools/orvi-app/WalkLanguage.h"

#include "platform/json/Json.h"
#include "tools/orvi-app/AppRegistry.h"
#include "tools/orvi-app/WalkSteps.h"

#include <algorithm>
#include <charconv>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <map>

namespace orvi::app {

namespace walk {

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

std::optional<double> number(const std::string& s) {
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || !(v >= 0) || v > 3600) return std::nullopt;
    return v;
}

constexpr std::string_view kAlreadyMark = "(already)";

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

bool looksOnly(const std::string& verb) {
    return verb == "wait-for" || verb == "wait-for-absent" || verb == "expect" || verb == "expect-absent" ||
           verb == "ids" || verb == "expect-colour" || verb == "expect-no-chinese";
}

std::optional<std::pair<double, std::string>> tapWithinArguments(const std::string& rest) {
    auto [seconds, target] = split(rest);
    auto s = number(seconds);
    if (!s || target.empty()) return std::nullopt;
    return std::pair{*s, target};
}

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

std::pair<std::string, std::string> swipeArguments(const std::string& rest) {
    const auto at = rest.find(" > ");
    if (at == std::string::npos) return {};
    return {rest.substr(0, at), rest.substr(at + 3)};
}

const std::map<std::string, bool>& verbs() {
    static const std::map<std::string, bool> v = {{"defaults", false},  {"launch", false},
                                                  {"tap", true},        {"type", true},
                                                  {"return", true},     {"open-url", true},
                                                  {"wechat", true},     {"post", true},
                                                  {"change", false},    {"push", true},
                                                  {"back", true},       {"present", true},
                                                  {"wait-for", true},   {"wait-for-absent", true},
                                                  {"expect", true},     {"expect-absent", true},
                                                  {"swipe", true},      {"pull", true},
                                                  {"network", false},   {"page-message", true},
                                                  {"drag", true},       {"scan", true},
                                                  {"camera", false},    {"store", true},
                                                  {"ids", true},        {"expect-no-chinese", true},
                                                  {"tap-within", true}, {"expect-colour", true}};
    return v;
}

std::optional<std::string> checkArguments(const WalkStep& s) {
    const std::string& r = s.rest;
    auto [first, after] = split(r);
    if (isCalendarVerb(s.verb)) return checkCalendarArguments(s);
    if (s.verb == "launch" || s.verb == "back" || s.verb == "ids") {
        if (!r.empty()) return "takes no arguments";
    } else if (s.verb == "defaults") {
        if (first.empty() || after.empty()) return "needs a key and a JSON value";
        if (!platform::parseJson(after)) return fmt::format("\"{}\" is not JSON", after);
    } else if (s.verb == "type") {
        if (first.size() < 2 || first[0] != '#') return "needs #id and the text";
    } else if (s.verb == "return") {
        if (r.size() < 2 || r[0] != '#' || !after.empty()) return "needs #id of a text field";
    } else if (s.verb == "wechat") {
        if (first == "confirm") {
            if (after.empty()) return "confirm needs a code";
        } else if (first == "installed") {
            if (after != "on" && after != "off") return "installed needs on or off";
        } else if (first != "cancel" && first != "refuse") {
            return "needs confirm CODE, cancel, refuse or installed on|off";
        } else if (!after.empty()) {
            return first + " takes no arguments";
        }
    } else if (s.verb == "change") {
        if (r != "on" && r != "off") return "needs on or off";
    } else if (s.verb == "swipe") {
        if (r != "left" && r != "right" && r != "up" && r != "down") {
            auto [row, action] = swipeArguments(r);
            if (row.empty() || action.empty()) return "needs left, right, up, down or ROW TEXT > ACTION";
        }
    } else if (s.verb == "pull") {
        if (r != "down" && r != "up") return "needs down (refresh) or up (load more)";
    } else if (s.verb == "network") {
        if (r != "off" && r != "on") return "needs off or on";
    } else if (s.verb == "push") {
        if (r.empty()) return "needs a screen class";
        auto names = registeredScreens();
        if (std::find(names.begin(), names.end(), r) == names.end())
            return fmt::format("no screen class \"{}\" in the host's table", r);
    } else if (s.verb == "present") {
        if (first.empty()) return "needs a screen class";
        auto names = registeredScreens();
        if (std::find(names.begin(), names.end(), first) == names.end())
            return fmt::format("no screen class \"{}\" in the host's table", first);
        if (!after.empty()) {
            auto arguments = platform::parseJson(after);
            if (!arguments || !arguments.value().is_object())
                return fmt::format("\"{}\" is not a JSON object", after);
            if (!hasScreenSetup(first)) return fmt::format("{} takes no set-up", first);
        }
    } else if (s.verb == "store") {
        if (first == "complete" ? !after.empty()
                                : first != "fail" || after.empty() ||
                                      after.find_first_not_of("-0123456789") != std::string::npos ||
                                      after.find_first_of("0123456789") == std::string::npos)
            return "needs complete or fail CODE";
    } else if (s.verb == "page-message") {
        if (first.empty() || after.empty()) return "needs a handler name and a JSON body";
        if (!platform::parseJson(after, platform::JsonParseOptions{.allowFragments = true}))
            return fmt::format("\"{}\" is not JSON", after);
    } else if (s.verb == "wait-for" || s.verb == "wait-for-absent") {
        const auto wait = waitArguments(r);
        if (wait.text.empty()) return "needs a text";
        if (wait.already && s.verb != "wait-for") return "(already) marks only wait-for";
    } else if (s.verb == "expect-no-chinese") {
        // the texts it allows, if any
    } else if (s.verb == "tap-within") {
        if (!tapWithinArguments(r)) return "needs the seconds and a text or #id: tap-within 20 进入课堂";
    } else if (s.verb == "expect-colour") {
        if (!colourArguments(r)) return "needs #id or a text, DX DY in points and the colour RRGGBB";
    } else if (r.empty()) {
        return "needs an argument";
    }
    return std::nullopt;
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
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string content = trim(text.substr(at, end - at));
        at = end + 1;
        ++line;
        if (content.empty() || content[0] == '#') continue;
        auto [verb, rest] = split(content);
        WalkStep step{line, verb, rest};
        auto known = verbs().find(verb);
        auto fault = [&](const std::string& why) { faults.push_back(fmt::format("line {}: {}", line, why)); };
        if (known == verbs().end()) {
            fault(fmt::format("unknown step \"{}\"", verb));
            continue;
        }
        if (auto why = checkArguments(step)) {
            fault(fmt::format("{}: {}", verb, *why));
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
        const bool installedSwitch = verb == "wechat" && split(rest).first == "installed";
        if (known->second && !launched && !installedSwitch) {
            fault(fmt::format("{}: needs launch first", verb));
            continue;
        }
        launched = launched || verb == "launch";
        steps.push_back(std::move(step));
    }
    if (!faults.empty()) return platform::makeErr(fmt::format("{}", fmt::join(faults, "\n")));
    return steps;
}

}  // namespace orvi::app
