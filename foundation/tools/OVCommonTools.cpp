// OVCommonTools: the shared instance, validators, counts and digests.
#include "foundation/tools/OVCommonTools.h"

#include "foundation/tools/IcuSupport.h"
#include "platform/core/Log.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <openssl/evp.h>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>

using orvi::icu_support::Regex;
using orvi::icu_support::toUnicode;

// The instance is built on the first call. The language makes that happen once even when several
// threads call together.
OVCommonTools& OVCommonTools::instance() {
    static OVCommonTools tools;
    return tools;
}

namespace {

// Patterns are compiled once, on first use.
#define ORVI_PATTERN_FLAGS(name, text, flags) \
    const Regex& name() {                     \
        static const Regex re(text, flags);   \
        return re;                            \
    }
#define ORVI_PATTERN(name, text) ORVI_PATTERN_FLAGS(name, text, 0)

ORVI_PATTERN(emailPattern, "[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}")
ORVI_PATTERN(mobilePattern, "^((1[0-9]))\\d{9}$")
ORVI_PATTERN(qqPattern, "^[1-9]\\d{4,10}$")
ORVI_PATTERN(carPattern, "^[A-Za-z]{1}[A-Za-z_0-9]{5}$")
ORVI_PATTERN(numberPattern, "^[0-9]+([.]{0}|[.]{1}[0-9]+)$")
ORVI_PATTERN(number8Pattern, "^[0-9]{1,8}$")
ORVI_PATTERN(letterPattern, "[A-Za-z]")
ORVI_PATTERN(numberLetter8Pattern, "^[0-9a-zA-Z]{1,8}$")
ORVI_PATTERN(searchPattern, "[A-Za-z0-9]{1}")
ORVI_PATTERN(passwordPattern, "(^[0-9a-zA-Z]{6,18}$)")
ORVI_PATTERN(userNamePattern, "(^[A-Za-z0-9_\\u4e00-\\u9fa5]{1,18}$)")
ORVI_PATTERN(hanziPattern, "^[\\u4e00-\\u9fa5]{1,20}$")

#define ORVI_ID_MONTHS_LEAP                                                                                  \
    "((01|03|05|07|08|10|12)(0[1-9]|[1-2][0-9]|3[0-1])|(04|06|09|11)(0[1-9]|[1-2][0-9]|30)|02(0[1-9]|[1-2][" \
    "0-9]))"
#define ORVI_ID_MONTHS                                                                                       \
    "((01|03|05|07|08|10|12)(0[1-9]|[1-2][0-9]|3[0-1])|(04|06|09|11)(0[1-9]|[1-2][0-9]|30)|02(0[1-9]|1[0-9]" \
    "|2[0-8]))"
ORVI_PATTERN_FLAGS(id15LeapPattern, "^[1-9][0-9]{5}[0-9]{2}" ORVI_ID_MONTHS_LEAP "[0-9]{3}$",
                   UREGEX_CASE_INSENSITIVE)
ORVI_PATTERN_FLAGS(id15Pattern, "^[1-9][0-9]{5}[0-9]{2}" ORVI_ID_MONTHS "[0-9]{3}$", UREGEX_CASE_INSENSITIVE)
ORVI_PATTERN_FLAGS(id18LeapPattern, "^[1-9][0-9]{5}19[0-9]{2}" ORVI_ID_MONTHS_LEAP "[0-9]{3}[0-9Xx]$",
                   UREGEX_CASE_INSENSITIVE)
ORVI_PATTERN_FLAGS(id18Pattern, "^[1-9][0-9]{5}19[0-9]{2}" ORVI_ID_MONTHS "[0-9]{3}[0-9Xx]$",
                   UREGEX_CASE_INSENSITIVE)

// Every white-space character removed, something remains.
bool hasNonSpace(const icu::UnicodeString& s) {
    // Steps by code point, so a character made of two UTF-16 units is looked at once and as a
    // whole. An empty text gives false.
    for (int32_t i = 0; i < s.length();) {
        UChar32 c = s.char32At(i);
        if (!u_isUWhiteSpace(c)) return true;
        i += U16_LENGTH(c);
    }
    return false;
}

// Cuts Unicode white space from both ends, which includes the wide ideographic space. A text of
// nothing but white space comes out empty.
icu::UnicodeString trimmed(const icu::UnicodeString& s) {
    int32_t start = 0, end = s.length();
    while (start < end && u_isUWhiteSpace(s.char32At(start))) start += U16_LENGTH(s.char32At(start));
    while (end > start) {
        // When end − 1 is the second half of a surrogate pair, char32At still gives the whole
        // character, so the length taken off below is right.
        UChar32 c = s.char32At(end - 1);
        if (!u_isUWhiteSpace(c)) break;
        end -= U16_LENGTH(c);
    }
    return icu::UnicodeString(s, start, end - start);
}

// Reads digits up to the first other character: "1992" gives 1992, "ab" gives 0. The callers pass
// at most four characters, which keeps v far from overflow.
int leadingInt(const icu::UnicodeString& s) {
    int v = 0;
    for (int32_t i = 0; i < s.length() && s[i] >= u'0' && s[i] <= u'9'; ++i) v = v * 10 + (s[i] - u'0');
    return v;
}

std::string md5Hex(const void* data, size_t size, bool upper) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int len = 0;
    EVP_Digest(data, size, digest.data(), &len, EVP_md5(), nullptr);
    static constexpr char lowerDigits[] = "0123456789abcdef";
    static constexpr char upperDigits[] = "0123456789ABCDEF";
    const char* digits = upper ? upperDigits : lowerDigits;
    std::string out;
    out.reserve(len * 2);
    for (unsigned int i = 0; i < len; ++i) {
        // The high half of the byte goes first and both halves are always written, so 0x0F gives
        // "0f" and the 16 bytes of an MD5 give 32 characters.
        out.push_back(digits[digest[i] >> 4]);
        out.push_back(digits[digest[i] & 0xF]);
    }
    return out;
}

// Ends the text at its first zero byte, as a C string would: "ab", a zero byte and "c" come out as
// "ab".
std::string_view upToZero(std::string_view text) {
    auto zero = text.find('\0');
    return zero == std::string_view::npos ? text : text.substr(0, zero);
}

}  // namespace

bool OVCommonTools::isValidateEmail(std::string_view text) {
    return emailPattern().matches(text);
}
bool OVCommonTools::isValidateMobile(std::string_view text) {
    return mobilePattern().matches(text);
}
bool OVCommonTools::isValidateQQ(std::string_view text) {
    return qqPattern().matches(text);
}

bool OVCommonTools::validateCarNo(std::string_view text) {
    // The braces are doubled because the log call treats its text as a format; the message shows
    // single ones.
    platform::logDebug("tools", "carTest is SELF MATCHES \"^[A-Za-z]{{1}}[A-Za-z_0-9]{{5}}$\"");
    return carPattern().matches(text);
}

// A fraction needs digits on both sides of the point: "12" and "12.5" pass, "12." and ".5" do not.
bool OVCommonTools::isNumber(std::string_view text) {
    return !text.empty() && numberPattern().matches(text);
}
bool OVCommonTools::isNumber8(std::string_view text) {
    return number8Pattern().matches(text);
}
// The pattern is a single letter and must cover the whole text, so "a" passes while "ab" and the
// empty text do not.
bool OVCommonTools::IsEGString(std::string_view text) {
    return letterPattern().matches(text);
}
bool OVCommonTools::IsNumberEG8String(std::string_view text) {
    return numberLetter8Pattern().matches(text);
}
// True for exactly one ASCII letter or digit. The empty text gives false, so a caller that cares
// about it has to test for it separately.
bool OVCommonTools::isSearchTextTooShort(std::string_view text) {
    return searchPattern().matches(text);
}

bool OVCommonTools::isValidateMsg(std::string_view text) {
    return !text.empty() && hasNonSpace(toUnicode(text));
}

// Six to eighteen ASCII letters or digits: "abc123" passes, "abc12" is too short, and a blank
// anywhere fails.
bool OVCommonTools::isValidatePassWord(std::string_view text) {
    return isValidateMsg(text) && passwordPattern().matches(text);
}

bool OVCommonTools::isValidateUserName(std::string_view text) {
    return isValidateMsg(text) && userNamePattern().matches(text);
}

bool OVCommonTools::isHanziWithString(std::string_view text) {
    return isValidateMsg(text) && hanziPattern().matches(text);
}

// Goes from the cheap tests to the costly ones: trimmed length, first two digits, the pattern with
// the birth date, and for 18 characters the check character. Later steps rely on earlier ones, so
// keep the order. A number of 15 characters has no check character and ends at its pattern.
bool OVCommonTools::validateIDCardNumber(std::string_view text) {
    const icu::UnicodeString id = trimmed(toUnicode(text));
    const int32_t length = id.length();
    if (length != 15 && length != 18) return false;

    static constexpr std::array<int, 35> kRegions = {11, 12, 13, 14, 15, 21, 22, 23, 31, 32, 33, 34,
                                                     35, 36, 37, 41, 42, 43, 44, 45, 46, 50, 51, 52,
                                                     53, 54, 61, 62, 63, 64, 65, 71, 81, 82, 91};
    // Both characters must be digits before they are turned into a number for the table: "11"
    // gives 11, which is listed, while "10" is refused.
    if (id[0] < u'0' || id[0] > u'9' || id[1] < u'0' || id[1] > u'9') return false;
    const int region = (id[0] - u'0') * 10 + (id[1] - u'0');
    if (std::find(kRegions.begin(), kRegions.end(), region) == kRegions.end()) return false;

    const std::string utf8 = orvi::icu_support::toUtf8(id);
    if (length == 15) {
        // The year starts at the seventh character and has two digits here, four in the long form.
        // With 92, 92 % 4 is 0 and the pattern that allows 29 February is used; with 93 that day
        // is refused.
        const bool leap = leadingInt(icu::UnicodeString(id, 6, 2)) % 4 == 0;
        return (leap ? id15LeapPattern() : id15Pattern()).find(utf8);
    }
    const bool leap = leadingInt(icu::UnicodeString(id, 6, 4)) % 4 == 0;
    if (!(leap ? id18LeapPattern() : id18Pattern()).find(utf8)) return false;

    static constexpr std::array<int, 17> kWeights = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    int sum = 0;
    // The pattern has already passed, so the first 17 characters are known to be digits and the
    // subtraction gives 0 to 9.
    for (int i = 0; i < 17; ++i) sum += (id[i] - u'0') * kWeights[i];
    static constexpr char16_t kCheck[] = u"10X98765432";
    // The remainder is the position in kCheck: a sum of 13 leaves 2 and asks for "X", a sum of 11
    // leaves 0 and asks for "1".
    return id[17] == kCheck[sum % 11];
}

bool OVCommonTools::stringContainsEmoji(std::string_view text) {
    const icu::UnicodeString s = toUnicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return false;
    // The iterator keeps a reference to s, so s has to stay alive and unchanged during the walk.
    it->setText(s);
    bool found = false;
    // Walks the text by characters as a reader sees them, from start to end, and judges each by
    // its first units. An empty text ends the loop at once and gives false.
    for (int32_t start = it->first(), end = it->next(); end != icu::BreakIterator::DONE;
         start = end, end = it->next()) {
        const char16_t h = s[start];
        const int32_t units = end - start;
        if (h >= 0xD800 && h <= 0xDBFF) {
            if (units > 1) {
                const char16_t l = s[start + 1];
                // Joins the two surrogates into one code point: D83D DE00 gives 0x3D × 0x400 +
                // 0x200 + 0x10000 = 0x1F600, which lies in the range below.
                const uint32_t cp = (h - 0xD800u) * 0x400u + (l - 0xDC00u) + 0x10000u;
                if (cp >= 0x1D000 && cp <= 0x1F77F) found = true;
            }
        } else if (units > 1) {
            // U+20E3 is the enclosing keycap, so a "1" followed by it counts as an emoji although
            // "1" alone does not.
            if (s[start + 1] == 0x20E3) found = true;
        } else if ((h >= 0x2100 && h <= 0x27FF) || (h >= 0x2B05 && h <= 0x2B07) ||
                   (h >= 0x2934 && h <= 0x2935) || (h >= 0x3297 && h <= 0x3299) || h == 0x00A9 ||
                   h == 0x00AE || h == 0x303D || h == 0x3030 || h == 0x2B55 || h == 0x2B1C || h == 0x2B1B ||
                   h == 0x2B50) {
            found = true;
        }
    }
    return found;
}

int64_t OVCommonTools::ChineseLength(std::string_view text) {
    const icu::UnicodeString s = toUnicode(text);
    int64_t n = 0;
    for (int32_t i = 0; i < s.length(); ++i) {
        // The test is on UTF-16 units. Surrogates lie above the range, so characters beyond U+FFFF
        // are not counted.
        if (s[i] >= 0x4E01 && s[i] <= 0x9FFE) ++n;
    }
    return n;
}

// Two ASCII characters or blanks count as one, and each other UTF-16 unit counts as one. For "ab
// 中" that is 2 ASCII, 1 blank and 1 other: 1 + ceil(3 / 2) = 3.
int32_t OVCommonTools::countWord(std::string_view text) {
    const icu::UnicodeString s = toUnicode(text);
    int32_t ascii = 0, blanks = 0, other = 0;
    for (int32_t i = 0; i < s.length(); ++i) {
        const char16_t c = s[i];
        if (c == u' ' || c == u'\t') {
            ++blanks;
        } else if (c < 128) {
            ++ascii;
        } else {
            ++other;
        }
    }
    // A text of blanks and tabs alone counts 0; without this line four blanks would count 2. Line
    // breaks are not blanks here but fall under ASCII.
    if (ascii == 0 && other == 0) return 0;
    return other + static_cast<int32_t>(std::ceil(static_cast<float>(ascii + blanks) / 2.0f));
}

// Gives upper-case digits, where md5StringForString gives lower-case ones for the same bytes. The
// two results differ as texts, so do not compare one with the other.
std::string OVCommonTools::generateMD5(std::string_view text) {
    auto bytes = upToZero(text);
    return md5Hex(bytes.data(), bytes.size(), true);
}

std::string OVCommonTools::md5StringForString(std::string_view text) {
    auto bytes = upToZero(text);
    return md5Hex(bytes.data(), bytes.size(), false);
}

// Digests all bytes, zero bytes included, unlike the forms for strings, which stop at the first
// one.
std::string OVCommonTools::md5StringForData(std::span<const uint8_t> data) {
    return md5Hex(data.data(), data.size(), false);
}

std::string OVCommonTools::md5StringForData(std::string_view data) {
    return md5Hex(data.data(), data.size(), false);
}
