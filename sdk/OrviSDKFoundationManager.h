// Settings holder of the SDK: the debug switch and product id the SDK's HTTP calls send
// ("product_id" header).
#pragma once

#include <mutex>
#include <optional>
#include <string>

class OrviSDKFoundationManager {
public:
    static OrviSDKFoundationManager& sharedInstance();

    void setIsDebug(bool on);
    bool isDebug() const;
    void setProduct_id(std::string productId);
    std::string product_id() const;
    // Passes the private-cloud API base on to OVApiManager (also setIsDebug passes its flag on).
    void setPrivateCloudURL(std::optional<std::string> url);
    static std::string getVersion() { return "1.0.0"; }

private:
    OrviSDKFoundationManager() = default;
    mutable std::mutex mu_;
    bool isDebug_ = false;
    std::string productId_ = "2";
};
