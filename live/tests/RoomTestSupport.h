// What the room main view's tests share: the status of a member on stage, stacking depth and
// frames compared to a hundredth of a point.
#pragma once

#include "media/OrviStatus.h"
#include "platform/core/Log.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace orvi::test {

// The log lines of frames the room refused to hear on the page named ("whiteboard", "document
// window" …): one per frame.
inline size_t refusedFrameLines(platform::ScopedLogCapture& logs, const std::string& page) {
    const auto lines = logs.sink().lines();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const platform::LogLine& line) {
        return line.text.starts_with(page + ": messages");
    }));
}

// A member's camera stream (video type 3) with the stream key "aid_vid".
inline std::shared_ptr<OrviStatus> member(const std::string& userId, int32_t role = 2, int64_t aid = 0,
                                          int64_t vid = 0) {
    auto status = std::make_shared<OrviStatus>();
    status->user_extend.user_id = userId;
    status->user_extend.role = role;
    status->user_extend.user_nickname = "学生" + userId;
    status->stream_info.aid = aid;
    status->stream_info.vid = vid;
    status->stream_info.video_type = 3;
    return status;
}

// The position among the parent's subviews (larger: nearer the front); -1 when not among them.
inline ptrdiff_t depth(const platform::View& parent, const platform::View* child) {
    const auto& subs = parent.subviews();
    auto it = std::find_if(subs.begin(), subs.end(), [&](const auto& v) { return v.get() == child; });
    return it == subs.end() ? -1 : it - subs.begin();
}

inline void expectNear(const platform::Rect& actual, const platform::Rect& expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 0.01);
    EXPECT_NEAR(actual.y(), expected.y(), 0.01);
    EXPECT_NEAR(actual.width(), expected.width(), 0.01);
    EXPECT_NEAR(actual.height(), expected.height(), 0.01);
}

}  // namespace orvi::test
