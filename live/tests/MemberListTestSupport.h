// Member-state entries and image names for the member list and row tests.
#pragma once

#include "foundation/tools/UIImage+Util.h"
#include "live/tools/OVUserSelectStatu.h"
#include "platform/json/Json.h"
#include "platform/ui/Image.h"

#include <optional>
#include <string>
#include <vector>

namespace orvi::test {

// Callers fill this by position, as in memberEntry({2, "s2", "4", false, true}), so reordering the
// fields or inserting one changes what existing tests build.
struct MemberSpec {
    int role = 2;
    std::string userId;
    // An empty optional leaves the "sdk" key out of the entry altogether, which differs from the
    // default "0".
    std::optional<std::string> sdk = "0";
    bool hand = false;
    bool stream = false;
    // Null means the entry carries no "privilege" key, so a spec cannot produce an explicit null
    // there.
    platform::Json privilege = nullptr;
};

// Everything is derived from the id: "s1" gives session "s-s1" and nickname "ns1", so distinct ids
// also get distinct sessions.
inline OVUserSelectStatu memberEntry(const MemberSpec& m) {
    platform::Json ext = {{"user_id", m.userId}, {"role", m.role}, {"user_nickname", "n" + m.userId}};
    if (m.sdk) ext["sdk"] = *m.sdk;
    if (!m.privilege.is_null()) ext["privilege"] = m.privilege;
    OVUserSelectStatu s;
    s.user.session_id = "s-" + m.userId;
    s.user.user_extend = platform::dumpJson(ext);
    s.isHansUp = m.hand;
    s.hasStream = m.stream;
    return s;
}

inline std::vector<std::string> ids(const std::vector<OVUserSelectStatu>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.userId());
    return out;
}

// The name of the project image showing the same picture, "" for none, "?" for an unknown one.
inline std::string imageName(const std::shared_ptr<platform::Image>& image) {
    if (!image) return "";
    static const char* const names[] = {
        "pc1",           "ie",         "window",         "android",       "ios",
        "Mac",           "静音1",      "上台",           "未授权",        "禁言54",
        "取消禁言54",    "禁言-禁用",  "移出课堂",       "退出课堂-禁用", "禁言all54",
        "取消禁言all54", "全体静音54", "取消全体静音54", "视频复位54",    "在线人数",
        "下台",          "取消静音",   "静音",           "授权",          "不能授权",
        "不能静音",      "不能上台",   "举手",           "btn_gag_1",     "btn_gag_2"};
    // Images are compared by pixels, not by pointer. If two names share a picture, the one earlier
    // in the table is returned.
    for (const char* name : names) {
        auto known = ::Util::setImageName(name);
        if (known && known->pixels() == image->pixels()) return name;
    }
    return "?";
}

}  // namespace orvi::test
