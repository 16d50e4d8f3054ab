// The app's box of small utilities: one shared instance and, above all, class methods.
//
//   Validators and digests: whole-text pattern tests (ICU regular expressions, as the platform's
//   predicates use them), the identity-card check, the emoji test over grapheme clusters, word
//   counts and MD5 (OpenSSL).
//   Dates: fixed-pattern conversions in the device's time zone, time stamps, relative-time texts,
//   weekday and Chinese-calendar names, and amounts in Chinese capital numerals.
//
// Texts are UTF-8. A validator given an empty text answers as for an absent one (every validator
// fails both). "Now" is the shared platform::Clock, so tests run the date texts on virtual time.
// Every method is safe on any thread; the class keeps no state.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class OVCommonTools {
public:
    using Date = std::chrono::system_clock::time_point;

    // The shared instance, created once (thread-safe).
    static OVCommonTools& instance();

    // ---- Validators: true when the whole text matches ------------------------------------
    static bool isValidateEmail(std::string_view text);
    static bool isValidateMobile(std::string_view text);  // 11 digits beginning with 1
    static bool isValidateQQ(std::string_view text);      // 5 to 11 digits, no leading 0
    static bool validateCarNo(std::string_view text);
    static bool isNumber(std::string_view text);  // digits with an optional fraction
    static bool isNumber8(std::string_view text);
    static bool IsEGString(std::string_view text);  // exactly one ASCII letter
    static bool IsNumberEG8String(std::string_view text);
    static bool isSearchTextTooShort(std::string_view text);  // exactly one ASCII letter or digit
    static bool isValidateMsg(std::string_view text);         // something besides spaces
    static bool isValidatePassWord(std::string_view text);
    static bool isValidateUserName(std::string_view text);
    static bool isHanziWithString(std::string_view text);
    static bool validateIDCardNumber(std::string_view text);
    static bool stringContainsEmoji(std::string_view text);

    // ---- Counts -----------------------------------------------------------------------------
    // UTF-16 units from U+4E01 to U+9FFE.
    static int64_t ChineseLength(std::string_view text);
    // A CJK (non-ASCII) unit counts one, two ASCII units (blanks included) count one.
    static int32_t countWord(std::string_view text);

    // ---- Digests (MD5) --------------------------------------------------------------------
    // The text's bytes up to its first zero byte; upper-case hex.
    static std::string generateMD5(std::string_view text);
    // The same bytes; lower-case hex.
    static std::string md5StringForString(std::string_view text);
    // All bytes; lower-case hex.
    static std::string md5StringForData(std::span<const uint8_t> data);
    static std::string md5StringForData(std::string_view data);

    // ---- Dates with fixed patterns (device locale digits-neutral, device time zone) -------
    // An absent date or text stands for the fallback the method names; a text that does not
    // parse gives nothing.
    static std::string convertDateToString(std::optional<Date> date);  // "yyyy-MM-dd"
    static std::optional<Date> convertStringToDate(std::optional<std::string_view> text);
    static std::optional<Date> convertYearToDate(std::optional<std::string_view> year);
    static std::string convertTimeToString(std::optional<Date> date);  // "yyyy-MM-dd HH:mm:ss"
    static std::optional<Date> convertStringToTime(std::optional<std::string_view> text);
    static std::optional<std::string> formatdateFromStr(std::string_view text, std::string_view pattern);
    static std::string formatdate(Date date, std::string_view pattern);
    static std::string getToday();
    static std::string getTodayWithFormatter(std::string_view pattern);

    // ---- Time stamps and names --------------------------------------------------------------
    static std::string getCurrentTime();  // microseconds since 1970
    static std::string generateSnapIdentifier();
    static std::string generateVehicleIdentifier(std::string_view text);
    static std::string generateShotFilename(bool small);

    // ---- Differences and comparisons --------------------------------------------------------
    static std::optional<int64_t> leaveMinitesToNow(std::string_view text);  // "yyyy-MM-dd HH:mm"
    static std::optional<std::string> theInterValTimeFromCreateTime(
        std::string_view text);  // "yyyy-MM-dd HH:mm"
    static std::optional<std::string> getTimeDiffString(double seconds);
    static std::optional<double> getTimeIntervalFromDateString(std::string_view text);
    static bool isTimeOlderThanCurrentTime(std::string_view text);         // "yyyy-MM-dd"
    static bool isTime1(std::string_view first, std::string_view second);  // "yyyy-MM-dd"
    static std::optional<std::string> lastTime(Date date);

    // ---- Calendar (instance methods) ---------------------------------------------------------
    std::string weekdayStringFromDate(Date date) const;
    std::string getChineseCalendarWithDate(Date date) const;

    // ---- Amounts ------------------------------------------------------------------------------
    // The amount in Chinese capital numerals, from the exact decimal text (rounded half up to
    // hundredths). Nothing for a text that is not a plain non-negative decimal number or that
    // has more than 16 digits before the point.
    static std::optional<std::string> digitUppercaseWithMoney(std::string_view amount);

    OVCommonTools(const OVCommonTools&) = delete;
    OVCommonTools& operator=(const OVCommonTools&) = delete;

private:
    OVCommonTools() = default;
};
