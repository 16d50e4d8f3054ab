// Signalling packages: framing limits, reading, the body rule and the stream reader.
#include "platform/core/Log.h"
#include "sdk/JsonUtils.h"
#include "sdk/mm/signal/PackageManager.h"
#include "sdk/mm/signal/PackageReader.h"
#include "sdk/mm/signal/PackageType.h"
#include "testing/loopback/SignalServer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Checks the signalling package format both ways: one type byte, four length bytes with the lowest
// first, then the body. PackageManager is tested on single packages, PackageReader on a byte
// stream cut into pieces that must come out as whole packages again. The limits differ by
// direction: 1024 bytes for a written package, 100000 for one read from the stream, header
// included in both. Test packages containing zero bytes are built with an explicit size, because a
// plain literal would end at its first zero.
std::vector<uint8_t> bytesOf(const std::string& s) {
    return {s.begin(), s.end()};
}

TEST(PackageFraming, WriteTlvLimitsAndHeaderBytes) {
    struct Case {
        const char* name;
        std::string json;
        int32_t result;
        uint32_t lengthField;
    };
    const std::string han = "\xE4\xB8\xBE\xE6\x89\x8B";  // two Chinese characters, three bytes each
    // The result is the size of the whole package, or -1 when it would pass 1024: 5 + 1019 fits, 5
    // + 1020 does not. Characters count by their bytes: the braces, quotes, key and colon of the
    // chineseCountsBytes body take 8 and the two characters 6, which makes 14.
    const Case cases[] = {
        {"empty", "", 5, 0},
        {"object", "{}", 7, 2},
        {"largest", std::string(1019, 'a'), 1024, 1019},
        {"oneTooMany", std::string(1020, 'a'), -1, 1020},
        {"senderBuffer", std::string(102400, 'a'), -1, 102400},
        {"chineseCountsBytes", "{\"m\":\"" + han + "\"}", 5 + 14, 14},
        {"chineseAtTheLimit", std::string(1013, 'a') + han, 1024, 1019},
        {"chineseOverTheLimit", std::string(1014, 'a') + han, -1, 1020},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> buf(PackageManager::kSendBufferLength);
        int32_t n = PackageManager::sharedInstance().writeTlv(99, c.json, buf);
        EXPECT_EQ(n, c.result) << c.name;
        // Type and length are checked for the refused cases as well: the header is already in the
        // buffer when the result is -1. A caller must therefore go by the result and not by the
        // buffer's content.
        EXPECT_EQ(buf[0], 99) << c.name;
        // Lowest byte first: 1019 arrives as 251, 3, 0, 0, and 251 + 3 * 256 = 1019. The cast
        // keeps the top byte from being shifted into the sign bit of an int.
        uint32_t length = buf[1] | buf[2] << 8 | buf[3] << 16 | static_cast<uint32_t>(buf[4]) << 24;
        EXPECT_EQ(length, c.lengthField) << c.name;
        if (n > 0) {
            EXPECT_EQ(std::string(buf.begin() + 5, buf.begin() + n), c.json) << c.name;
        }
    }
}

TEST(PackageFraming, HeartbeatIsFiveBytesAndASmallBufferGrows) {
    std::vector<uint8_t> buf;
    EXPECT_EQ(PackageManager::sharedInstance().writeTlv(252, "", buf), 5);
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 5), (std::vector<uint8_t>{0xFC, 0, 0, 0, 0}));
    // The same buffer is used again, now for 5 + 13 bytes. It may be longer than the package, so
    // the returned number marks the end, not buf.size().
    EXPECT_EQ(PackageManager::sharedInstance().writeTlv(83, R"({"type":1004})", buf), 18);
    EXPECT_EQ(std::string(buf.begin() + 5, buf.begin() + 18), R"({"type":1004})");
}

TEST(PackageFraming, ReadTlvTypeIsSignedAndBodyIsUtf8UpToItsFirstZero) {
    struct Case {
        const char* name;
        std::string package;
        // The type byte is read as signed: 0xFC is 252 - 256 = -4 and 0x80 is -128, while 0x7F
        // stays 127. writeTlv takes the same heartbeat type as 252.
        int8_t type;
        // No value means the bytes were not UTF-8; an empty body is "" instead, and readBody logs
        // the two differently.
        std::optional<std::string> json;
    };
    // In zeroEndsTheText the body has 7 bytes but the text stops after two; the length still
    // reports 7. In cutMidCharacter, E4 opens a three-byte character and only one more byte
    // follows.
    const Case cases[] = {
        {"heartbeat", std::string("\xFC\0\0\0\0", 5), -4, ""},
        {"type128", std::string("\x80\x02\0\0\0{}", 7), -128, "{}"},
        {"type127", std::string("\x7F\x02\0\0\0{}", 7), 127, "{}"},
        {"sessionOpened", std::string("\x52\x02\0\0\0{}", 7), 82, "{}"},
        {"zeroEndsTheText", std::string("\x63\x07\0\0\0{}\0junk", 12), 99, "{}"},
        {"invalidUtf8", std::string("\x66\x03\0\0\0\xFF\xFE\x41", 8), 102, std::nullopt},
        {"cutMidCharacter", std::string("\x66\x02\0\0\0\xE4\xB8", 7), 102, std::nullopt},
    };
    for (const auto& c : cases) {
        auto bytes = bytesOf(c.package);
        PackageBean bean =
            PackageManager::sharedInstance().readTlv(bytes, static_cast<int32_t>(bytes.size() - 5));
        EXPECT_EQ(bean.type, c.type) << c.name;
        EXPECT_EQ(bean.length, static_cast<int32_t>(bytes.size() - 5)) << c.name;
        EXPECT_EQ(bean.json, c.json) << c.name;
    }
    // A length running past the bytes given reads only what is there.
    auto shortPackage = bytesOf(std::string("\x63\x10\0\0\0{}", 7));
    // The header claims 16 bytes (0x10) and the caller passes the same number, but only two follow
    // the header.
    EXPECT_EQ(PackageManager::sharedInstance().readTlv(shortPackage, 16).json, "{}");
}

TEST(PackageFraming, Utf8FormsAcceptedAndRefused) {
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
    };
    // The overlong forms spell '/' in two and three bytes, although one is enough. ED A0 80 would
    // be U+D800, a surrogate, and F4 90 80 80 would be U+110000, one past the largest code point.
    // In badContinuation, 0x41 lacks the leading bits 10 of a following byte.
    const Case cases[] = {
        {"ascii", "abc", true},
        {"twoByte", "\xC3\xA9", true},
        {"threeByte", "\xE4\xB8\xBE", true},
        {"fourByte", "\xF0\x9F\x98\x80", true},
        {"largest", "\xF4\x8F\xBF\xBF", true},
        {"overlongSlash", "\xC0\xAF", false},
        {"overlongThree", "\xE0\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"aboveLargest", "\xF4\x90\x80\x80", false},
        {"loneContinuation", "\x80", false},
        {"truncated", "\xF0\x9F\x98", false},
        {"badContinuation", "\xE4\x41\x42", false},
    };
    for (const auto& c : cases) EXPECT_EQ(PackageManager::isValidUtf8(c.bytes), c.valid) << c.name;
}

// The smallest record that shows whether a body was read: num stays without a value unless the
// object carries it.
struct NumRecord {
    std::optional<std::string> num;
    using Self = NumRecord;
    static constexpr auto fields() { return platform::fieldList(ORVI_FIELD(num)); }
};

// Empty and non-UTF-8 bodies are dropped after logging; a body that is not a JSON object reaches
// its handler as a record with no fields set.
TEST(PackageFraming, BodyRuleForHandlers) {
    struct Case {
        const char* name;
        std::optional<std::string> json;
        bool delivered;
        const char* log;
    };
    const Case cases[] = {
        {"object", R"({"num":"3"})", true, nullptr},    {"emptyObject", "{}", true, nullptr},
        {"array", "[1,2]", true, "not a JSON object"},  {"bareText", R"("text")", true, "not a JSON object"},
        {"unparsable", "{", true, "not a JSON object"}, {"empty", "", false, "empty body"},
        {"notUtf8", std::nullopt, false, "not UTF-8"},
    };
    for (const auto& c : cases) {
        platform::ScopedLogCapture log;
        // A body that is not UTF-8 still has bytes, so its length is 3 here and not 0. It has to
        // be logged as such and not as empty.
        PackageBean bean{99, c.json ? static_cast<int32_t>(c.json->size()) : 3, c.json};
        auto body = PackageManager::readBody(bean);
        EXPECT_EQ(body.has_value(), c.delivered) << c.name;
        // A null entry only means that no particular log line is expected; it does not check that
        // the log is silent.
        if (c.log != nullptr) {
            EXPECT_TRUE(log.contains(c.log)) << c.name;
        }
        if (body && std::string(c.name) != "object") {
            EXPECT_FALSE(JsonUtils::parser<NumRecord>(*body).num.has_value()) << c.name;
        }
    }
    PackageBean good{99, 11, R"({"num":"3"})"};
    EXPECT_EQ(JsonUtils::parser<NumRecord>(*PackageManager::readBody(good)).num, "3");
}

TEST(PackageFraming, HandledTypesOfTheTypeTable) {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int type = 0; type < 256; ++type) {
        bool handled = type == 82 || (type >= 97 && type <= 105) || (type >= 112 && type <= 114);
        EXPECT_EQ(orvi::isHandledPackageType(static_cast<uint8_t>(type)), handled) << type;
    }
    EXPECT_FALSE(orvi::isHandledPackageType(106));
    EXPECT_FALSE(orvi::isHandledPackageType(orvi::packageTypeValue(orvi::PackageType::Heartbeat)));
}

class PackageReaderTest : public ::testing::Test {
protected:
    bool feed(const std::string& bytes) {
        // The bytes are copied into got during the callback, so the tests do not depend on how
        // long the reader keeps p valid.
        return reader.feed(
            {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()},
            [&](const uint8_t* p, int32_t n) { got.emplace_back(reinterpret_cast<const char*>(p), n); });
    }
    static std::string frame(uint8_t type, const std::string& body) {
        return orvi::loopback::SignalServer::frame(type, body);
    }

    orvi::PackageReader reader;
    std::vector<std::string> got;
};

TEST_F(PackageReaderTest, PiecesAndCoalescedPackagesComeOutWhole) {
    std::string a = frame(99, R"({"num":1})"), hb = frame(252, ""), b = frame(104, std::string(3000, 'r'));
    std::string all = a + hb + b;
    // Three bytes then two complete a header as one five-byte read would.
    ASSERT_TRUE(feed(all.substr(0, 3)));
    EXPECT_EQ(reader.pending(), 3u);
    ASSERT_TRUE(feed(all.substr(3, 2)));
    EXPECT_TRUE(got.empty());
    // Five bytes are in already. Package a has 14, so the second piece, bytes 12 to 18, holds the
    // end of a and the whole heartbeat: one feed must then hand out two packages.
    for (std::size_t at = 5; at < all.size(); at += 7) ASSERT_TRUE(feed(all.substr(at, 7)));
    EXPECT_EQ(got, (std::vector<std::string>{a, hb, b}));
    got.clear();
    ASSERT_TRUE(feed(all + all));
    // Two rounds of three packages in one feed; index 4 is the heartbeat of the second round.
    EXPECT_EQ(got.size(), 6u);
    EXPECT_EQ(got[4], hb);
}

TEST_F(PackageReaderTest, LimitOfOneHundredThousandBytes) {
    // The limit includes the header and may be reached: 5 + 99995 = 100000.
    ASSERT_TRUE(feed(frame(104, std::string(99995, 'x'))));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].size(), 100000u);
    // A package over the limit is skipped, in whatever pieces it comes, and the next one is read.
    const std::string over = frame(102, std::string(120000, '"')), next = frame(99, R"({"num":2})");
    const std::string both = over + next;
    // The oversized package takes 120005 bytes, so the last piece, starting at 118784, holds its
    // end and all of the next package. Skipping has to stop in the middle of that piece.
    for (std::size_t at = 0; at < both.size(); at += 4096) ASSERT_TRUE(feed(both.substr(at, 4096)));
    // The count includes the package of 100000 bytes from above, so only one was added.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], next);
    EXPECT_EQ(reader.skippedPackages(), 1u);
    // A header no sender could mean is lost framing.
    for (uint32_t length : {0xFFFFFFFBu, 0xFFFFFFFFu}) {
        // With the five header bytes added in 32 bits, these lengths wrap to 0 and 4, so a limit
        // check on such a sum would take them for small packages. Feeding must fail instead and
        // drop the rest of the input.
        EXPECT_FALSE(feed(orvi::loopback::SignalServer::frameHeader(104, length) + "more")) << length;
        EXPECT_EQ(reader.pending(), 0u) << length;
        EXPECT_EQ(reader.skipping(), 0u) << length;
    }
    // After a refusal and a reset the reader starts clean.
    ASSERT_TRUE(feed(frame(99, "{}")));
    EXPECT_EQ(got.back(), frame(99, "{}"));
}

}  // namespace
