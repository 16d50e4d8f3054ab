// The SDK's log writer: each line goes to the log (tag "OrviSDKFLog", as "OrviSDKFLog : <text>")
// and to the one receiver, held weakly and called on the caller's thread. Both see the line with
// the values of secret keys replaced by "***".
#pragma once

#include "platform/json/Json.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class OrviLogDelegate {
public:
    virtual ~OrviLogDelegate() = default;
    virtual void OrviSdkFLogInfo(const std::string& info) = 0;
};

class OrviSDKFLog {
public:
    static OrviSDKFLog& sharedInstance();

    void setDelegate(std::weak_ptr<OrviLogDelegate> delegate);
    std::shared_ptr<OrviLogDelegate> delegate() const;

    // A text as it is; any other value in its JSON text form.
    void Log(const platform::Json& value);

private:
    OrviSDKFLog() = default;
    mutable std::mutex mu_;
    std::weak_ptr<OrviLogDelegate> delegate_;
};
