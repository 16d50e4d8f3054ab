// The public interface of the media session, reached through OrviSDKManager::getMediaManager: what
// the room framework, the client foundation and the SDK's own managers call.
#pragma once

#include "sdk/Manager.h"

#include <string>

class MediaManagerDelegate : public virtual ManagerDelegate {
public:
    // The media namespace set on OrviSDK at start-up, or "orvi" when none was set.
    virtual std::string getNamespace() const = 0;
    // The engine's version text; "" while no engine runs.
    virtual std::string getVersion() const = 0;
    // The engine's user id text; handed to the engine when it runs.
    virtual void setUserId(const std::string& userId) = 0;
};
