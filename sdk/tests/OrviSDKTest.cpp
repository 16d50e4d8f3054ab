// The SDK facade: configuration, the registry of init, error texts and the settings holders.
#include "sdk/OrviSDK.h"

#include "platform/core/Log.h"
#include "platform/json/Json.h"
#include "sdk/IpUtils.h"
#include "sdk/LogManager.h"
#include "sdk/OrviBusinessLogic.h"
#include "sdk/OrviSDKFoundationManager.h"
#include "sdk/OrviSDKManager.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

namespace {

class OrviSDKTest : public ::testing::Test {
protected:
    void TearDown() override {
        OrviSDK::resetForTesting();
        IpUtils::setInterfaceSourceForTesting(nullptr);
    }
};

TEST_F(OrviSDKTest, InitStoresKeyAndVersionAndMakesANewLogManagerEachTime) {
    EXPECT_EQ(OrviSDKManager::getSdk(), 4);
    EXPECT_EQ(OrviSDKManager::getLogManager(), nullptr);
    const std::string key = "0123456789abcdef0123456789abcdef";
    OrviSDK::init(key, 3);
    EXPECT_EQ(OrviSDKManager::getOrganizationCipher(), key);
    EXPECT_EQ(OrviSDKManager::getOrviSDKVersion(), 3);
    auto first = OrviSDKManager::getLogManager();
    ASSERT_NE(first, nullptr);
    OrviSDK::init(key, 2);
    EXPECT_EQ(OrviSDKManager::getOrviSDKVersion(), 2);
    auto second = OrviSDKManager::getLogManager();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);  // the old one lives on with its holders, out of the registry
    EXPECT_EQ(OrviSDKManager::getSdk(), 4);
}

TEST_F(OrviSDKTest, InitWarnsOnlyInDebug) {
    {
        platform::ScopedLogCapture log;
        OrviSDK::init("k", 3);
        EXPECT_FALSE(log.contains("DEBUG包，严禁上线"));
    }
    OrviSDK::debug(true);
    EXPECT_TRUE(OrviSDK::isDebug());
    platform::ScopedLogCapture log;
    OrviSDK::init("k", 3);
    EXPECT_TRUE(log.contains("DEBUG包，严禁上线"));
}

TEST_F(OrviSDKTest, ServerGroupUrlsAndNamespaceStartAbsent) {
    EXPECT_FALSE(OrviSDK::getSingalServerGroupUrl());
    EXPECT_FALSE(OrviSDK::getMediaServerGroupUrl());
    EXPECT_FALSE(OrviSDK::getMediaServerNamespace());
    OrviSDK::setSingalServerGroupUrl("https://signal.example/orvi/signaling/server/select.do");
    OrviSDK::setMediaServerGroupUrl("https://media.example/");
    OrviSDK::setMediaServerNamespace("ns");
    EXPECT_EQ(OrviSDK::getSingalServerGroupUrl(), "https://signal.example/orvi/signaling/server/select.do");
    EXPECT_EQ(OrviSDK::getMediaServerGroupUrl(), "https://media.example/");
    EXPECT_EQ(OrviSDK::getMediaServerNamespace(), "ns");
}

TEST_F(OrviSDKTest, CanUdpNeedsTheFlagAndNoIpv6Network) {
    struct Case {
        const char* name;
        bool flag;
        std::vector<IpUtils::InterfaceAddress> network;
        bool canUdp;
    };
    const std::vector<IpUtils::InterfaceAddress> ipv4 = {{"en0", true, AF_INET, "192.168.1.5"}};
    const std::vector<IpUtils::InterfaceAddress> ipv6 = {{"en0", true, AF_INET, "192.168.1.5"},
                                                         {"pdp_ip0", true, AF_INET6, "2001:db8::5"}};
    const Case cases[] = {
        {"offOnIpv4", false, ipv4, false},       {"offOnIpv6", false, ipv6, false},
        {"onOnIpv4", true, ipv4, true},          {"onOnIpv6", true, ipv6, false},
        {"onWithoutInterfaces", true, {}, true},
    };
    for (const auto& c : cases) {
        IpUtils::setInterfaceSourceForTesting([net = c.network] { return net; });
        OrviSDK::udp(c.flag);
        EXPECT_EQ(OrviSDK::canUdp(), c.canUdp) << c.name;
    }
}

TEST_F(OrviSDKTest, ErrorTextsCarryTheCodeAndTheMessage) {
    struct Case {
        std::string (*format)(std::string_view);
        int code;
    };
    const Case cases[] = {
        {OrviSDK::formatOperationError, -51},
        {OrviSDK::formatHttpError, -50},
        {OrviSDK::formatUnknownError, -40},
    };
    for (const auto& c : cases) {
        for (const std::string message : {"x", "不能重复连接", "quote \" and \\ slash"}) {
            auto parsed = platform::parseJson(c.format(message));
            ASSERT_TRUE(parsed.ok()) << c.code;
            ASSERT_TRUE(parsed->is_object());
            EXPECT_EQ(parsed->size(), 2u);
            EXPECT_EQ((*parsed)["errorcode"], c.code);
            EXPECT_EQ((*parsed)["errormsg"], message);
        }
    }
}

TEST_F(OrviSDKTest, ErrorMessageNamesTheReportingPlace) {
    int line = __LINE__ + 1;
    std::string message = OrviSDK::errorMessage("不能重复连接");
    EXPECT_NE(message.find("文件名:"), std::string::npos);
    EXPECT_NE(message.find("OrviSDKTest.cpp，函数名:"), std::string::npos);
    EXPECT_NE(message.find("ErrorMessageNamesTheReportingPlace"), std::string::npos);
    EXPECT_NE(message.find("，行号:" + std::to_string(line) + "，错误：不能重复连接"), std::string::npos);
}

TEST_F(OrviSDKTest, SettingsHolders) {
    auto& foundation = OrviSDKFoundationManager::sharedInstance();
    EXPECT_FALSE(foundation.isDebug());
    EXPECT_EQ(foundation.product_id(), "2");
    EXPECT_EQ(OrviSDKFoundationManager::getVersion(), "1.0.0");
    foundation.setIsDebug(true);
    foundation.setProduct_id("7");
    EXPECT_TRUE(foundation.isDebug());
    EXPECT_EQ(foundation.product_id(), "7");
    EXPECT_FALSE(OrviBusinessLogic::sharedInstance().isDebug());
    EXPECT_EQ(OrviBusinessLogic::getVersion(), "0.9.0");
}

}  // namespace
