/*
 * Turns raw text into a styled string in which known codes are replaced by attachments, and
 * measures it. setContentString loads the table, has findEmoticons list the matches, swaps each
 * for an attachment and styles the result. It ends in setAttributedString, the step that stores
 * the string and derives the height from it, so the two agree after either call.
 */
#include "ui/controls/OVCFTextModel.h"

#include "foundation/tools/IcuSupport.h"
#include "platform/core/Log.h"
#include "platform/storage/Bundle.h"
#include "platform/storage/PropertyList.h"
#include "platform/ui/Screen.h"
#include "ui/controls/OVCFTextAttachment.h"

#include <limits>
#include <memory>
#include <unicode/regex.h>

namespace {
constexpr std::string_view kOVCFTextModelTag = "ui.emoticon";
constexpr double kEmoticonSide = 20;

// Both failures are logged and give an empty object, so lookups simply miss and the text keeps its
// codes.
platform::Json emoticonTable() {
    auto path = platform::Bundle::mainBundle().pathForResource("emotion_image", "plist");
    if (!path) {
        platform::logWarn(kOVCFTextModelTag, "no emoticon table in the main bundle");
        return platform::Json::object();
    }
    auto table = platform::PropertyList::fromFile(*path);
    if (!table || !table->is_object()) {
        platform::logWarn(kOVCFTextModelTag, "emoticon table {} is not a dictionary", *path);
        return platform::Json::object();
    }
    return *table;
}

// The pointer refers into the table, so it is valid only while the table lives; an entry that is
// not a string counts as unknown.
const std::string* gifFor(const platform::Json& table, const std::string& code) {
    auto it = table.find(code);
    return it != table.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}
}  // namespace

std::vector<OVCFTextModel::Emoticon> OVCFTextModel::findEmoticons(std::string_view text,
                                                                  const platform::Json& table) {
    std::vector<Emoticon> found;
    UErrorCode status = U_ZERO_ERROR;
    static const std::unique_ptr<icu::RegexPattern> pattern(
        icu::RegexPattern::compile(u"/[A-Za-z]{1,5}", UREGEX_CASE_INSENSITIVE, status));
    icu::UnicodeString utext = orvi::icu_support::toUnicode(text);
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(utext, status));
    if (U_FAILURE(status)) return found;
    // Each search resumes behind the whole match, not behind the shortened code. Nothing is
    // missed, since the letters left over hold no "/" to start another code.
    while (matcher->find(status) && U_SUCCESS(status)) {
        int32_t start = matcher->start(status), end = matcher->end(status);
        // Shortened from the end down to "/" and one letter, in UTF-16 units: a case-insensitive
        // letter may be one outside ASCII ("ſ" for "s").
        const std::string* gif = nullptr;
        int32_t length = end - start;
        // With only "/wx" in the table, "/wxab" is tried at lengths 5, 4 and 3 and gives a range
        // of length 3, leaving "ab" as text. A match has at least two units, so the stop at 2
        // comes after the shortest code was tried.
        for (;; --length) {
            gif = gifFor(table, orvi::icu_support::toUtf8(utext.tempSubString(start, length)));
            if (gif || length <= 2) break;
        }
        if (gif) found.push_back({{static_cast<size_t>(start), static_cast<size_t>(length)}, *gif});
    }
    return found;
}

void OVCFTextModel::setContentString(std::string_view text) {
    contentString_ = std::string(text);
    // The temporary table is gone after this line; the results hold their own copies of the GIF
    // names.
    auto emoticons = findEmoticons(text, emoticonTable());
    platform::AttributedString styled(text);
    // From the end, so the ranges before each replacement stay valid.
    for (auto it = emoticons.rbegin(); it != emoticons.rend(); ++it) {
        auto attachment = std::make_shared<OVCFTextAttachment>();
        attachment->bounds = {{0, 0}, {kEmoticonSide, kEmoticonSide}};
        attachment->setGifName(it->gifName);
        styled.replaceCharacters(it->range, platform::AttributedString::withAttachment(attachment));
    }
    // Styling follows the replacements so that fullRange() covers the final string, attachments
    // included.
    styled.addAttributes(
        {.font = platform::Font::boldSystemFont(17),
         .foregroundColor = platform::Color::red(),
         .paragraphStyle =
             platform::ParagraphStyle{.lineSpacing = 10, .lineBreakMode = platform::LineBreakMode::CharWrap}},
        styled.fullRange());
    setAttributedString(styled);
}

void OVCFTextModel::setAttributedString(const platform::AttributedString& text) {
    attributedString_ = text;
    double width = platform::Screen::main().bounds().width() - 40;
    // Font and line spacing affect the measured height, so the text must arrive fully styled. A
    // 375-point screen gives a width of 335. This overwrites a value from setHeight.
    height_ = text.boundingSize({width, std::numeric_limits<double>::max()}).height + 20;
    platform::logInfo(kOVCFTextModelTag, "heigt = {:f}", height_);
}
