/*
 * Passes document window commands on to the page script bridge and requests the room's document
 * list. The forwarders keep no state: the web view arrives with each call and goes straight to
 * FileCtrlJS, so one shared instance serves any number of windows. The list request takes a
 * separate path, through BasePost, and answers through the caller's block.
 */
#include "live/board/OrviFileCtrlManager.h"

#include "foundation/tools/ModelMapping.h"
#include "sdk/OVApiManager.h"

OrviFileCtrlManager& OrviFileCtrlManager::sharedInstance() {
    // Built by the first call; the language makes that initialisation happen once even when
    // several threads arrive together.
    static OrviFileCtrlManager instance;
    return instance;
}

void OrviFileCtrlManager::fileViewResizeWithWidth(int32_t width, int32_t height, const WebViewPtr& web) {
    // The bridge takes the web view last here, unlike the commands below, where it comes first.
    FileCtrlJS::callJsResizeWithWidth(width, height, web);
}

void OrviFileCtrlManager::fileOpenBrashWithWebView(const WebViewPtr& web) {
    FileCtrlJS::callJsBrushOpen(web);
}
void OrviFileCtrlManager::fileOpenEditWithWebView(const WebViewPtr& web) {
    FileCtrlJS::callJsBrushEdit(web);
}
void OrviFileCtrlManager::fileOpenWipeWithWebView(const WebViewPtr& web) {
    FileCtrlJS::callJsWipe(web);
}
void OrviFileCtrlManager::fileCloseBrashWithWebView(const WebViewPtr& web) {
    FileCtrlJS::callJsBrushClose(web);
}
void OrviFileCtrlManager::fileSaveSnapWithWebView(const WebViewPtr& web) {
    FileCtrlJS::callJsSaveSnap(web);
}
void OrviFileCtrlManager::fileRecoverySnapWithWebView(const WebViewPtr& web) {
    FileCtrlJS::callJsRecoverySnap(web);
}
void OrviFileCtrlManager::fileActionWithWebView(const WebViewPtr& web, std::string_view action) {
    FileCtrlJS::callJsAction(web, action);
}
void OrviFileCtrlManager::filePreviousWithWebView(const WebViewPtr& web) {
    FileCtrlJS::callJsPrevious(web);
}
void OrviFileCtrlManager::fileNextWithWebView(const WebViewPtr& web) {
    FileCtrlJS::callJsNext(web);
}
// Sets the page shown; the page count has its own command below. Both travel as text.
void OrviFileCtrlManager::fileSetPageWithWebView(const WebViewPtr& web, std::string_view page) {
    FileCtrlJS::callJsPageWithPage(web, page);
}
void OrviFileCtrlManager::fileSetPageCountWithWebView(const WebViewPtr& web, std::string_view pageCount) {
    FileCtrlJS::callJsPageWithPageCount(web, pageCount);
}
void OrviFileCtrlManager::fileJumpWithWebView(const WebViewPtr& web, std::string_view page,
                                              std::string_view step) {
    FileCtrlJS::callJsJump(web, page, step);
}

void OrviFileCtrlManager::getRoomDocumentsWithRoomID(const std::string& roomID,
                                                     const std::optional<std::string>& token,
                                                     const std::optional<std::string>& device,
                                                     BasePost::Block block) {
    // The room id is sent as a number, so "1024" becomes 1024. An absent token or device becomes
    // an empty text, which keeps all three keys in the body.
    platform::Json body = {{"course_id", orvi::integerValueOfText(roomID)},
                           {"user_token", token.value_or("")},
                           {"user_device", device.value_or("")}};
    // The address is asked for at each request and not kept here. The block is moved into the
    // request and must not be used in this method afterwards.
    BasePost::sessionPostWithBaseURL(OVApiManager::sharedInstance().documentH5PictureURL(), body,
                                     std::move(block));
}
