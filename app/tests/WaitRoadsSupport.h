// Shared by the tests that check that a screen's wait ends: the replies a request can meet besides
// acceptance — one the request layer keeps to itself (-1, -100), a refusal, a code that cannot be
// read, one later than the time-out, bytes that are no JSON — each with the text the user must
// then see, and what is on screen meanwhile (spinners, texts).
#pragma once

#include "foundation/net/RequestTimings.h"
#include "platform/ui/ProgressHUD.h"
#include "testing/loopback/HttpServer.h"

#include <algorithm>
#include <string>
#include <vector>

namespace orvi::test {

struct WaitRoad {
    const char* name;
    loopback::Reply reply;
    const char* why;  // shown once the road has ended
};

// The request time-out while the late road runs (its reply comes long after).
inline constexpr double kWaitRoadTimeout = 0.3;

inline std::vector<WaitRoad> waitRoads() {
    using loopback::Reply;
    Reply late = Reply::json({{"errorcode", 0}});
    late.delaySeconds = 2;
    return {
        {"kept -1", Reply::json({{"errorcode", -1}, {"errormsg", "x"}}), "-1"},
        {"kept -100", Reply::json({{"errorcode", -100}, {"errormsg", "服务器繁忙"}}), "服务器繁忙"},
        {"refused", Reply::json({{"errorcode", 3}, {"errormsg", "请求无效"}}), "参数错误"},
        {"errorcode null", Reply::json({{"errorcode", nullptr}, {"errormsg", "请求无效"}}), "请求无效"},
        {"late", late, "请求超时"},
        {"garbled", Reply::text("<html>busy</html>", "text/html"), "网络异常"},
    };
}

// The request layer's time-out shortened for the object's lifetime.
class ShortRequestTimeout {
public:
    ShortRequestTimeout() {
        orvi::RequestTimings timings;
        timings.jsonSeconds = kWaitRoadTimeout;
        orvi::RequestTimings::set(timings);
    }
    ~ShortRequestTimeout() { orvi::RequestTimings::reset(); }
    ShortRequestTimeout(const ShortRequestTimeout&) = delete;
    ShortRequestTimeout& operator=(const ShortRequestTimeout&) = delete;
};

// Whether a spinner (a HUD without a text) is on screen.
inline bool spinnerShown() {
    auto huds = platform::ProgressHUD::visibleHUDs();
    return std::any_of(huds.begin(), huds.end(), [](auto& hud) { return hud->labelText().empty(); });
}

// Whether a HUD shows the text.
inline bool textShown(const std::string& text) {
    auto huds = platform::ProgressHUD::visibleHUDs();
    return std::any_of(huds.begin(), huds.end(), [&](auto& hud) { return hud->labelText() == text; });
}

// Every HUD text on screen, oldest first.
inline std::vector<std::string> shownTexts() {
    std::vector<std::string> out;
    for (auto& hud : platform::ProgressHUD::visibleHUDs())
        if (!hud->labelText().empty()) out.push_back(hud->labelText());
    return out;
}

// The same, as one line for a failure message.
inline std::string shownTextLine() {
    std::string line;
    for (const auto& text : shownTexts()) line += (line.empty() ? "" : " | ") + text;
    return "shown: [" + line + "]";
}

inline void hideEveryHUD() {
    for (auto& hud : platform::ProgressHUD::visibleHUDs()) hud->hideAnimated(false);
}

}  // namespace orvi::test
