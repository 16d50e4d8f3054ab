// Validators, digests, dates, calendar names and capital amounts of OVCommonTools.
#include "foundation/tools/OVCommonTools.h"
#include "platform/core/Clock.h"
#include "testing/Fixtures.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <unicode/timezone.h>

namespace {

using Tools = OVCommonTools;
using Date = OVCommonTools::Date;

// A row's text is a plain C string, so it ends at its first zero byte; inputs with embedded zeros
// need a std::string, as in the digest tests.
struct Case {
    const char* text;
    bool expected;
};

// Runs one validator over its rows. EXPECT_EQ lets the remaining rows run after a mismatch. Every
// mismatch is reported from the same source line and a function pointer carries no printable name,
// so the passed name and the row's text are what identify the failing case.
void expectAll(bool (*fn)(std::string_view), std::initializer_list<Case> cases, const char* name) {
    for (const auto& c : cases) EXPECT_EQ(fn(c.text), c.expected) << name << "(\"" << c.text << "\")";
}

TEST(CommonToolsValidators, TablesOfCases) {
    // Eleven digits beginning with 1 pass, whatever the second digit: 10000000000 is accepted. The
    // refused rows change one thing each, such as ten digits, twelve digits, a leading 2 or a
    // letter in last place.
    expectAll(Tools::isValidateMobile,
              {{"13800138000", true},
               {"10000000000", true},
               {"19912345678", true},
               {"1380013800", false},
               {"138001380001", false},
               {"23800138000", false},
               {"", false},
               {"1380013800a", false}},
              "isValidateMobile");
    // The length limits are 6 and 18: "abc123" and the 18 letters a to r pass, while five
    // characters and the 19 letters a to s do not. Six spaces have a permitted length, so that row
    // shows that spaces are refused for themselves. Letters alone are enough; no digit is
    // required.
    expectAll(Tools::isValidatePassWord,
              {{"abc123", true},
               {"abcdefghijklmnopqr", true},
               {"abcdefghijklmnopqrs", false},
               {"abc12", false},
               {"      ", false},
               {"abc 123", false},
               {"", false}},
              "isValidatePassWord");
    // Chinese characters, digits and the underscore are accepted, and a space is refused even
    // between two valid characters. The last row has 19 letters.
    expectAll(
        Tools::isValidateUserName,
        {{"张三_01", true}, {"张 三", false}, {"", false}, {"   ", false}, {"abcdefghijklmnopqrs", false}},
        "isValidateUserName");
    // The domain needs a dot, and its last label is limited in length: "info" passes, the six
    // letters of "comcom" do not.
    expectAll(Tools::isValidateEmail,
              {{"a.b@c.com", true},
               {"x_y%z+1@mail.example.info", true},
               {"a@b", false},
               {"@c.com", false},
               {"a@b.comcom", false}},
              "isValidateEmail");
    // A decimal point needs digits on both sides, so "12." and ".5" both fail.
    expectAll(Tools::isNumber,
              {{"12", true}, {"12.5", true}, {"12.", false}, {".5", false}, {"", false}, {"1a", false}},
              "isNumber");
    expectAll(Tools::isNumber8, {{"12345678", true}, {"123456789", false}, {"", false}}, "isNumber8");
    expectAll(Tools::IsEGString, {{"a", true}, {"Z", true}, {"ab", false}, {"1", false}}, "IsEGString");
    expectAll(Tools::IsNumberEG8String,
              {{"abc123", true}, {"12345678", true}, {"123456789", false}, {"ab-1", false}},
              "IsNumberEG8String");
    // True means too short, which holds for a single ASCII letter or digit. One Chinese character
    // is long enough, and the empty text also gives false, so a caller has to test for emptiness
    // separately.
    expectAll(Tools::isSearchTextTooShort,
              {{"a", true}, {"7", true}, {"ab", false}, {"", false}, {"中", false}}, "isSearchTextTooShort");
    expectAll(Tools::isValidateQQ, {{"12345", true}, {"01234", false}, {"123456789012", false}},
              "isValidateQQ");
    expectAll(Tools::validateCarNo, {{"A12345", true}, {"112345", false}}, "validateCarNo");
    // Blanks around real text do no harm; a text made of nothing but spaces and tabs is refused.
    expectAll(Tools::isValidateMsg, {{" a ", true}, {" \t ", false}, {"", false}}, "isValidateMsg");
    expectAll(Tools::isHanziWithString, {{"中文", true}, {"中文a", false}, {"  ", false}},
              "isHanziWithString");
}

TEST(CommonToolsValidators, IdentityCardNumbers) {
    // The 18th character is a check on the other 17. For 11010519491231002X the weighted digit sum
    // is 167, which leaves 2 when divided by 11, and remainder 2 stands for X. The 15-character
    // form has no check character and a two-digit year, so its date decides: 480229 passes because
    // 48 is a leap year, 490229 fails because 49 is not.
    expectAll(Tools::validateIDCardNumber,
              {{"11010519491231002X", true},
               {" 11010519491231002X\n", true},  // trimmed
               {"11010519491231002x", false},    // lower-case x passes the pattern, fails the check
               {"110105198002291235", true},     // 29 February of a leap year
               {"110105198102291234", false},    // … of a common year
               {"110105200001011238", false},    // birth year beginning with 20
               {"440304198808081230", false},    // wrong check character
               {"990304198808081238", false},    // unknown region
               {"110105491231002", true},        // 15 characters
               {"110105480229002", true},
               {"110105490229002", false},
               {"1101051949123100", false},  // 16 characters
               {"", false}},
              "validateIDCardNumber");
}

TEST(CommonToolsValidators, EmojiAndCounts) {
    // A sign such as © counts as emoji even within ordinary text, and so does a digit followed by
    // the combining keycap U+20E3. The last row keeps the check from treating every surrogate pair
    // as emoji, since rare Chinese characters need pairs too.
    expectAll(Tools::stringContainsEmoji,
              {{"版权©", true},
               {"中文课堂", false},
               {"abc😀", true},
               {"1\u20E3", true},
               {"☀", true},
               {"", false},
               {"𠀀", false}},  // U+20000: a surrogate pair outside the emoji block
              "stringContainsEmoji");
    // The expected counts fit one unit per Chinese character and half a unit per ASCII character,
    // rounded up: "abcd" gives 2, "abc" gives 1.5 and so 2, and "中文 " gives 2.5 and so 3. A text
    // of blanks alone is the exception and counts 0.
    EXPECT_EQ(Tools::countWord("abcd"), 2);
    EXPECT_EQ(Tools::countWord("abc"), 2);
    EXPECT_EQ(Tools::countWord("中文 "), 3);
    EXPECT_EQ(Tools::countWord("   "), 0);
    EXPECT_EQ(Tools::ChineseLength("中文abc一"), 2);  // U+4E00 lies outside the counted range
}

// Gets an independent digest by writing the bytes to a temporary file and running the system's
// md5sum on it. An empty result means that the tool could not be started or printed too little,
// and it then fails the comparison in the calling test.
std::string md5sumOf(const std::string& bytes) {
    auto path = std::filesystem::temp_directory_path() / "orvi-md5-check.bin";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file. With a named stream still open, md5sum could read a file that is missing its last
    // bytes.
    std::ofstream(path, std::ios::binary) << bytes;
    std::string cmd = "md5sum " + path.string();
    // md5sum prints 32 hexadecimal digits before the file name, so reading exactly 32 characters
    // leaves the name out.
    std::string out(32, '\0');
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr || fread(out.data(), 1, 32, p) != 32) out.clear();
    if (p != nullptr) pclose(p);
    std::filesystem::remove(path);
    return out;
}

TEST(CommonToolsDigests, MatchTheSystemTool) {
    // The same digest is expected in lower case from one function and in upper case from the
    // other, so their results cannot be compared with each other directly.
    EXPECT_EQ(Tools::md5StringForString("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Tools::generateMD5("abc"), "900150983CD24FB0D6963F7D28E17F72");
    // A default string_view has a null data pointer and length zero; it must still give the digest
    // of empty input.
    EXPECT_EQ(Tools::md5StringForData(std::string_view{}), "d41d8cd98f00b204e9800998ecf8427e");

    // The fixed seed yields the same bytes on each run, so a failure can be repeated. 100000 bytes
    // are 1562 blocks of 64 plus 32 left over, which exercises both the block loop and the padding
    // of a partial block.
    std::mt19937 rng(7);
    std::string bytes(100000, '\0');
    for (auto& b : bytes) b = static_cast<char>(rng());
    EXPECT_EQ(Tools::md5StringForData(bytes), md5sumOf(bytes));

    // The text digests stop at the first zero byte; the data digest does not.
    const std::string withZero("ab\0cd", 5);
    // The explicit length 5 given to the constructor keeps the bytes after the zero; without it
    // the string would already end at "ab" and both checks would lose their point.
    EXPECT_EQ(Tools::md5StringForString(withZero), Tools::md5StringForString("ab"));
    EXPECT_EQ(Tools::md5StringForData(withZero), md5sumOf(withZero));
}

// 2018-02-16 10:30:20 in Shanghai (a Friday; the first day of the lunar year 戊戌).
constexpr int64_t kNowMs = 1518748220000;

// Fixes the two things that the expected texts depend on, the default time zone and the current
// time. A date test written outside this fixture would change its result with the machine and the
// moment.
class CommonToolsDates : public ::testing::Test {
protected:
    void SetUp() override {
        // adoptDefault takes ownership of the zone, so the object from createTimeZone must not be
        // deleted here.
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Asia/Shanghai"));
        clock_.emplace(kNowMs);
    }
    void TearDown() override { clock_.reset(); }
    static Date at(int64_t ms) { return Date(std::chrono::milliseconds(ms)); }
    // Optional, so that SetUp can construct the scope with its start time and TearDown can end it
    // at a definite point.
    std::optional<orvi::loopback::VirtualClockScope> clock_;
};

TEST_F(CommonToolsDates, FixedPatterns) {
    // A missing value falls back to 1990-01-01, in both the formatting and the parsing functions.
    // Text that is present but malformed gives nothing instead, so the two cases must be kept
    // apart.
    EXPECT_EQ(Tools::convertDateToString(std::nullopt), "1990-01-01");
    EXPECT_EQ(Tools::convertTimeToString(std::nullopt), "1990-01-01 00:00:00");
    EXPECT_EQ(Tools::convertTimeToString(at(kNowMs)), "2018-02-16 10:30:20");
    EXPECT_EQ(Tools::convertStringToTime("2018-02-16 10:30:20"), at(kNowMs));
    EXPECT_EQ(Tools::convertDateToString(Tools::convertStringToDate(std::nullopt)), "1990-01-01");
    EXPECT_EQ(Tools::convertDateToString(Tools::convertYearToDate("2020")), "2020-01-01");
    EXPECT_EQ(Tools::convertDateToString(Tools::convertYearToDate(std::nullopt)), "1990-01-01");
    EXPECT_EQ(Tools::formatdateFromStr("2018-02-16 10:30:20", "MM/dd HH:mm"), "02/16 10:30");
    EXPECT_EQ(Tools::getToday(), "2018-02-16");
    EXPECT_EQ(Tools::getTodayWithFormatter("HH:mm:ss"), "10:30:20");
    // The expected text is kNowMs followed by three more zeros, which makes it a count of
    // microseconds.
    EXPECT_EQ(Tools::getCurrentTime(), "1518748220000000");
    // The identifier is the local time as two digits each for year, month, day, hour, minute and
    // second. The vehicle identifier and the file names below build on the same twelve digits.
    EXPECT_EQ(Tools::generateSnapIdentifier(), "180216103020");
    EXPECT_EQ(Tools::generateVehicleIdentifier("car"), "180216103020car");
    EXPECT_EQ(Tools::generateShotFilename(true), "180216103020.s.jpg");
    EXPECT_EQ(Tools::generateShotFilename(false), "180216103020.jpg");
    EXPECT_EQ(Tools::formatdate(at(kNowMs + 12 * 3600 * 1000), "yyyy-MM-dd HH:mm:ss"), "2018-02-16 22:30:20");

    // Malformed texts give nothing.
    for (const char* bad : {"", "2018-02-30", "2018-02-16x", "16/02/2018", "garbage"}) {
        // 2018-02-30 has the right shape but is no calendar day, and 2018-02-16x has a valid
        // start: the date must exist and the whole text must match.
        EXPECT_FALSE(Tools::convertStringToDate(std::string_view(bad))) << bad;
    }
    EXPECT_FALSE(Tools::convertStringToTime("2018-02-16 25:00:00"));
    // The source text needs its time part even when the output pattern asks for the year alone.
    EXPECT_FALSE(Tools::formatdateFromStr("2018-02-16", "yyyy"));
    EXPECT_FALSE(Tools::convertYearToDate("year"));
}

TEST_F(CommonToolsDates, RelativeTexts) {
    struct {
        const char* created;
        const char* expected;
    } cases[] = {{"2018-02-16 10:30", "刚发布"},  {"2018-02-16 10:29", "1分钟前"},
                 {"2018-02-16 08:30", "2小时前"}, {"2018-02-14 10:30", "2天前"},
                 {"2018-02-09 10:31", "6天前"},   {"2018-02-08 10:30", "2018-02-08"}};
    // The clock stands at 10:30:20 and units are cut off, not rounded: 10:29 is 80 seconds ago and
    // gives 1 minute, while 02-09 10:31 is 40 seconds short of seven days and gives 6 days. Eight
    // days back, the date itself is shown.
    for (const auto& c : cases)
        EXPECT_EQ(Tools::theInterValTimeFromCreateTime(c.created), c.expected) << c.created;
    EXPECT_FALSE(Tools::theInterValTimeFromCreateTime("yesterday"));

    // Past times give positive minutes, future ones negative. The distances are 30 min 20 s and
    // -29 min 40 s, so the second result shows that the value is not simply cut towards zero.
    EXPECT_EQ(Tools::leaveMinitesToNow("2018-02-16 10:00"), 30);
    EXPECT_EQ(Tools::leaveMinitesToNow("2018-02-16 11:00"), -30);
    EXPECT_FALSE(Tools::leaveMinitesToNow("10:00"));

    // Exactly one hour and exactly one day give no text, so callers must handle an empty result
    // for valid intervals as well. Less than a minute is raised to one minute, as 59 seconds
    // shows.
    EXPECT_EQ(Tools::getTimeDiffString(3600), std::nullopt);
    EXPECT_EQ(Tools::getTimeDiffString(86400), std::nullopt);
    EXPECT_EQ(Tools::getTimeDiffString(7200), "2小时前");
    EXPECT_EQ(Tools::getTimeDiffString(59), "1分钟前");
    EXPECT_EQ(Tools::getTimeDiffString(172800), "2天前");

    // The result is in seconds before the current time. Dashes and slashes are both accepted as
    // date separators, dots are not.
    EXPECT_EQ(Tools::getTimeIntervalFromDateString("2018-02-16 10:30:00"), 20.0);
    EXPECT_EQ(Tools::getTimeIntervalFromDateString("2018/02/16 10:29:00"), 80.0);
    EXPECT_FALSE(Tools::getTimeIntervalFromDateString("2018.02.16"));

    EXPECT_TRUE(Tools::isTimeOlderThanCurrentTime("2018-02-16"));  // today's midnight has passed
    EXPECT_FALSE(Tools::isTimeOlderThanCurrentTime("2018-02-17"));
    EXPECT_FALSE(Tools::isTimeOlderThanCurrentTime("not a date"));
    // True only when the first date is strictly earlier. Equal dates and an unreadable date both
    // give false, so false does not prove that the first one is later.
    EXPECT_TRUE(Tools::isTime1("2018-02-15", "2018-02-16"));
    EXPECT_FALSE(Tools::isTime1("2018-02-16", "2018-02-16"));
    EXPECT_FALSE(Tools::isTime1("2018-02-15", "bad"));

    // Shows the time left as minutes and seconds with two digits each: 185 seconds are 3 minutes
    // and 5 seconds. Half a second left is cut to 00:00, whereas a moment already passed gives
    // nothing.
    EXPECT_EQ(Tools::lastTime(at(kNowMs + 185000)), "03:05");
    EXPECT_EQ(Tools::lastTime(at(kNowMs + 195000)), "03:15");
    EXPECT_EQ(Tools::lastTime(at(kNowMs + 500)), "00:00");
    EXPECT_EQ(Tools::lastTime(at(kNowMs - 5000)), std::nullopt);
    EXPECT_EQ(Tools::lastTime(at(kNowMs - 120000)), std::nullopt);  // passed by whole minutes
}

TEST_F(CommonToolsDates, WeekdaysAndLunarDates) {
    const auto& tools = Tools::instance();
    EXPECT_EQ(tools.weekdayStringFromDate(at(kNowMs)), "星期五");
    EXPECT_EQ(tools.weekdayStringFromDate(at(kNowMs + 2 * 86400000LL)), "星期天");
    // The text joins year, month and day with underscores. One day earlier both the month and the
    // year name change, because the year name turns over at the lunar new year and not on 1
    // January.
    EXPECT_EQ(tools.getChineseCalendarWithDate(at(kNowMs)), "戊戌_正月_初一");
    EXPECT_EQ(tools.getChineseCalendarWithDate(at(kNowMs - 86400000LL)), "丁酉_腊月_三十");
    // 2020-05-23 is the first day of the leap fourth month: named after the month it repeats.
    EXPECT_EQ(tools.getChineseCalendarWithDate(*Tools::convertStringToDate("2020-05-23")), "庚子_四月_初一");
}

TEST(CommonToolsAmounts, CapitalNumerals) {
    struct {
        const char* amount;
        const char* expected;
    } cases[] = {
        {"100", "壹佰元整"},
        {"1200", "壹仟贰佰元整"},
        {"15", "壹拾伍元整"},
        {"0.5", "零元伍角零分"},
        {"0", "零元整"},
        {"1005", "壹仟零佰零拾伍元整"},
        {"100.456", "壹佰零拾零元肆角陆分"},
        {"100.46", "壹佰零拾零元肆角陆分"},
        {"1000000", "壹佰万元整"},
        {"0.995", "壹元整"},
        {" +7.1 ", "柒元壹角零分"},
        // 16 digits before the point: a double has no room for the hundredths of these.
        {"9999999999999999.99", "玖仟玖佰玖拾玖兆玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分"},
        {"1234567890123456.78", "壹仟贰佰叁拾肆兆伍仟陆佰柒拾捌亿玖仟零佰壹拾贰万叁仟肆佰伍拾陆元柒角捌分"},
        {"1000000000000000", "壹仟兆元整"},
    };
    // Amounts are rounded to hundredths first: 100.456 reads like 100.46, and 0.995 carries over
    // to one whole yuan. Zeros between non-zero digits keep their place names (1005), trailing
    // zeros of a whole amount are dropped (1200), and 整 closes amounts without hundredths.
    for (const auto& c : cases) EXPECT_EQ(Tools::digitUppercaseWithMoney(c.amount), c.expected) << c.amount;

    for (const char* bad :
         {"", "abc", "1.2.3", "-5", "1e3", ".", "12345678901234567", "9999999999999999.995", "１２"}) {
        // Sixteen whole digits are the limit, and it applies after rounding: 9999999999999999.995
        // would carry into a seventeenth digit. Signs other than plus, exponents, a lone point and
        // full-width digits are refused too.
        EXPECT_EQ(Tools::digitUppercaseWithMoney(bad), std::nullopt) << bad;
    }
}

}  // namespace
