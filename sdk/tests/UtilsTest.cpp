// Value tests, address tests and device facts.
#include "sdk/DeviceUtils.h"
#include "sdk/IpUtils.h"
#include "sdk/StringUtils.h"
#include "sdk/ToolUtils.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

namespace {

using platform::Json;

// Pins down two notions of blank: for ToolUtils a single space is content, while for StringUtils a
// text of spaces alone is blank. Zero and false count as values, not as blanks.
TEST(ValueTests, BlankNullAndNumeric) {
    EXPECT_TRUE(ToolUtils::isBlank(Json()));
    EXPECT_TRUE(ToolUtils::isBlank(Json::array()));
    EXPECT_TRUE(ToolUtils::isBlank(Json::object()));
    EXPECT_TRUE(ToolUtils::isBlank(Json("")));
    EXPECT_FALSE(ToolUtils::isBlank(Json(0)));
    EXPECT_FALSE(ToolUtils::isBlank(Json(false)));
    EXPECT_FALSE(ToolUtils::isBlank(Json(" ")));
    EXPECT_TRUE(ToolUtils::isBlank(std::optional<std::string>()));
    EXPECT_TRUE(ToolUtils::isNotBlank(std::string("x")));
    EXPECT_TRUE(ToolUtils::isNull(Json()));
    EXPECT_TRUE(ToolUtils::isNotNull(Json(0)));

    // The empty text is both blank and numeric, since it has no character that breaks either rule.
    // Only the space counts as blank, so a tab does not, and a sign or a decimal point makes a
    // text non-numeric.
    struct Case {
        const char* text;
        bool blank;
        bool numeric;
    };
    const Case cases[] = {
        {"", true, true},
        {"   ", true, false},
        {"\t", false, false},
        {" a ", false, false},
        {"0123456789", false, true},
        {"12a", false, false},
        {"-1", false, false},
        {"1.5", false, false},
        {"\xEF\xBC\x91", false, false},  // a full-width digit is not one of 0-9
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringUtils::isBlank(c.text), c.blank) << '"' << c.text << '"';
        // The Json overload must agree with the plain text one for every row.
        EXPECT_EQ(StringUtils::isBlank(Json(c.text)), c.blank) << '"' << c.text << '"';
        EXPECT_EQ(StringUtils::isNumeric(c.text), c.numeric) << '"' << c.text << '"';
    }
    EXPECT_TRUE(StringUtils::isBlank(Json(5)));  // not a text
    EXPECT_FALSE(StringUtils::isNumeric(Json(5)));
    // A null gets the same numeric answer as the empty text and passes as a string, unlike the
    // number 5.
    EXPECT_TRUE(StringUtils::isNumeric(Json()));
    EXPECT_TRUE(StringUtils::isString(Json()));
    EXPECT_FALSE(StringUtils::isString(Json(1)));
}

TEST(IpUtils, PrivateRanges) {
    struct Case {
        const char* ip;
        bool a, b, c;
    };
    const Case cases[] = {
        {"10.0.0.1", true, false, false},     {"10.255.255.255", true, false, false},
        {"10.256.0.1", false, false, false},  {"010.0.0.1", false, false, false},
        {"10.010.001.1", true, false, false}, {"10.0000.0.1", false, false, false},
        {"172.16.0.1", false, true, false},   {"172.31.255.255", false, true, false},
        {"172.15.0.1", false, false, false},  {"172.32.0.1", false, false, false},
        {"192.168.0.1", false, false, true},  {"192.169.0.1", false, false, false},
        {"192.168.1", false, false, false},   {" 10.0.0.1", false, false, false},
        {"10.0.0.1\n", false, false, false},  {"8.8.8.8", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IpUtils::isLocalAIp(c.ip), c.a) << c.ip;
        EXPECT_EQ(IpUtils::isLocalBIp(c.ip), c.b) << c.ip;
        EXPECT_EQ(IpUtils::isLocalCIp(c.ip), c.c) << c.ip;
        // The general test must be exactly the union of the three ranges.
        EXPECT_EQ(IpUtils::isLocalIp(c.ip), c.a || c.b || c.c) << c.ip;
    }
}

TEST(IpUtils, AddressMapAndIpv6Test) {
    using I = IpUtils::InterfaceAddress;
    // Keys are the interface name plus "/ipv4" or "/ipv6", so en0 has room for one address per
    // family and the later fe80::2 replaces fe80::1. The interface that is down and the AF_PACKET
    // entry leave no key.
    auto map = IpUtils::getIPAddresses({{"en0", true, AF_INET, "192.168.1.2"},
                                        {"en0", true, AF_INET6, "fe80::1"},
                                        {"en0", true, AF_INET6, "fe80::2"},
                                        {"eth9", false, AF_INET, "10.0.0.9"},
                                        {"lo", true, AF_PACKET, "00:00"}});
    ASSERT_TRUE(map);
    EXPECT_EQ(*map,
              (std::map<std::string, std::string>{{"en0/ipv4", "192.168.1.2"}, {"en0/ipv6", "fe80::2"}}));
    // No interfaces gives no map at all, not an empty one; the "nothing" case below passes that
    // result on to isIpv6.
    EXPECT_FALSE(IpUtils::getIPAddresses(std::vector<I>{}));

    struct Case {
        const char* name;
        std::vector<I> list;
        bool ipv6;
    };
    // A link-local fe80 address does not count as IPv6, nor does a global one on an interface that
    // is down or on eth0; global addresses on pdp_ip0 and utun0 do.
    const Case cases[] = {
        {"linkLocalOnly", {{"en0", true, AF_INET6, "fe80::1"}}, false},
        {"globalOnCellular",
         {{"en0", true, AF_INET, "10.0.0.2"}, {"pdp_ip0", true, AF_INET6, "2001:db8::1"}},
         true},
        {"globalOnTunnel", {{"utun0", true, AF_INET6, "2001:db8::2"}}, true},
        {"globalOnOtherInterface", {{"eth0", true, AF_INET6, "2001:db8::3"}}, false},
        {"interfaceDown", {{"en0", false, AF_INET6, "2001:db8::4"}}, false},
        {"nothing", {}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(IpUtils::isIpv6(IpUtils::getIPAddresses(c.list)), c.ipv6) << c.name;
}

TEST(DeviceUtils, FactsOfThisMachine) {
    EXPECT_FALSE(DeviceUtils::getOperatingSystem().empty());
    EXPECT_FALSE(DeviceUtils::getModel().empty());
    EXPECT_GT(DeviceUtils::getOSVersion(), 0.0);
    EXPECT_FALSE(DeviceUtils::getBundleIdentifier().empty());
    std::string id = DeviceUtils::getDeviceId();
    EXPECT_EQ(id.rfind("ORVI", 0), 0u);
    EXPECT_EQ(id, DeviceUtils::getDeviceId());  // stable
    // The 4-letter prefix plus a 36-character UUID makes 40. The UUID's first dash, at its index
    // 8, lands on 12, and its version digit, at index 14, lands on 18. Ids of another length skip
    // these checks.
    if (id.size() == 40) {                      // from the machine id: ORVI + a UUID of version 4, upper case
        EXPECT_EQ(id[12], '-');
        EXPECT_EQ(id[18], '4');
    }
}

// The error text goes to standard output, so it is captured around the call.
TEST(DeviceUtils, MacAddressOfAMissingInterfaceIsNothing) {
    testing::internal::CaptureStdout();
    auto mac = DeviceUtils::getMACaddress();
    // Capture must end before the skip below, or it would stay active after this test returns.
    std::string out = testing::internal::GetCapturedStdout();
    if (mac) GTEST_SKIP() << "this machine has an en0";
    EXPECT_EQ(out, "Error: if_nametoindex error\n");
}

}  // namespace
