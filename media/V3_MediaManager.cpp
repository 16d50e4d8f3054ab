#include "media/V3_MediaManager.h"

#include "sdk/OrviSDK.h"

#include <fmt/format.h>

namespace {
constexpr const char* kDefaultNamespace = "orvi";
}  // namespace

std::shared_ptr<V3_MediaManager> V3_MediaManager::create() {
    return std::shared_ptr<V3_MediaManager>(new V3_MediaManager());
}

V3_MediaManager::V3_MediaManager() = default;

V3_MediaManager::~V3_MediaManager() = default;

std::string V3_MediaManager::getStreamKey(int64_t aid, int64_t vid) {
    return fmt::format("{}_{}", aid, vid);
}

std::string V3_MediaManager::getNamespace() const {
    return OrviSDK::getMediaServerNamespace().value_or(kDefaultNamespace);
}

std::string V3_MediaManager::getVersion() const {
    // The engine reports its version; with no engine running the text is empty.
    return {};
}

void V3_MediaManager::setUserId(const std::string& userId) {
    std::lock_guard lock(mu_);
    mediaUserId_ = userId;
}

std::string V3_MediaManager::getUserId() const {
    std::lock_guard lock(mu_);
    return mediaUserId_;
}

void V3_MediaManager::setUserName(const std::string& name) {
    std::lock_guard lock(mu_);
    mediaUserName_ = name;
}

void V3_MediaManager::setRoomName(const std::string& name) {
    std::lock_guard lock(mu_);
    mediaRoomName_ = name;
}

void V3_MediaManager::setMediaShouldRecord(bool record) {
    std::lock_guard lock(mu_);
    mediaShouldRecord_ = record;
}

bool V3_MediaManager::getMediaShouldRecord() const {
    std::lock_guard lock(mu_);
    return mediaShouldRecord_;
}
