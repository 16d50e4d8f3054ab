// The shared facade of the document windows: each forwarder is one call of the board command
// bridge (NSObject+FileCtrlJS.h) with the same web view, and the room's document list can be
// requested from the service. Lives from its first use to the end of the process.
//
//   OrviFileCtrlManager::sharedInstance().fileViewResizeWithWidth(533, 300, web);
#pragma once

#include "live/board/NSObject+FileCtrlJS.h"
#include "sdk/v3/manager/NSObject+BasePost.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class OrviFileCtrlManager {
public:
    using WebViewPtr = FileCtrlJS::WebViewPtr;

    static OrviFileCtrlManager& sharedInstance();
    OrviFileCtrlManager(const OrviFileCtrlManager&) = delete;
    OrviFileCtrlManager& operator=(const OrviFileCtrlManager&) = delete;

    void fileViewResizeWithWidth(int32_t width, int32_t height, const WebViewPtr& web);
    void fileOpenBrashWithWebView(const WebViewPtr& web);
    void fileOpenEditWithWebView(const WebViewPtr& web);
    void fileOpenWipeWithWebView(const WebViewPtr& web);
    void fileCloseBrashWithWebView(const WebViewPtr& web);
    void fileSaveSnapWithWebView(const WebViewPtr& web);
    void fileRecoverySnapWithWebView(const WebViewPtr& web);
    void fileActionWithWebView(const WebViewPtr& web, std::string_view action);
    void filePreviousWithWebView(const WebViewPtr& web);
    void fileNextWithWebView(const WebViewPtr& web);
    void fileSetPageWithWebView(const WebViewPtr& web, std::string_view page);
    void fileSetPageCountWithWebView(const WebViewPtr& web, std::string_view pageCount);
    void fileJumpWithWebView(const WebViewPtr& web, std::string_view page, std::string_view step);

    // Posts {"course_id": the room id's integer value, "user_token": token or "", "user_device":
    // device or ""} to the document-select address and hands the reply or the error to `block`
    // unchanged (main thread).
    void getRoomDocumentsWithRoomID(const std::string& roomID, const std::optional<std::string>& token,
                                    const std::optional<std::string>& device, BasePost::Block block);

private:
    OrviFileCtrlManager() = default;
};
