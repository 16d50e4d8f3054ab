/*
 * Puts a count into a text and prefers the strings table's wording for that exact count.
 */
#include "app/common/CountText.h"

#include "platform/storage/Bundle.h"

namespace {

std::string withCount(std::string text, long long count) {
    // Replaces the first "%li" and leaves later ones.
    if (auto at = text.find("%li"); at != std::string::npos) text.replace(at, 3, std::to_string(count));
    return text;
}

}  // namespace

std::string localizedCountText(std::string_view shown, std::string composed) {
    std::string own = platform::localizedString(shown);
    // An unchanged lookup counts as no entry.
    return own != shown ? own : composed;
}

std::string localizedCountFormat(std::string_view format, long long count) {
    return localizedCountText(withCount(std::string(format), count),
                              withCount(platform::localizedString(format), count));
}
