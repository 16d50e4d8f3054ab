// The receiver of a page's script messages, apart from the web view (WebView.h) and its JSON, for a
// handler that only passes messages on.
#pragma once

namespace platform {

class UserContentController;
struct ScriptMessage;

// The receiver of a page's `window.webkit.messageHandlers.<name>.postMessage(body)`.
class ScriptMessageHandler {
public:
    virtual ~ScriptMessageHandler() = default;
    virtual void userContentController(UserContentController& controller, const ScriptMessage& message) = 0;
};

}  // namespace platform
