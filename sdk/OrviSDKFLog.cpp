#include "sdk/OrviSDKFLog.h"

#include "platform/core/Log.h"

OrviSDKFLog& OrviSDKFLog::sharedInstance() {
    static OrviSDKFLog* instance = new OrviSDKFLog();
    return *instance;
}

void OrviSDKFLog::setDelegate(std::weak_ptr<OrviLogDelegate> delegate) {
    std::lock_guard lock(mu_);
    delegate_ = std::move(delegate);
}

std::shared_ptr<OrviLogDelegate> OrviSDKFLog::delegate() const {
    std::lock_guard lock(mu_);
    return delegate_.lock();
}

void OrviSDKFLog::Log(const platform::Json& value) {
    const std::string text = value.is_string() ? value.get<std::string>() : platform::dumpJson(value);
    platform::logInfo("OrviSDKFLog", "OrviSDKFLog : {}", text);
    // The receiver writes log records that are uploaded: it gets the line with secrets hidden too.
    if (auto receiver = delegate()) receiver->OrviSdkFLogInfo(platform::Log::redact(text));
}
