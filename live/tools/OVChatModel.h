// One row of the chat panel: a message of the own user (0), of another participant (1), or a
// system message the room writes itself (2). Rows are only appended.
#pragma once

#include "platform/json/Json.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Geometry.h"
#include "sdk/v3/manager/ChatManagerDelegate.h"
#include "sdk/v3/manager/User.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

struct OVChatModel {
    static constexpr int64_t kOwn = 0;
    static constexpr int64_t kOther = 1;
    static constexpr int64_t kSystem = 2;

    // The builders' idea of the row; the panel's cell reads only kSystem from it.
    int64_t messageType = kOwn;
    Chat chat;
    // The sender; absent for system rows.
    std::optional<User> user;
    std::string iconName;
    // Kept for the row builders; no view shows them.
    std::string imageName;
    double tempTime = 0;  // seconds since 1970
    platform::AttributedString attMessage;
    double cellHeight = 0;
    platform::Rect timeLabelFrame, nameLabelFrame, messageLabelFrame, airViewFrame;

    // Received text is cut before a view measures or lays it out, to whole characters as the input
    // bar cuts: the message to the bar's 300 UTF-16 units, the sender's nickname to 32. A member
    // cannot then make every other member measure and keep a row of any size.
    static constexpr std::size_t kMaxMessageUnits = 300;
    static constexpr std::size_t kMaxNicknameUnits = 32;
    static std::string cutToUnits(std::string text, std::size_t units);
    // Every other received text a view lays out is cut the same way: a notice (an RPC's message
    // shown as a notice) and each text inside an answer card's question record to 300 units, a
    // nickname anywhere (tiles, the member list, the lottery) to 32.
    static constexpr std::size_t kMaxNoticeUnits = kMaxMessageUnits;
    static std::string cutNickname(std::string text) {
        return cutToUnits(std::move(text), kMaxNicknameUnits);
    }
    // The value with each text in it (object values and array items, at any depth) cut to `units`;
    // keys, numbers and the shape stay.
    static platform::Json cutTexts(platform::Json value, std::size_t units);

    // A system row showing the text.
    static OVChatModel systemMessage(std::string text);
    // Whether tempTime lies a whole minute or more from the reference instant 1234234234.
    bool biggerOneMin() const;
};
