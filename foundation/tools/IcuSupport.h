// Small helpers over ICU shared by the foundation's text and date tools: UTF-8 conversion, compiled
// regular expressions, and date formatters with the device's time zone.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unicode/regex.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace orvi::icu_support {

icu::UnicodeString toUnicode(std::string_view utf8);
std::string toUtf8(const icu::UnicodeString& text);

// A compiled pattern; matching is thread-safe (each call makes its own matcher).
class Regex {
public:
    explicit Regex(std::string_view pattern, uint32_t flags = 0);
    // The whole text matches (the platform predicate "SELF MATCHES").
    bool matches(std::string_view text) const;
    // The pattern matches somewhere in the text.
    bool find(std::string_view text) const;

private:
    bool run(std::string_view text, bool whole) const;
    std::unique_ptr<icu::RegexPattern> pattern_;
};

// A formatter of the pattern in the device's locale (Gregorian calendar, Latin digits) and the given
// zone, or the device's zone when none is named. Not lenient.
std::unique_ptr<icu::SimpleDateFormat> makeFormatter(std::string_view pattern, const char* zoneId = nullptr);
// The same, kept per thread and reused while the device's locale and time zone stay as they are.
const icu::SimpleDateFormat& cachedFormatter(std::string_view pattern, const char* zoneId = nullptr);

using Date = std::chrono::system_clock::time_point;
UDate toUDate(Date date);
Date fromUDate(UDate value);

std::string format(const icu::SimpleDateFormat& formatter, Date date);
// Nothing unless the whole text parses.
std::optional<Date> parse(const icu::SimpleDateFormat& formatter, std::string_view text);

// Now on the shared platform clock.
Date now();

}  // namespace orvi::icu_support
