/*
 * Wraps ICU for text matching and dates. Text is turned from UTF-8 into ICU's UTF-16 strings on
 * the way in and back on the way out. A Regex compiles its pattern once and makes a matcher for
 * each call. Dates pass through a formatter, made fresh or taken from a cache kept per thread, and
 * are converted to and from ICU's count of milliseconds.
 */
#include "foundation/tools/IcuSupport.h"

#include "platform/core/Clock.h"
#include "platform/core/Log.h"

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unordered_map>

namespace orvi::icu_support {

icu::UnicodeString toUnicode(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

Regex::Regex(std::string_view pattern, uint32_t flags) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError pe;
    pattern_.reset(icu::RegexPattern::compile(toUnicode(pattern), flags, pe, status));
    if (U_FAILURE(status)) {
        platform::logError("tools", "pattern does not compile: {}", u_errorName(status));
        // A null pattern_ marks the failure: run() tests it, so a pattern that does not compile
        // matches nothing.
        pattern_.reset();
    }
}

bool Regex::run(std::string_view text, bool whole) const {
    if (!pattern_) return false;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString input = toUnicode(text);
    std::unique_ptr<icu::RegexMatcher> m(pattern_->matcher(input, status));
    if (U_FAILURE(status)) return false;
    const bool ok = whole ? m->matches(status) : m->find(status);
    // A matcher can also fail while it runs, so its answer counts only together with a good
    // status.
    return U_SUCCESS(status) && ok;
}

bool Regex::matches(std::string_view text) const {
    return run(text, true);
}
bool Regex::find(std::string_view text) const {
    return run(text, false);
}

std::unique_ptr<icu::SimpleDateFormat> makeFormatter(std::string_view pattern, const char* zoneId) {
    // Dates of the service are Gregorian with Latin digits whatever the device's region prefers.
    icu::Locale locale = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    locale.setKeywordValue("calendar", "gregorian", status);
    // ICU calls do nothing when the status they are given already holds an error. It is therefore
    // reset before each step, so that a keyword that fails does not stop the rest.
    status = U_ZERO_ERROR;
    locale.setKeywordValue("numbers", "latn", status);
    status = U_ZERO_ERROR;
    auto f = std::make_unique<icu::SimpleDateFormat>(toUnicode(pattern), locale, status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        f = std::make_unique<icu::SimpleDateFormat>(toUnicode(pattern), icu::Locale::getRoot(), status);
    }
    // The formatter takes ownership of the zone. ICU answers an unknown zone name with GMT, not
    // with null.
    if (zoneId != nullptr) f->adoptTimeZone(icu::TimeZone::createTimeZone(zoneId));
    // Strict parsing refuses 30 February instead of rolling it over into March.
    f->setLenient(false);
    return f;
}

// The key joins pattern, zone and locale with line breaks, as in
// "yyyy-MM-dd\nAsia/Shanghai\nzh_CN", so a changed device setting leads to a new formatter. Use
// the returned reference before asking for another formatter on the same thread, since a later
// call may clear the cache.
const icu::SimpleDateFormat& cachedFormatter(std::string_view pattern, const char* zoneId) {
    thread_local std::unordered_map<std::string, std::unique_ptr<icu::SimpleDateFormat>> cache;
    std::unique_ptr<icu::TimeZone> deviceZone(icu::TimeZone::createDefault());
    icu::UnicodeString deviceZoneId;
    deviceZone->getID(deviceZoneId);
    std::string key(pattern);
    key += '\n';
    key += zoneId != nullptr ? zoneId : toUtf8(deviceZoneId);
    key += '\n';
    key += icu::Locale::getDefault().getName();
    auto& slot = cache[key];
    if (!slot) {
        if (cache.size() > 64) {  // patterns come from code; this only bounds odd callers
            // Clearing destroys the entry that slot refers to, so the next line looks the key up
            // again.
            cache.clear();
            return *(cache[key] = makeFormatter(pattern, zoneId));
        }
        slot = makeFormatter(pattern, zoneId);
    }
    return *slot;
}

UDate toUDate(Date date) {
    // Dividing microseconds by 1000.0 keeps the fraction: 1500 µs become 1.5 ms.
    return static_cast<UDate>(
               std::chrono::duration_cast<std::chrono::microseconds>(date.time_since_epoch()).count()) /
           1000.0;
}

Date fromUDate(UDate value) {
    return Date(std::chrono::duration_cast<Date::duration>(
        std::chrono::microseconds(static_cast<int64_t>(value * 1000.0))));
}

std::string format(const icu::SimpleDateFormat& formatter, Date date) {
    icu::UnicodeString out;
    formatter.format(toUDate(date), out);
    return toUtf8(out);
}

std::optional<Date> parse(const icu::SimpleDateFormat& formatter, std::string_view text) {
    icu::UnicodeString input = toUnicode(text);
    icu::ParsePosition pos(0);
    UDate d = formatter.parse(input, pos);
    // The position must reach the end of the text: "2024-01-01x" under "yyyy-MM-dd" stops at 10 of
    // 11 and gives nothing.
    if (pos.getErrorIndex() >= 0 || pos.getIndex() != input.length() || input.isEmpty()) return std::nullopt;
    return fromUDate(d);
}

Date now() {
    return Date(std::chrono::duration_cast<Date::duration>(
        std::chrono::milliseconds(platform::Clock::shared().wallMs())));
}

}  // namespace orvi::icu_support
