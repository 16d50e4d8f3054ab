// A screen's listening to the SDK's connection while it is visible: attach() in viewWillAppear,
// detach() in viewWillDisappear; the server ending the session posts "NotificationOnSessionOff"
// (no object), which the application answers with the return to sign-in.
#pragma once

#include <memory>

class ConnectDelegate;

class SessionOffListener {
public:
    void attach();
    void detach();
    ~SessionOffListener() { detach(); }

private:
    std::shared_ptr<ConnectDelegate> listener_;
};
