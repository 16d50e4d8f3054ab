// Coin amounts: parsing and rounding of balance texts, the text form, exact prices, comparison of
// a balance with a price, the balance record and exact JSON numbers.
#include "app/payments/CoinAmount.h"

#include "app/payments/NSString+OVCoinTool.h"
#include "app/payments/OVUserBalance.h"
#include "platform/core/Log.h"

#include <climits>
#include <cstdint>
#include <fmt/format.h>
#include <fmt/printf.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

using orvi::BalanceCheck;
using orvi::CoinAmount;
using OVCoinTool::coin2Float;

// Checks decimal coin amounts from text to text: tables of inputs go through parsing, rounding,
// comparison and the balance check, and the results are compared with fixed strings. A sweep over
// 32-bit prices repeats this against plain integer arithmetic. The last tests follow an amount
// through JSON, where its digits must not pass through a double. Input that is not a number
// becomes a not-a-number amount, which compares as unordered and turns a balance check into
// Unknown.
struct TextCase {
    std::string input;
    std::string expected;  // text form of coin2Float, "NaN" for not-a-number
};

TEST(CoinAmount, Coin2FloatRoundsDownToTwoDecimalsAndRefusesWhatIsNotANumber) {
    // Long enough to go far beyond the digits and exponents the type can hold, while some of the
    // inputs built from it still have a simple value.
    const std::string zeros(100000, '0');
    // Rounding goes towards minus infinity, not towards zero: 12.349 gives 12.34, but -12.345
    // gives -12.35 and -0.001 gives -0.01. The limit concerns significant digits, so a 40-digit
    // number ending in 00 passes while one with 40 significant digits is refused. Digits and
    // exponent are judged together: 1 with 100000 zeros and e-100000 is simply 1.
    const TextCase cases[] = {
        {"12.345", "12.34"},
        {"12.349", "12.34"},
        {"0.005", "0"},
        {"100", "100"},
        {"100.50", "100.5"},
        {"1e2", "100"},
        {"30.00", "30"},
        {"0.05", "0.05"},
        {"-0.001", "-0.01"},
        {"-12.345", "-12.35"},
        {"-12.34", "-12.34"},
        {"19.899", "19.89"},
        {"+7.1", "7.1"},
        {".5", "0.5"},
        {"5.", "5"},
        {"-0", "0"},
        {"0.00", "0"},
        {"1E-2", "0.01"},
        {"1e-3", "0"},
        {"-1e-3", "-0.01"},
        {"12.5e1", "125"},
        {"1e+2", "100"},
        {"00012.30", "12.3"},
        {"0e999999", "0"},
        // Not such a number: NaN, also for a number followed by anything, and for locale separators.
        {"abc", "NaN"},
        {"", "NaN"},
        {"1,5", "NaN"},
        {"12abc", "NaN"},
        {"1.2.3", "NaN"},
        {"1e", "NaN"},
        {"e5", "NaN"},
        {"-", "NaN"},
        {".", "NaN"},
        {" 12", "NaN"},
        {"12 ", "NaN"},
        {"0x10", "NaN"},
        {"NaN", "NaN"},
        {"inf", "NaN"},
        {"1e+", "NaN"},
        {"1'000", "NaN"},
        {"١٢", "NaN"},
        {"12\n", "NaN"},
        {std::string("1\0", 2), "NaN"},
        // Beyond what the type holds exactly: refused, never rounded on parsing.
        {"1234567890123456789012345678901234567890", "NaN"},    // 40 digits
        {"0.1234567890123456789012345678901234567891", "NaN"},  // 40 digits
        {"12345678901234567890123456789012345678", "12345678901234567890123456789012345678"},
        {"1234567890123456789012345678901234567800", "1234567890123456789012345678901234567800"},
        {"1e999999999999999999999999", "NaN"},
        {"1e-999999999999999999999999", "NaN"},
        {"1e200", "NaN"},
        {"1" + zeros, "NaN"},
        {"0." + zeros + "1", "NaN"},
        {"0." + zeros, "0"},
        {"1" + zeros + "e-100000", "1"},
    };
    for (const auto& c : cases) {
        // Some inputs are over 100000 characters long, so the failure message is cut to the first
        // 60.
        EXPECT_EQ(coin2Float(c.input).text(), c.expected) << "input " << c.input.substr(0, 60);
    }
    // The largest exponent: trailing zeros are kept where the exponent cannot grow.
    EXPECT_EQ(coin2Float("1e127").text(), "1" + std::string(127, '0'));
    // The exponent stops at 127, so the rest goes into the digits: 1e164 is 10^37 times 10^127 and
    // uses all 38 digits. 1e165 would need a 39th and is refused.
    EXPECT_EQ(coin2Float("1e164").text(), "1" + std::string(164, '0'));
    EXPECT_TRUE(coin2Float("1e165").isNaN());
    // Two spellings of one value, with different digits and exponents, must compare as equal.
    EXPECT_EQ(coin2Float("1e127") <=> coin2Float("10e126"), std::partial_ordering::equivalent);

    // How screens show it: "%@ 币" of not-a-number.
    EXPECT_EQ(fmt::format("{} {}", coin2Float("abc").text(), orvi::kCoinUnit), "NaN 币");
}

TEST(CoinAmount, ComparesByValueAndNotANumberIsUnordered) {
    struct Case {
        const char* a;
        const char* b;
        std::partial_ordering expected;
    };
    using O = std::partial_ordering;
    // Trailing zeros and the sign of zero do not count. Large values that differ in the last digit
    // must stay apart, and values with very different exponents, such as a row of nines and 1e37,
    // must be ordered by value and not by their form.
    const Case cases[] = {
        {"1.5", "1.50", O::equivalent},
        {"1e2", "100", O::equivalent},
        {"0", "-0.00", O::equivalent},
        {"99.99", "100", O::less},
        {"-100", "-99.99", O::less},
        {"-0.01", "0", O::less},
        {"0.001", "0", O::greater},
        {"123456789012345678901234567890123456.78", "123456789012345678901234567890123456.79", O::less},
        {"0.1", "0.10000000000000000000000000000000000001", O::less},
        {"1e-128", "0", O::greater},
        {"1e-128", "2e-128", O::less},
        {"9999999999999999999999999999999999999", "1e37", O::less},
        {"-5e10", "-49999999999.99", O::less},
        {"NaN", "NaN", O::unordered},
        {"abc", "0", O::unordered},
        {"0", "abc", O::unordered},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CoinAmount::parse(c.a) <=> CoinAmount::parse(c.b), c.expected) << c.a << " vs " << c.b;
    }
    // Not-a-number is not even equal to itself, so code has to ask isNaN instead of comparing with
    // notANumber().
    EXPECT_FALSE(CoinAmount::notANumber() == CoinAmount::notANumber());
    EXPECT_TRUE(CoinAmount::parse("19.90") == CoinAmount::fromHundredths(1990));
}

// Course prices as the course record holds them, up to the largest 32-bit price.
TEST(CoinAmount, PricesFromHundredthsAreExact) {
    // Expected texts computed independently (Python's decimal module: hundredths / 100, normalised).
    const std::pair<int32_t, const char*> fixtures[] = {
        {0, "0"},
        {1, "0.01"},
        {5, "0.05"},
        {10, "0.1"},
        {99, "0.99"},
        {100, "1"},
        {101, "1.01"},
        {1990, "19.9"},
        {1999, "19.99"},
        {2000, "20"},
        {12345, "123.45"},
        {999999, "9999.99"},
        {1000000, "10000"},
        {13107199, "131071.99"},
        {13107200, "131072"},
        {13107201, "131072.01"},
        {16777216, "167772.16"},
        {16777217, "167772.17"},
        {33554433, "335544.33"},
        {2147483647, "21474836.47"},
        {2147483600, "21474836"},
        {2147483646, "21474836.46"},
        {390951650, "3909516.5"},
        {497262884, "4972628.84"},
        {1692572535, "16925725.35"},
        {256549991, "2565499.91"},
        {186411670, "1864116.7"},
        {216577030, "2165770.3"},
        {941379323, "9413793.23"},
        {1179768012, "11797680.12"},
        {1414548174, "14145481.74"},
        {538059478, "5380594.78"},
        {610181730, "6101817.3"},
        {1917342097, "19173420.97"},
        {2098288902, "20982889.02"},
        {390743176, "3907431.76"},
        {585426081, "5854260.81"},
        {5791818, "57918.18"},
        {1518547153, "15185471.53"},
        {113219520, "1132195.2"},
    };
    // The list includes 16777217, the first whole number that a 32-bit float cannot hold, along
    // with its neighbour 16777216.
    for (const auto& [hundredths, text] : fixtures) {
        EXPECT_EQ(orvi::coursePriceAmount(hundredths).text(), text) << hundredths;
    }

    // A sweep over the whole 32-bit range against integer arithmetic: the amount equals the parsed
    // "whole.cents" text, its text form, the two-decimal row text, and it orders with its neighbours.
    int checked = 0;
    // Builds the expected texts with integers alone. For 1990, whole is 19 and cents 90, so the
    // fixed text is 19.90 and the short one 19.9; 2000 gives 20.00 and 20. The parameter is 64
    // bits wide so that the loops can step past INT32_MAX without overflow.
    auto check = [&](int64_t h) {
        int64_t whole = h / 100;
        int64_t cents = h % 100;
        // The padding matters below ten cents: 5 must become 0.05, not 0.5.
        std::string fixed = fmt::format("{}.{:02}", whole, cents);
        std::string shortest = cents == 0        ? fmt::format("{}", whole)
                               : cents % 10 == 0 ? fmt::format("{}.{}", whole, cents / 10)
                                                 : fixed;
        CoinAmount a = orvi::coursePriceAmount(static_cast<int32_t>(h));
        ASSERT_EQ(a.text(), shortest) << h;
        ASSERT_TRUE(a == CoinAmount::parse(fixed)) << h;
        ASSERT_EQ(orvi::coursePriceText(static_cast<int32_t>(h)), fixed) << h;
        // A balance equal to the price is enough, here with the balance in its two-decimal form.
        ASSERT_EQ(orvi::checkBalance(fixed, a), BalanceCheck::Enough) << h;
        // Zero is left out because the amount below it would be negative. For the others, a
        // balance one hundredth smaller must already be Short.
        if (h > 0) {
            CoinAmount below = CoinAmount::fromHundredths(h - 1);
            ASSERT_TRUE(below < a) << h;
            ASSERT_EQ(orvi::checkBalance(below.text(), a), BalanceCheck::Short) << h;
        }
        // An ASSERT that fails returns from the lambda, so this counts just the values that passed
        // all the checks above.
        ++checked;
    };
    // Takes 20506 steps from 0 to just under INT32_MAX.
    for (int64_t h = 0; h <= INT32_MAX; h += 104729) check(h);  // a prime stride: every cent digit occurs
    // The neighbourhood of 13107201, the price for which float arithmetic is shown to be a cent
    // off below.
    for (int64_t h = 13107190; h <= 13107210; ++h) check(h);
    for (int64_t h = INT32_MAX - 300; h <= INT32_MAX; ++h) check(h);
    // The three loops make 20506 + 21 + 301 = 20828 calls, so the bound fails if a sweep is cut
    // short.
    EXPECT_GT(checked, 20000);

    // The single-precision road (price / 100 in float, printed "%.2f") is a cent off here; ours is not.
    float single = static_cast<float>(13107201) / 100.0f;
    EXPECT_EQ(fmt::sprintf("%.2f", static_cast<double>(single)), "131072.02");
    EXPECT_EQ(orvi::coursePriceAmount(13107201).text(), "131072.01");

    // The whole part is 0 here, so the minus sign has to be written separately from it.
    EXPECT_EQ(orvi::coursePriceText(-1), "-0.01");
    // The positive counterpart of INT32_MIN does not fit in 32 bits, so negating it in that type
    // would overflow.
    EXPECT_EQ(orvi::coursePriceText(INT32_MIN), "-21474836.48");
    EXPECT_EQ(orvi::coursePriceAmount(INT32_MIN).text(), "-21474836.48");
}

TEST(CoinAmount, BalanceAgainstPriceIsShortOnlyWhenStrictlySmallerAndNeverEnoughWhenUnknown) {
    struct Case {
        std::optional<std::string> balance;
        int32_t price;
        BalanceCheck expected;
    };
    // The balance is compared as it stands, without rounding: 19.999 is Short of 20.00, and -0.001
    // is Short of 0. A missing or unreadable balance is Unknown even for a price of 0, and so is
    // 1e999999, which is beyond the type's range.
    const Case cases[] = {
        {"19.90", 1990, BalanceCheck::Enough},
        {"19.9", 1990, BalanceCheck::Enough},
        {"19.899", 1990, BalanceCheck::Short},
        {"20", 2000, BalanceCheck::Enough},
        {"19.999", 2000, BalanceCheck::Short},
        {"20.001", 2000, BalanceCheck::Enough},
        {"131072.01", 13107201, BalanceCheck::Enough},
        {"131072", 13107201, BalanceCheck::Short},
        {"21474836.47", INT32_MAX, BalanceCheck::Enough},
        {"21474836.469", INT32_MAX, BalanceCheck::Short},
        {"0", 0, BalanceCheck::Enough},
        {"-0.001", 0, BalanceCheck::Short},
        {"1e2", 10000, BalanceCheck::Enough},
        {"1e40", 100, BalanceCheck::Enough},
        {std::nullopt, 1990, BalanceCheck::Unknown},
        {std::nullopt, 0, BalanceCheck::Unknown},
        {"abc", 0, BalanceCheck::Unknown},
        {"", 0, BalanceCheck::Unknown},
        {"null", 0, BalanceCheck::Unknown},
        {"12,5", 100, BalanceCheck::Unknown},
        {"12abc", 100, BalanceCheck::Unknown},
        {"1e999999", 100, BalanceCheck::Unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(orvi::checkBalance(c.balance, orvi::coursePriceAmount(c.price)), c.expected)
            << c.balance.value_or("<absent>") << " vs " << c.price;
    }
    // The price side counts as well: a readable balance against a not-a-number price is also
    // Unknown.
    EXPECT_EQ(orvi::checkBalance("1", CoinAmount::notANumber()), BalanceCheck::Unknown);
}

TEST(CoinAmount, BalanceRecordTakesTextsAndExactNumbersAndRejectsOtherTypes) {
    // Has to exist before the replies are read, since the check after the loop looks for a message
    // logged during it.
    platform::ScopedLogCapture logs;
    struct Case {
        const char* reply;
        std::optional<std::string> money;
    };
    // A number keeps the digits it was written with, so 19.90 does not become 19.9. Text is taken
    // unchecked: 12,5 is stored as it is and refused later by checkBalance. Null, objects, arrays,
    // booleans and a reply that is not an object leave the field absent.
    const Case cases[] = {
        {R"({"errorcode":0,"user_money":"12.5"})", "12.5"},
        {R"({"user_money":19.90})", "19.90"},
        {R"({"user_money":131072.01})", "131072.01"},
        {R"({"user_money":12})", "12"},
        {R"({"user_money":"12,5"})", "12,5"},
        {R"({"user_money":null})", std::nullopt},
        {R"({"user_money":{"v":1}})", std::nullopt},
        {R"({"user_money":[1]})", std::nullopt},
        {R"({"user_money":true})", std::nullopt},
        {R"({"errorcode":0})", std::nullopt},
        {R"([{"user_money":"1"}])", std::nullopt},
        {R"("12.5")", std::nullopt},
    };
    for (const auto& c : cases) {
        auto doc = platform::parseJsonDocument(c.reply);
        ASSERT_TRUE(doc) << c.reply;
        EXPECT_EQ(OVUserBalance::fromReply(*doc).user_money, c.money) << c.reply;
    }
    EXPECT_TRUE(logs.contains("user_money of type object ignored"));

    // A locale separator is no number: the balance is unknown, not enough.
    auto money =
        OVUserBalance::fromReply(*platform::parseJsonDocument(R"({"user_money":"12,5"})")).user_money;
    EXPECT_EQ(orvi::checkBalance(money, orvi::coursePriceAmount(100)), BalanceCheck::Unknown);
}

TEST(CoinAmount, JsonNumbersAreWrittenAndReadExactly) {
    // The null holds the place of the fee: the amount replaces it there, so the key keeps its
    // position between the other two.
    platform::Json body = {
        {"order_type_id", 3}, {"order_total_fee", nullptr}, {"order_subject", "课 \"一\""}};
    auto text = orvi::jsonTextWithAmounts(body, {{"order_total_fee", orvi::coursePriceAmount(13107201)}});
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, R"({"order_type_id":3,"order_total_fee":131072.01,"order_subject":"课 \"一\""})");

    // 38 significant digits survive a round trip that a double would not.
    CoinAmount wide = CoinAmount::parse("1234567890123456789012345678901234.5678");
    // Keys that the body does not have are added after its own, in the order given.
    text = orvi::jsonTextWithAmounts({{"a", 1}}, {{"fee", wide}, {"price", orvi::coursePriceAmount(1990)}});
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, R"({"a":1,"fee":1234567890123456789012345678901234.5678,"price":19.9})");
    auto doc = platform::parseJsonDocument(*text);
    ASSERT_TRUE(doc);
    platform::JsonCursor root(*doc);
    // Comparing the texts shows that all 38 digits came back, 34 before the point and 4 after it.
    EXPECT_EQ(CoinAmount::fromJson(*root.at("fee")).value().text(), wide.text());
    EXPECT_TRUE(CoinAmount::fromJson(*root.at("price")).value() == orvi::coursePriceAmount(1990));
    EXPECT_TRUE(CoinAmount::fromJson(*root.at("a")).value() == CoinAmount::parse("1"));

    // Nothing is written for a not-a-number amount, for a body that is not an object, or for a
    // string that is not valid UTF-8. The caller gets no text instead of a damaged one.
    EXPECT_FALSE(orvi::jsonTextWithAmounts({{"a", 1}}, {{"fee", CoinAmount::notANumber()}}));
    EXPECT_FALSE(orvi::jsonTextWithAmounts(platform::Json::array(), {}));
    EXPECT_FALSE(orvi::jsonTextWithAmounts({{"bad", std::string("\xff")}}, {}));
    // A JSON string is not accepted as an amount here, though the balance record does take its
    // money as text.
    EXPECT_FALSE(CoinAmount::fromJson(platform::JsonCursor(platform::Json("12.5"))));
    // An empty object with no amounts is valid input and must not be mistaken for a refusal.
    EXPECT_EQ(orvi::jsonTextWithAmounts(platform::Json::object(), {}), "{}");
}

}  // namespace
