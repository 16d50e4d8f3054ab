/*
 * Turns an app URL into a room record in stages that can each refuse it: length, scheme, the "?"
 * right after "://", query parsing, then the room_id and role checks. A key missing from the query
 * leaves its field absent and is not an error. Refusals go through one helper that logs the reason
 * and returns it as the error.
 */
#include "live/tools/OVURLRoomInfoModel.h"

#include "live/tools/URLQuery.h"
#include "platform/core/Log.h"

#include <algorithm>
#include <cctype>

namespace {

// Signs, spaces and an empty text fail; leading zeros pass.
bool isDecimalId(const std::string& text) {
    // Up to 18 digits always fits a signed 64-bit id.
    return !text.empty() && text.size() <= 18 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The size test comes first, so text[0] is read only when it exists and "12" is not taken for role
// 1.
bool isKnownRole(const std::string& text) {
    return text.size() == 1 && text[0] >= '1' && text[0] <= '5';
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

platform::Result<OVURLRoomInfoModel> refuse(std::string reason) {
    platform::logWarn("room", "app URL refused: {}", reason);
    return platform::makeErr(std::move(reason));
}

}  // namespace

platform::Result<OVURLRoomInfoModel> OVURLRoomInfoModel::fromAppURL(std::string_view url,
                                                                    std::string_view scheme) {
    if (url.size() > kMaxURLLength) return refuse("URL too long");
    const std::string prefix = std::string(scheme) + "://";
    if (!startsWithNoCase(url, prefix)) return refuse("not a " + std::string(scheme) + " URL");
    std::string_view rest = url.substr(prefix.size());
    const size_t mark = rest.find('?');
    if (mark == std::string_view::npos) return refuse("missing \"?\" before the query");
    if (mark != 0) return refuse("unexpected text between \"://\" and \"?\"");

    auto query = orvi::parseQuery(rest.substr(1));
    if (!query) return refuse(query.error());
    const auto& pairs = *query;
    auto take = [&](const char* key) -> std::optional<std::string> {
        auto it = pairs.find(key);
        if (it == pairs.end()) return std::nullopt;
        return it->second;
    };

    OVURLRoomInfoModel model;
    model.room_id = take("room_id");
    model.role = take("role");
    model.user_nickname = take("nickname");
    model.token = take("token");
    model.login_id = take("login_id");
    model.room_password = take("pwd");
    model.phone_num = take("phone_num");
    // Both checks run only on values that are present; a present but empty text fails either one.
    if (model.room_id && !isDecimalId(*model.room_id)) return refuse("room_id is not a decimal number");
    if (model.role && !isKnownRole(*model.role)) return refuse("role is not one of 1 to 5");
    return model;
}
