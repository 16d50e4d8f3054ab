// A second debug switch of the SDK, which the application does not use; setting it also switches
// OVApiManager's API base.
#pragma once

#include <mutex>
#include <string>

class OrviBusinessLogic {
public:
    static OrviBusinessLogic& sharedInstance();

    void setIsDebug(bool on);
    bool isDebug() const;
    static std::string getVersion() { return "0.9.0"; }

private:
    OrviBusinessLogic() = default;
    mutable std::mutex mu_;
    bool isDebug_ = false;
};
