// The script-message handler a web screen registers instead of itself: the web view's content
// controller keeps this forwarder, the forwarder keeps the screen only weakly, so the screen can
// go while its web view lives. Messages that arrive after the screen has gone are dropped.
//
//   auto forwarder = std::make_shared<WeakScriptMessageDelegate>(weak_from_this());
//   config->userContentController->addScriptMessageHandler(forwarder, "orvi");
#pragma once

#include "platform/web/ScriptMessageHandler.h"

#include <memory>

class WeakScriptMessageDelegate : public platform::ScriptMessageHandler {
public:
    explicit WeakScriptMessageDelegate(std::weak_ptr<platform::ScriptMessageHandler> delegate)
        : scriptDelegate_(std::move(delegate)) {}
    static std::shared_ptr<WeakScriptMessageDelegate> initWithDelegate(
        std::weak_ptr<platform::ScriptMessageHandler> delegate) {
        return std::make_shared<WeakScriptMessageDelegate>(std::move(delegate));
    }

    // Passes the controller and message on, unchanged, while the real handler lives.
    void userContentController(platform::UserContentController& controller,
                               const platform::ScriptMessage& message) override {
        if (auto delegate = scriptDelegate_.lock()) delegate->userContentController(controller, message);
    }

    std::weak_ptr<platform::ScriptMessageHandler> scriptDelegate() const { return scriptDelegate_; }
    void setScriptDelegate(std::weak_ptr<platform::ScriptMessageHandler> delegate) {
        scriptDelegate_ = std::move(delegate);
    }

private:
    std::weak_ptr<platform::ScriptMessageHandler> scriptDelegate_;
};

// The live library's name for the same forwarder.
using OVWeakScriptMessageDelegate = WeakScriptMessageDelegate;
