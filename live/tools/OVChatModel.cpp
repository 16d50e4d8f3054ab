#include "live/tools/OVChatModel.h"

OVChatModel OVChatModel::systemMessage(std::string text) {
    OVChatModel row;
    row.messageType = kSystem;
    row.chat.message = std::move(text);
    return row;
}

bool OVChatModel::biggerOneMin() const {
    constexpr double kReference = 1234234234;
    return static_cast<int64_t>((tempTime - kReference) / 60) != 0;
}
