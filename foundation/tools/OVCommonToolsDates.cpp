// OVCommonTools: dates, time stamps, relative-time texts, calendar names and amounts.
#include "foundation/tools/IcuSupport.h"
#include "foundation/tools/OVCommonTools.h"
#include "platform/core/Clock.h"
#include "platform/core/Log.h"

#include <array>
#include <cmath>
#include <fmt/printf.h>
#include <unicode/calendar.h>
#include <unicode/gregocal.h>

namespace icus = orvi::icu_support;

namespace {

// Zone for the interval and weekday methods below, so their answers don't depend on where the
// device is set. The pattern helpers pass no zone.
constexpr const char* kShanghai = "Asia/Shanghai";

// Reads the time through icus::now(), as the other date methods here do, so texts made from "now"
// and differences measured against it follow the same clock.
std::string formatNow(std::string_view pattern) {
    return icus::format(icus::cachedFormatter(pattern), icus::now());
}

// Gives nothing when the text doesn't parse. Callers have to test the result before dereferencing
// it.
std::optional<OVCommonTools::Date> parseWith(std::string_view pattern, std::string_view text) {
    return icus::parse(icus::cachedFormatter(pattern), text);
}

// Now cut to the whole minute, as formatting with "yyyy-MM-dd HH:mm" and parsing back does.
OVCommonTools::Date nowToMinute() {
    // One formatter does both steps, so the text is read back with the same pattern and zone that
    // wrote it. 10:07:40 becomes 10:07:00.
    auto f = icus::makeFormatter("yyyy-MM-dd HH:mm");
    auto cut = icus::parse(*f, icus::format(*f, icus::now()));
    // Should the round trip fail, the uncut time stands in, so callers always get a usable moment.
    return cut.value_or(icus::now());
}

// Signed and fractional: positive when the second moment is the later one. The callers below pass
// now second, so past moments give positive numbers.
double secondsBetween(OVCommonTools::Date from, OVCommonTools::Date to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

// ---- Fixed patterns -------------------------------------------------------------------------

std::string OVCommonTools::convertDateToString(std::optional<Date> date) {
    // The same day that convertStringToDate assumes for an absent text, so an absent value means
    // one day in both directions. Keep the two literals equal.
    if (!date) return "1990-01-01";
    return formatdate(*date, "yyyy-MM-dd");
}

std::optional<OVCommonTools::Date> OVCommonTools::convertStringToDate(std::optional<std::string_view> text) {
    return parseWith("yyyy-MM-dd", text.value_or("1990-01-01"));
}

std::optional<OVCommonTools::Date> OVCommonTools::convertYearToDate(std::optional<std::string_view> year) {
    // The year is completed to its first of January, so "2020" is parsed as "2020-01-01". The
    // built text is a temporary that lives until the parse has returned.
    return parseWith("yyyy-MM-dd", fmt::format("{}-01-01", year.value_or("1990")));
}

std::string OVCommonTools::convertTimeToString(std::optional<Date> date) {
    // Paired with the fallback in convertStringToTime; change both together.
    if (!date) return "1990-01-01 00:00:00";
    return formatdate(*date, "yyyy-MM-dd HH:mm:ss");
}

std::optional<OVCommonTools::Date> OVCommonTools::convertStringToTime(std::optional<std::string_view> text) {
    return parseWith("yyyy-MM-dd HH:mm:ss", text.value_or("1990-01-01 00:00:00"));
}

std::optional<std::string> OVCommonTools::formatdateFromStr(std::string_view text, std::string_view pattern) {
    // The input layout is fixed, and the given pattern shapes only the output. With "HH:mm", a
    // text whose time is 07:08:09 gives "07:08".
    auto date = parseWith("yyyy-MM-dd HH:mm:ss", text);
    if (!date) return std::nullopt;
    return formatdate(*date, pattern);
}

std::string OVCommonTools::formatdate(Date date, std::string_view pattern) {
    return icus::format(icus::cachedFormatter(pattern), date);
}

std::string OVCommonTools::getToday() {
    return getTodayWithFormatter("yyyy-MM-dd");
}

std::string OVCommonTools::getTodayWithFormatter(std::string_view pattern) {
    return formatNow(pattern);
}

// ---- Time stamps and names --------------------------------------------------------------------

std::string OVCommonTools::getCurrentTime() {
    // The clock gives milliseconds, so the last three digits are always zeros: 1700000000123
    // becomes "1700000000123000". The cast comes before the multiplication so that it is done in
    // 64 bits.
    return fmt::format("{}", static_cast<uint64_t>(platform::Clock::shared().wallMs()) * 1000u);
}

std::string OVCommonTools::generateSnapIdentifier() {
    // Resolution is one second, so two calls within the same second give the same text.
    return formatNow("yyMMddHHmmss");
}

std::string OVCommonTools::generateVehicleIdentifier(std::string_view text) {
    return formatNow("yyMMddHHmmss") + std::string(text);
}

std::string OVCommonTools::generateShotFilename(bool small) {
    // Only the ending tells the two sizes apart. A small and a full name made within the same
    // second share their stem.
    return formatNow("yyMMddHHmmss") + (small ? ".s.jpg" : ".jpg");
}

// ---- Differences and comparisons ----------------------------------------------------------------

std::optional<int64_t> OVCommonTools::leaveMinitesToNow(std::string_view text) {
    auto given = parseWith("yyyy-MM-dd HH:mm", text);
    if (!given) return std::nullopt;
    // Minutes elapsed since the given time, negative when it lies ahead. Both ends are on whole
    // minutes: for 10:00 and a clock at 10:07:40 the result is 7.
    return static_cast<int64_t>(std::trunc(secondsBetween(*given, nowToMinute()) / 60.0));
}

std::optional<std::string> OVCommonTools::theInterValTimeFromCreateTime(std::string_view text) {
    auto created = parseWith("yyyy-MM-dd HH:mm", text);
    if (!created) return std::nullopt;
    // Whole seconds since creation. The units are then tried from largest to smallest, and the
    // first that isn't zero is used, rounded down: 90000 seconds (25 hours) gives "1天前".
    const auto d = static_cast<int64_t>(std::trunc(secondsBetween(*created, nowToMinute())));
    if (const int64_t days = d / 86400; days >= 7) {
        // From seven days on, the date itself is shown. The first ten characters of the formatted
        // text are its "yyyy-MM-dd" part.
        return formatdate(*created, "yyyy-MM-dd HH:mm").substr(0, 10);
    } else if (days != 0) {
        return fmt::format("{}天前", days);
    }
    if (const int64_t hours = d / 3600; hours != 0) return fmt::format("{}小时前", hours);
    if (const int64_t minutes = d / 60; minutes != 0) return fmt::format("{}分钟前", minutes);
    // Reached when the created minute is the current one.
    return "刚发布";
}

std::optional<std::string> OVCommonTools::getTimeDiffString(double seconds) {
    const double h = seconds / 3600.0;
    const double d = seconds / 86400.0;
    std::optional<std::string> out;
    // "%.f" rounds to the nearest whole number, whereas theInterValTimeFromCreateTime cuts. 100
    // seconds are 1.67 minutes and give "2分钟前".
    if (h < 1) out = fmt::sprintf("%.f", seconds / 60.0) + "分钟前";
    if (h > 1 && d < 1) out = fmt::sprintf("%.f", h) + "小时前";
    if (d > 1) out = fmt::sprintf("%.f", d) + "天前";
    return out;
}

std::optional<double> OVCommonTools::getTimeIntervalFromDateString(std::string_view text) {
    // The fifth character, right after a four-digit year, chooses between the dashed and the
    // slashed layout. The length test must come first, as it guards the index.
    const bool dashed = text.size() > 4 && text[4] == '-';
    // The text is read as Shanghai time, so this formatter is made with its own zone instead of
    // going through parseWith.
    auto f = icus::makeFormatter(dashed ? "yyyy-MM-dd HH:mm:ss" : "yyyy/MM/dd HH:mm:ss", kShanghai);
    auto date = icus::parse(*f, text);
    if (!date) return std::nullopt;
    // Whole seconds from the given time to now, positive for a past time.
    return std::trunc(secondsBetween(*date, icus::now()));
}

bool OVCommonTools::isTimeOlderThanCurrentTime(std::string_view text) {
    auto input = parseWith("yyyy-MM-dd", text);
    platform::logDebug("tools", "inputDate ={}", text);
    if (!input) return false;
    const Date now = icus::now();
    platform::logDebug("tools", "standardCurrentDate ={}", convertTimeToString(now));
    // A text without a time stands for the start of its day, so today's date counts as older once
    // midnight has passed.
    return *input < now;
}

bool OVCommonTools::isTime1(std::string_view first, std::string_view second) {
    auto a = parseWith("yyyy-MM-dd", first);
    auto b = parseWith("yyyy-MM-dd", second);
    platform::logDebug("tools", "date1 ={}", first);
    platform::logDebug("tools", "date2 ={}", second);
    // Strictly earlier: equal days give false, as does either text failing to parse. Both results
    // are tested before they are dereferenced.
    return a && b && *a < *b;
}

std::optional<std::string> OVCommonTools::lastTime(Date date) {
    // Seconds still to go, cut toward zero. Division and remainder then carry the same sign, which
    // the test below relies on: -30 gives 0 minutes and -30 seconds.
    const auto total = std::chrono::duration_cast<std::chrono::seconds>(date - icus::now()).count();
    const int64_t minutes = total / 60;
    const int64_t seconds = total % 60;
    // A moment already passed has no count-down (also when it lies whole minutes back).
    if (minutes < 0 || seconds < 0) return std::nullopt;
    // Seconds below ten get a leading zero: 125 seconds left give "02:05", 95 give "01:35".
    return seconds < 10 ? fmt::format("0{}:0{}", minutes, seconds) : fmt::format("0{}:{}", minutes, seconds);
}

// ---- Calendar ---------------------------------------------------------------------------------------

std::string OVCommonTools::weekdayStringFromDate(Date date) const {
    // ICU numbers weekdays from 1 for Sunday to 7 for Saturday. The empty entry at index 0 lets
    // the number be used as the index directly.
    static constexpr std::array<const char*, 8> kWeekdays = {"",       "星期天", "星期一", "星期二",
                                                             "星期三", "星期四", "星期五", "星期六"};
    UErrorCode status = U_ZERO_ERROR;
    // The calendar takes ownership of the zone. ICU calls do nothing once the status holds a
    // failure, so one check after the last call covers them all.
    icu::GregorianCalendar cal(icu::TimeZone::createTimeZone(kShanghai), status);
    cal.setTime(icus::toUDate(date), status);
    const int32_t weekday = cal.get(UCAL_DAY_OF_WEEK, status);
    if (U_FAILURE(status) || weekday < 1 || weekday > 7) return "";
    return kWeekdays[weekday];
}

std::string OVCommonTools::getChineseCalendarWithDate(Date date) const {
    // The sixty names in cycle order, 甲子 being year 1. The order is the meaning, so entries must
    // not be moved.
    static constexpr std::array<const char*, 60> kYears = {
        "甲子", "乙丑", "丙寅", "丁卯", "戊辰", "己巳", "庚午", "辛未", "壬申", "癸酉", "甲戌", "乙亥",
        "丙子", "丁丑", "戊寅", "己卯", "庚辰", "辛巳", "壬午", "癸未", "甲申", "乙酉", "丙戌", "丁亥",
        "戊子", "己丑", "庚寅", "辛卯", "壬辰", "癸巳", "甲午", "乙未", "丙申", "丁酉", "戊戌", "己亥",
        "庚子", "辛丑", "壬寅", "癸卯", "甲辰", "乙巳", "丙午", "丁未", "戊申", "己酉", "庚戌", "辛亥",
        "壬子", "癸丑", "甲寅", "乙卯", "丙辰", "丁巳", "戊午", "己未", "庚申", "辛酉", "壬戌", "癸亥"};
    static constexpr std::array<const char*, 12> kMonths = {"正月", "二月", "三月", "四月", "五月", "六月",
                                                            "七月", "八月", "九月", "十月", "冬月", "腊月"};
    static constexpr std::array<const char*, 30> kDays = {
        "初一", "初二", "初三", "初四", "初五", "初六", "初七", "初八", "初九", "初十",
        "十一", "十二", "十三", "十四", "十五", "十六", "十七", "十八", "十九", "二十",
        "廿一", "廿二", "廿三", "廿四", "廿五", "廿六", "廿七", "廿八", "廿九", "三十"};
    UErrorCode status = U_ZERO_ERROR;
    // The locale's calendar keyword selects the Chinese calendar, here in the device's zone rather
    // than Shanghai's. The status is checked before the pointer is used, since creation can fail.
    std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(
        icu::TimeZone::createDefault(), icu::Locale("zh@calendar=chinese"), status));
    if (U_FAILURE(status)) return "";
    cal->setTime(icus::toUDate(date), status);
    const int32_t year = cal->get(UCAL_YEAR, status);        // place in the 60-year cycle, 1–60
    const int32_t month = cal->get(UCAL_MONTH, status) + 1;  // a leap month keeps its number
    const int32_t day = cal->get(UCAL_DATE, status);
    // Guards the three table lookups below, which subtract one from each number.
    if (U_FAILURE(status) || year < 1 || year > 60 || month < 1 || month > 12 || day < 1 || day > 30)
        return "";
    platform::logDebug("tools", "{}_{}_{}", year, month, day);
    // Year 41, month 1, day 1 gives "甲辰_正月_初一". A leap month reads the same as the ordinary month
    // with its number.
    return fmt::format("{}_{}_{}", kYears[year - 1], kMonths[month - 1], kDays[day - 1]);
}

// ---- Amounts ------------------------------------------------------------------------------------

std::optional<std::string> OVCommonTools::digitUppercaseWithMoney(std::string_view amount) {
    // Exact decimal: digits of the whole part and of the fraction, no binary floating point.
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!amount.empty() && isSpace(amount.front())) amount.remove_prefix(1);
    while (!amount.empty() && isSpace(amount.back())) amount.remove_suffix(1);
    if (!amount.empty() && amount.front() == '+') amount.remove_prefix(1);
    // Without a point, the whole text is the whole part and the fraction is empty. A second point
    // ends up in the fraction and fails the digit test.
    const auto point = amount.find('.');
    std::string_view whole = amount.substr(0, point);
    std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : amount.substr(point + 1);
    auto allDigits = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // One side may be empty, so ".5" and "5." are accepted, but not both. A minus sign isn't a
    // digit, so negative amounts are refused here.
    if ((whole.empty() && fraction.empty()) || !allDigits(whole) || !allDigits(fraction)) {
        platform::logWarn("tools", "amount is not a decimal number");
        return std::nullopt;
    }
    while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);

    // Hundredths, rounded half up: D = whole digits followed by two fraction digits.
    std::string digits(whole.empty() ? "0" : whole);
    // Missing fraction digits are filled with zeros, so the last two digits are always hundredths:
    // "5" becomes "500" and ".5" becomes "050".
    digits += fraction.size() > 0 ? fraction[0] : '0';
    digits += fraction.size() > 1 ? fraction[1] : '0';
    // The third fraction digit alone decides half-up rounding. The carry turns trailing nines into
    // zeros and raises the digit before them: "123.456" gives "12346".
    if (fraction.size() > 2 && fraction[2] >= '5') {
        int i = static_cast<int>(digits.size()) - 1;
        for (; i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
        // Every digit was a nine, so the number grows by one place: "9.995" goes from "999" to
        // "1000".
        if (i < 0) {
            digits.insert(digits.begin(), '1');
        } else {
            ++digits[i];
        }
    }
    // Tested after rounding, since a carry can add a digit. Eighteen digits are sixteen whole ones
    // and two hundredths, exactly what the tables below cover.
    if (digits.size() > 18) {
        platform::logWarn("tools", "amount has more than 16 digits before the point");
        return std::nullopt;
    }

    // Unit for a digit by its distance from the end, starting at hundredths. Used while a nonzero
    // digit still follows, or within the fraction.
    static constexpr std::array<const char*, 18> kPlaces = {"分", "角", "元", "拾", "佰", "仟",
                                                            "万", "拾", "佰", "仟", "亿", "拾",
                                                            "佰", "仟", "兆", "拾", "佰", "仟"};
    static constexpr std::array<const char*, 10> kDigits = {"零", "壹", "贰", "叁", "肆",
                                                            "伍", "陆", "柒", "捌", "玖"};
    // Full units for a digit followed only by zeros, starting at tens. Here 拾万 must be spelled
    // out, because no later digit will supply the 万.
    static constexpr std::array<const char*, 15> kWholeUnits = {"拾",   "佰",   "仟",   "万",   "拾万",
                                                                "佰万", "仟万", "亿",   "拾亿", "佰亿",
                                                                "仟亿", "兆",   "拾兆", "佰兆", "仟兆"};
    std::string out;
    const size_t n = digits.size();
    for (size_t k = 0; k < n; ++k) {
        const size_t i = n - k;  // digits from this one to the end
        out += kDigits[digits[k] - '0'];
        const bool restZero = digits.find_first_not_of('0', k + 1) == std::string::npos;
        // From the ones place upward, once only zeros remain, the text closes with 元整: "100" gives
        // "壹佰元整" and "0" gives "零元整". The ones digit takes no unit of its own, hence the separate
        // test for i >= 4.
        if (i >= 3 && restZero) {
            if (i >= 4) out += kWholeUnits[i - 4];
            out += "元整";
            break;
        }
        // Zeros with a nonzero digit after them are written with their place: "0.05" gives
        // "零元零角伍分".
        out += kPlaces[i - 1];
    }
    return out;
}
