/*
 * Discards both arguments, so the result never depends on them.
 */
#include "ui/extensions/NSString+emoji.h"

namespace emoji {

platform::AttributedString changeString(std::string_view receiver, std::string_view string) {
    (void)receiver;
    (void)string;
    return {};
}

}  // namespace emoji
