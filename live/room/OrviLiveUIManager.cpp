#include "live/room/OrviLiveUIManager.h"

#include "foundation/catalog/OVApiRoomInManager.h"

OrviLiveUIManager& OrviLiveUIManager::sharedInstance() {
    static OrviLiveUIManager* instance = new OrviLiveUIManager();
    return *instance;
}

bool OrviLiveUIManager::isDebug() const {
    std::lock_guard lock(mu_);
    return isDebug_;
}

void OrviLiveUIManager::setIsDebug(bool on) {
    // Both switches change under this lock, so concurrent setters leave them equal (the catalogue
    // never calls back here).
    std::lock_guard lock(mu_);
    isDebug_ = on;
    OVApiRoomInManager::sharedInstance().setIsDebug(on);
}

bool OrviLiveUIManager::showHelp() const {
    std::lock_guard lock(mu_);
    return showHelp_;
}

void OrviLiveUIManager::setShowHelp(bool on) {
    std::lock_guard lock(mu_);
    showHelp_ = on;
}

OrviLiveUIManager::DocumentErrorMsg OrviLiveUIManager::documentErrorMsg() const {
    std::lock_guard lock(mu_);
    return documentErrorMsg_;
}

void OrviLiveUIManager::setDocumentErrorMsg(DocumentErrorMsg hook) {
    std::lock_guard lock(mu_);
    documentErrorMsg_ = std::move(hook);
}

std::optional<std::string> OrviLiveUIManager::roomInfoJson() const {
    std::lock_guard lock(mu_);
    return roomInfoJson_;
}

void OrviLiveUIManager::setRoomInfoJson(std::optional<std::string> roomId) {
    std::lock_guard lock(mu_);
    roomInfoJson_ = std::move(roomId);
}

void OrviLiveUIManager::setProductId(std::string productId) {
    OVApiRoomInManager::sharedInstance().setProduct_id(std::move(productId));
}

void OrviLiveUIManager::setPrivateCloudURL(std::optional<std::string> url) {
    OVApiRoomInManager::sharedInstance().setPrivateCloudURL(std::move(url));
}

void OrviLiveUIManager::setPrivatePPTListH5URL(std::optional<std::string> url) {
    OVApiRoomInManager::sharedInstance().setPrivatePPTListH5URL(std::move(url));
}

void OrviLiveUIManager::setPrivateWhiteH5URL(std::optional<std::string> url) {
    OVApiRoomInManager::sharedInstance().setWhiteH5URL(std::move(url));
}

void OrviLiveUIManager::setUserChannel(std::optional<std::string> channel) {
    OVApiRoomInManager::sharedInstance().setUserChannel(std::move(channel));
}

void OrviLiveUIManager::setPtvVersion(std::optional<std::string> version) {
    OVApiRoomInManager::sharedInstance().setPtvVersion(std::move(version));
}

void OrviLiveUIManager::setPrivateRoomStatusURL(std::optional<std::string> url) {
    OVApiRoomInManager::sharedInstance().setPrivateRoomStatusURL(std::move(url));
}

void OrviLiveUIManager::setPrivateAnswerH5URL(std::optional<std::string> url) {
    OVApiRoomInManager::sharedInstance().setAnswerH5URL(std::move(url));
}
