/*
 * Holds a few process-wide settings under one lock and hands the others to the catalogue. Getters
 * return copies made under the lock, so a caller's value stays unaffected by a later setter. Only
 * the debug switch is both kept here and passed on.
 */
#include "live/room/OrviLiveUIManager.h"

#include "foundation/catalog/OVApiRoomInManager.h"

OrviLiveUIManager& OrviLiveUIManager::sharedInstance() {
    // Created on first use and never deleted, so it stays usable while other static objects are
    // destroyed at exit.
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
    // mu_ is not recursive and is still held during this call, so a call from the catalogue back
    // into this object would deadlock.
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

// The caller gets its own copy and may find it empty, so it must test the hook before calling it.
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

// Passing nothing clears the stored id.
void OrviLiveUIManager::setRoomInfoJson(std::optional<std::string> roomId) {
    std::lock_guard lock(mu_);
    roomInfoJson_ = std::move(roomId);
}

// Settings written straight into the catalogue's field of the same meaning.
#define ORVI_PASS_ON(Type, setter, catalogueSetter)                             \
    void OrviLiveUIManager::setter(Type value) {                                \
        OVApiRoomInManager::sharedInstance().catalogueSetter(std::move(value)); \
    }

// These setters do not take mu_, since they change no member here. The catalogue's setter can have
// another name: setPrivateWhiteH5URL ends in setWhiteH5URL.
ORVI_PASS_ON(std::string, setProductId, setProduct_id)
ORVI_PASS_ON(std::optional<std::string>, setPrivateCloudURL, setPrivateCloudURL)
ORVI_PASS_ON(std::optional<std::string>, setPrivatePPTListH5URL, setPrivatePPTListH5URL)
ORVI_PASS_ON(std::optional<std::string>, setPrivateWhiteH5URL, setWhiteH5URL)
ORVI_PASS_ON(std::optional<std::string>, setUserChannel, setUserChannel)
ORVI_PASS_ON(std::optional<std::string>, setPtvVersion, setPtvVersion)
ORVI_PASS_ON(std::optional<std::string>, setPrivateRoomStatusURL, setPrivateRoomStatusURL)
ORVI_PASS_ON(std::optional<std::string>, setPrivateAnswerH5URL, setAnswerH5URL)

#undef ORVI_PASS_ON
