// The app's box of small utilities: one shared instance and, above all, class methods.
//
//   Validators and digests: whole-text pattern tests (ICU regular expressions, as the platform's
//   predicates use them), the identity-card check, the emoji test over grapheme clusters, word
//   counts and MD5 (OpenSSL).
//   Dates: fixed-pattern conversions in the device's time zone, time stamps, relative-time texts,
//   weekday and Chinese-calendar names, and amounts in Chinese capital numerals.
//
//   Texts, device actions and view factories: small text transformations, the app's bundle facts,
//   keyboard, telephone, message and mail actions, notification permission, the hardware and
//   public addresses, text sizes, and plain buttons, labels, text fields and lines.
//
// Texts are UTF-8. A validator given an empty text answers as for an absent one (every validator
// fails both). "Now" is the shared platform::Clock, so tests run the date texts on virtual time.
// Validators, digests and dates are safe on any thread; device actions and views are for the main
// thread. The class keeps no state.
#pragma once

#include "platform/json/Json.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

    // ---- Texts ------------------------------------------------------------------------------
    // A display text for the key's value: "" for null or an absent key, a text as it is, any
    // other value as its JSON text.
    static std::string getAUsefulInstanceWith(const platform::Json& dictionary, std::string_view key);
    // One entry per UTF-16 unit (a half of a surrogate pair, which UTF-8 cannot hold alone, is
    // U+FFFD); the empty text gives none.
    static std::vector<std::string> stringToArray(std::string_view text);
    // {"A", "B", "C", "D"} from a text that splits at the separator into exactly four parts;
    // nothing otherwise (also for an empty separator).
    static std::optional<platform::Json> stringToDictionary(std::string_view text,
                                                            std::string_view separator);
    // Without "\n" and "\r"; then "<!--br-->" and "<br/>" become line feeds.
    static std::string getANormalString(std::string_view text);
    // "&lt;", "&gt;", "&amp;", "&apos;", "&quot;" decoded in that order, each once.
    static std::string ReplacingString(std::string_view text);
    // The first letter of the text's romanisation, upper case ("张三" → "Z"); nothing for a text
    // without one.
    static std::optional<std::string> firstCharactor(std::string_view text);
    // The whole text with the first occurrence of each given part coloured (and set in its font
    // when one is given); a part that is absent, empty or not in the text is skipped.
    static platform::AttributedString getAcolorfulStringWithText1(const std::optional<std::string>& text1,
                                                                  const platform::Color& color1,
                                                                  const std::optional<std::string>& text2,
                                                                  const platform::Color& color2,
                                                                  std::string_view allText);
    static platform::AttributedString getAcolorfulStringWithText1(
        const std::optional<std::string>& text1, const platform::Color& color1,
        const std::optional<platform::Font>& font1, const std::optional<std::string>& text2,
        const platform::Color& color2, const std::optional<platform::Font>& font2, std::string_view allText);

    // ---- The app's own facts ----------------------------------------------------------------
    static std::string getAppVersion();       // "CFBundleShortVersionString"
    static std::string getDisplayName();      // "CFBundleDisplayName"
    static std::string getBundleName();       // "CFBundleName"
    static std::string getAppBuildVersion();  // "CFBundleVersion"
    // The first of the user defaults' "AppleLanguages".
    static std::optional<std::string> getLocalLanguage();
    // The main bundle's path and "/".
    static std::string imageFilePath();

    // ---- Device actions (main thread) --------------------------------------------------------
    // The current first responder resigns in a later turn of the main queue (hides the keyboard).
    static void resignFirstRespoder();
    void firstResponder() {}
    // Opens "tel://<number>", the number percent-encoded; whether it was opened.
    static bool CallPhoneWithNumber(std::string_view number);
    // When the device can send: presents the composer from the controller (its compose delegate
    // when it is one) with the recipients and answers true; else false, nothing shown.
    static bool SendMessageWithRecip(const std::vector<std::string>& recipients,
                                     const std::shared_ptr<platform::ViewController>& controller);
    static bool SendEmailWithRecipients(const std::vector<std::string>& recipients,
                                        const std::shared_ptr<platform::ViewController>& controller);
    // Whether the device's model text contains the text.
    static bool checkDevice(std::string_view text);
    // The hardware address of the interface of settings "app"."macAddressInterface" (default
    // "en0"), "XX:XX:XX:XX:XX:XX"; nothing when it cannot be read.
    static std::optional<std::string> macAddress();
    // The public address: a plain GET of settings "app"."publicAddressService" + "/txt", its body
    // as UTF-8; nothing without a service, on any failure or a status outside 2xx. Blocks.
    static std::optional<std::string> getIP();
    static void registAPNs();
    static bool isAllowedNotification();

    // ---- Text sizing ------------------------------------------------------------------------
    // The height the text takes in width × height (lines that do not fit are cut).
    static double getStrHeight(std::string_view text, const platform::Font& font, double width,
                               double height);
    // Zero for an absent or empty text; else the size in the system font of that size within the
    // limit's width (and at most 100000 high).
    static platform::Size sizeOfCurrentString(const std::optional<std::string>& text, float fontSize,
                                              platform::Size limit);
    // The same in the named font, wrapped to the limit's width (its height as measured).
    static platform::Size sizeOfCurrentString(const std::optional<std::string>& text, float fontSize,
                                              platform::Size limit, const std::string& fontName);

    // ---- View factories (nothing is added to a view unless said) ------------------------------
    using Action = std::function<void(platform::Control&)>;
    static std::shared_ptr<platform::Button> createFooterButton(const std::string& title, Action action);
    static std::shared_ptr<platform::Label> addAlabelForAView(
        platform::View* view, const std::string& text, platform::Rect frame, const platform::Font& font,
        const std::optional<platform::Color>& textColor);
    struct ButtonOptions {
        std::optional<std::string> normalTitle;
        std::optional<std::string> highlightedTitle;
        std::optional<platform::Color> titleColor;
        std::optional<platform::Color> backgroundColor;
        std::optional<std::string> normalBackgroundImage;       // a bundle image name
        std::optional<std::string> highlightedBackgroundImage;  // a bundle image name
        Action action;
        platform::ButtonType type = platform::ButtonType::Custom;
    };
    static std::shared_ptr<platform::Button> getAButtonWithFrame(platform::Rect frame,
                                                                 const ButtonOptions& options);
    static std::shared_ptr<platform::TextField> getATFWithFrame(platform::Rect frame,
                                                                platform::TextFieldDelegate* delegate,
                                                                const std::string& placeholder,
                                                                const std::optional<std::string>& imageName);
    static std::shared_ptr<platform::View> addLineToCell(platform::TableViewCell& cell, platform::Rect frame);
    static std::shared_ptr<platform::View> addLineToView(platform::View& view, platform::Rect frame,
                                                         const std::optional<platform::Color>& color);
    static std::shared_ptr<platform::Button> createButtonWithType(
        platform::ButtonType type, platform::Rect frame, const std::optional<std::string>& normalTitle,
        std::shared_ptr<platform::Image> image, std::shared_ptr<platform::Image> backgroundImage,
        platform::View& superView, Action action);
    static std::shared_ptr<platform::Label> createLabelFrame(platform::Rect frame, const std::string& title,
                                                             double fontSize, platform::TextAlignment align,
                                                             const platform::Color& textColor);

    OVCommonTools(const OVCommonTools&) = delete;
    OVCommonTools& operator=(const OVCommonTools&) = delete;

private:
    OVCommonTools() = default;
};
