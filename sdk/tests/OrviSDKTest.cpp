// The SDK facade: configuration, the registry of init, error texts and the settings holders.
#include "sdk/OrviSDK.h"

#include "media/BaseMediaManager.h"
#include "media/MediaManagerDelegate.h"
#include "platform/core/Log.h"
#include "platform/json/Json.h"
#include "sdk/IpUtils.h"
#include "sdk/LogManager.h"
#include "sdk/OrviBusinessLogic.h"
#include "sdk/OrviSDKFoundationManager.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/v3/manager/V3_ChatManager.h"
#include "sdk/v3/manager/V3_ConnectManager.h"
#include "sdk/v3/manager/V3_PkgManager.h"
#include "sdk/v3/manager/V3_RpcManager.h"
#include "sdk/v3/manager/V3_StatusManager.h"
#include "sdk/v3/manager/V3_UserManager.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <malloc.h>
#include <set>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Checks the SDK facade through state that belongs to the whole process: init puts the key, the
// version and the managers into OrviSDKManager, and the tests read them back from there. The state
// would outlive a test, so TearDown resets it; the checks for absent managers and URLs rely on
// starting from that reset. Error texts are parsed back as JSON or searched for their parts. The
// last test uses no fixture, since it checks what happens while a process exits.
class OrviSDKTest : public ::testing::Test {
protected:
    void TearDown() override {
        OrviSDK::resetForTesting();
        // CanUdpNeedsTheFlagAndNoIpv6Network installs a made-up interface list, which must not
        // stay for the next test.
        IpUtils::setInterfaceSourceForTesting(nullptr);
    }
};

TEST_F(OrviSDKTest, InitStoresKeyAndVersionAndMakesANewLogManagerEachTime) {
    // This number is 4 before any init and still 4 after init with 3 and with 2, so it is not the
    // version handed to init.
    EXPECT_EQ(OrviSDKManager::getSdk(), 4);
    EXPECT_EQ(OrviSDKManager::getLogManager(), nullptr);
    const std::string key = "0123456789abcdef0123456789abcdef";
    OrviSDK::init(key, 3);
    EXPECT_EQ(OrviSDKManager::getOrganizationCipher(), key);
    EXPECT_EQ(OrviSDKManager::getOrviSDKVersion(), 3);
    // Holding this pointer keeps the first log manager alive. The second therefore cannot be
    // allocated at the same address, and the comparison further down means something.
    auto first = OrviSDKManager::getLogManager();
    ASSERT_NE(first, nullptr);
    OrviSDK::init(key, 2);
    EXPECT_EQ(OrviSDKManager::getOrviSDKVersion(), 2);
    auto second = OrviSDKManager::getLogManager();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);  // the old one lives on with its holders, out of the registry
    EXPECT_EQ(OrviSDKManager::getSdk(), 4);
}

// The object behind a slot, whatever interface the slot holds it by.
template <class T>
const void* object(const std::shared_ptr<T>& p) {
    // The cast to const void* gives the address of the complete object. Pointers to two different
    // interfaces of one object may differ in value, so comparing p.get() directly could call one
    // manager two. It needs a polymorphic T; an empty slot gives nullptr.
    return p ? dynamic_cast<const void*>(p.get()) : nullptr;
}

TEST_F(OrviSDKTest, OnlyProtocolThreeFillsTheManagerSlotsEachObjectInBothOfItsSlots) {
    const std::string key = "0123456789abcdef0123456789abcdef";
    // A lambda rather than a stored list, because the registry has to be read again after each
    // init.
    auto pairs = [] {
        return std::vector<std::pair<const void*, const void*>>{
            {object(OrviSDKManager::getConnectManager()), object(OrviSDKManager::getSecretConnectManager())},
            {object(OrviSDKManager::getUserManager()), object(OrviSDKManager::getSecretUserManager())},
            {object(OrviSDKManager::getChatManager()), object(OrviSDKManager::getSecretChatManager())},
            {object(OrviSDKManager::getRpcManager()), object(OrviSDKManager::getSecretRpcManager())},
            {object(OrviSDKManager::getPkgManager()), object(OrviSDKManager::getSecretPkgManager())},
            {object(OrviSDKManager::getStatusManager()), object(OrviSDKManager::getSecretStatusManager())},
            {object(OrviSDKManager::getMediaManager()), object(OrviSDKManager::getSecretMediaManager())},
        };
    };
    // Versions on both sides of 3 go first, while no manager has been stored yet. After an init
    // with 3, an empty slot would also depend on init clearing what it had filled.
    for (int32_t version : {0, 2, 4}) {
        OrviSDK::init(key, version);
        for (const auto& [pub, secret] : pairs()) {
            EXPECT_EQ(pub, nullptr) << version;
            EXPECT_EQ(secret, nullptr) << version;
        }
        EXPECT_NE(OrviSDKManager::getLogManager(), nullptr);
    }
    OrviSDK::init(key, 3);
    std::set<const void*> distinct;
    for (const auto& [pub, secret] : pairs()) {
        // Two empty slots would be equal as well, so the null check has to come before the
        // comparison.
        ASSERT_NE(pub, nullptr);
        EXPECT_EQ(pub, secret);
        distinct.insert(pub);
    }
    // Seven pairs must give seven objects. The set drops duplicates, so one manager filed under
    // two pairs would leave 6.
    EXPECT_EQ(distinct.size(), 7u);
}

TEST_F(OrviSDKTest, InitWarnsOnlyInDebug) {
    {
        platform::ScopedLogCapture log;
        OrviSDK::init("k", 3);
        EXPECT_FALSE(log.contains("DEBUG包，严禁上线"));
    }
    // The flag has to be set before init, because the warning is written during that call.
    OrviSDK::debug(true);
    EXPECT_TRUE(OrviSDK::isDebug());
    platform::ScopedLogCapture log;
    OrviSDK::init("k", 3);
    EXPECT_TRUE(log.contains("DEBUG包，严禁上线"));
}

TEST_F(OrviSDKTest, ServerGroupUrlsAndNamespaceStartAbsent) {
    // Unset means no value, not an empty text: a default of "" would fail these three checks.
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
    // The IPv4 address is kept in this list on purpose: one IPv6 interface is enough to rule UDP
    // out, even with IPv4 beside it.
    const std::vector<IpUtils::InterfaceAddress> ipv6 = {{"en0", true, AF_INET, "192.168.1.5"},
                                                         {"pdp_ip0", true, AF_INET6, "2001:db8::5"}};
    const Case cases[] = {
        {"offOnIpv4", false, ipv4, false},       {"offOnIpv6", false, ipv6, false},
        {"onOnIpv4", true, ipv4, true},          {"onOnIpv6", true, ipv6, false},
        {"onWithoutInterfaces", true, {}, true},
    };
    for (const auto& c : cases) {
        // The lambda owns a copy of the list, because it stays installed until TearDown, when
        // cases is already gone.
        IpUtils::setInterfaceSourceForTesting([net = c.network] { return net; });
        OrviSDK::udp(c.flag);
        // With the flag on and an empty interface list the answer is true: only an IPv6 address
        // that is found speaks against UDP, not the lack of an IPv4 one.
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
        // The last message holds a quote and a backslash. Pasted into the JSON without escaping,
        // it would break the parse or come back changed.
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

// A plain function reports, so its name is in the message whatever the compiler calls a test body.
const int reportingLine = __LINE__ + 2;
std::string reportRefusedConnect() {
    return OrviSDK::errorMessage("不能重复连接");
}

TEST_F(OrviSDKTest, ErrorMessageNamesTheReportingPlace) {
    std::string message = reportRefusedConnect();
    EXPECT_NE(message.find("文件名:"), std::string::npos);
    // Relative to the project: no checkout's path in a message.
    EXPECT_NE(message.find("文件名:sdk/tests/OrviSDKTest.cpp，函数名:"), std::string::npos) << message;
    EXPECT_NE(message.find("reportRefusedConnect"), std::string::npos);
    // The expected number is the __LINE__ of reportingLine plus 2, so the errorMessage call must
    // stay exactly two lines below that constant. Even a comment or a blank line put between them
    // makes this check fail.
    EXPECT_NE(message.find("，行号:" + std::to_string(reportingLine) + "，错误：不能重复连接"),
              std::string::npos);
}

TEST_F(OrviSDKTest, SettingsHolders) {
    auto& foundation = OrviSDKFoundationManager::sharedInstance();
    EXPECT_FALSE(foundation.isDebug());
    // The defaults are read before the setters run, because the holder is one shared instance and
    // keeps what is written to it.
    EXPECT_EQ(foundation.product_id(), "2");
    EXPECT_EQ(OrviSDKFoundationManager::getVersion(), "1.0.0");
    foundation.setIsDebug(true);
    foundation.setProduct_id("7");
    EXPECT_TRUE(foundation.isDebug());
    EXPECT_EQ(foundation.product_id(), "7");
    // The foundation's flag is true by now, so this shows that the two holders keep separate debug
    // flags.
    EXPECT_FALSE(OrviBusinessLogic::sharedInstance().isDebug());
    EXPECT_EQ(OrviBusinessLogic::getVersion(), "0.9.0");
}

// An app that quits inside a room leaves the room a listener of the registry's managers. Its
// teardown reaches statics of the engines made after the registry (the web engine's, for a page),
// so the exit must not run it after those have ended. Here a static made later stands for them;
// freed memory is overwritten, so a teardown that read it after its end would see the difference.
const std::string& madeAfterTheRegistry() {
    // Two hundred characters do not fit inside the string object, so the text lies on the heap,
    // where freeing it lets mallopt's pattern overwrite it.
    static const std::string text(200, 'z');
    return text;
}

struct RoomLeftOpen : LogDelegate {
    // Works as a probe: if it runs after the text has ended, the count is no longer 200 and the
    // process ends with 3 instead of 0. A destructor that does not run during the exit passes too.
    ~RoomLeftOpen() override {
        const auto& text = madeAfterTheRegistry();
        // _exit leaves at once with this code. Calling std::exit again from a destructor that
        // std::exit is running would be undefined.
        if (std::count(text.begin(), text.end(), 'z') != 200) _exit(3);  // allocates nothing
    }
};

[[noreturn]] void quitInsideARoom() {
    // Makes glibc fill freed memory with 0x5a, which is 'Z' and not the 'z' (0x7a) the probe
    // counts.
    mallopt(M_PERTURB, 0x5a);
    // The registry is used before the string is first made. Statics end in the reverse order of
    // their making, so the string goes first, which is the order this test needs.
    OrviSDKManager::setLogManager(std::make_shared<LogManager>());
    OrviSDKManager::getLogManager()->addDelegate(std::make_shared<RoomLeftOpen>());
    (void)madeAfterTheRegistry();
    // std::exit runs the destructors of statics, and that phase is what the test is about; _exit
    // would skip it.
    std::exit(0);
}

TEST(OrviSDKExitDeathTest, AQuitInsideARoomEndsNothingAfterTheStaticsItReads) {
    // In this style the child runs the test binary afresh up to the death test, so its statics are
    // made in the order quitInsideARoom sets and not inherited from earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(quitInsideARoom(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
