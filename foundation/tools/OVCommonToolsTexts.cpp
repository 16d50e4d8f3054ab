// OVCommonTools: texts, the app's facts, device actions, text sizes and view factories.
#include "foundation/catalog/CatalogSupport.h"
#include "foundation/tools/IcuSupport.h"
#include "foundation/tools/OVCommonTools.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/device/Device.h"
#include "platform/net/Settings.h"
#include "platform/net/UrlSession.h"
#include "platform/storage/Bundle.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/MessageComposer.h"
#include "platform/ui/TextRange.h"
#include "platform/ui/UserNotifications.h"
#include "sdk/DeviceUtils.h"

#include <algorithm>
#include <cmath>
#include <unicode/translit.h>

namespace {

constexpr std::string_view kOVCommonToolsTextsTag = "OVCommonTools";

// The search resumes after the inserted text, so a replacement is not scanned again for the
// pattern. An empty pattern has to be refused first, because find would match it at the current
// position every time and the loop would not end.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

// A missing key and a value that is not a string both come back as "", so the callers below cannot
// tell the two apart.
std::string infoText(const char* key) {
    auto value = platform::Bundle::mainBundle().objectForInfoDictionaryKey(key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

// Styles the first occurrence of the part only. A part that is absent, empty or not found in the
// text leaves it unchanged.
void colourFirst(platform::AttributedString& text, std::string_view all,
                 const std::optional<std::string>& part, const platform::Color& color,
                 const std::optional<platform::Font>& font) {
    if (!part || part->empty()) return;
    const size_t at = all.find(*part);
    if (at == std::string_view::npos) return;
    // find gives byte offsets in UTF-8, while the text range counts UTF-16 units, so both the
    // offset and the length are converted. In "é5" the part "5" starts at byte 2 but at unit 1;
    // using the byte offset would shift the colour after any non-ASCII character.
    const platform::TextRange range{platform::utf16Length(all.substr(0, at)), platform::utf16Length(*part)};
    platform::TextAttributes attributes;
    attributes.foregroundColor = color;
    if (font) attributes.font = *font;
    text.addAttributes(attributes, range);
}

// atof stops at the second dot, so "8.4.1" gives 8.4, not 8. Compare the result with < or >=, as
// the notification methods do, and not with ==.
double systemMajorVersion() {
    return std::atof(platform::Device::current().systemVersion().c_str());
}

}  // namespace

// Returns a string value as it is, without quotes, and any other value as JSON text. A non-object,
// a missing key and a null value all give "".
std::string OVCommonTools::getAUsefulInstanceWith(const platform::Json& dictionary, std::string_view key) {
    if (!dictionary.is_object()) return {};
    auto it = dictionary.find(std::string(key));
    if (it == dictionary.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : platform::dumpJson(*it);
}

// Makes one entry per UTF-16 unit, not per visible character. A character outside the Basic
// Multilingual Plane therefore takes two entries.
std::vector<std::string> OVCommonTools::stringToArray(std::string_view text) {
    std::vector<std::string> units;
    for (char16_t unit : platform::toUtf16(text))
        units.push_back(platform::fromUtf16(std::u16string_view(&unit, 1)));
    return units;
}

// Accepts exactly four parts and stores them under the fixed keys A to D. With "," as separator,
// "1,2,,4" works and gives an empty C, while "1,2,3,4," has five parts and gives nothing.
std::optional<platform::Json> OVCommonTools::stringToDictionary(std::string_view text,
                                                                std::string_view separator) {
    // An empty separator would be found at the start position each time without moving it on, so
    // the loop below would never end.
    if (separator.empty()) return std::nullopt;
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(separator, start);
        // The part is stored before the loop tests for the end, so the text after the last
        // separator is kept, and a text without a separator counts as one part.
        parts.emplace_back(
            text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + separator.size();
    }
    if (parts.size() != 4) {
        platform::logInfo(kOVCommonToolsTextsTag, "stringToDictionary: {} parts, not 4", parts.size());
        return std::nullopt;
    }
    return platform::Json{{"A", parts[0]}, {"B", parts[1]}, {"C", parts[2]}, {"D", parts[3]}};
}

std::string OVCommonTools::getANormalString(std::string_view text) {
    std::string s(text);
    // Raw line breaks must go before the tags are turned into new ones; the other way round this
    // step would erase them too. "a\r\nb<br/>c" becomes "ab", a line break, then "c".
    s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == '\n' || c == '\r'; }), s.end());
    replaceAll(s, "<!--br-->", "\n");
    replaceAll(s, "<br/>", "\n");
    return s;
}

// Each pass works on the result of the one before, so the order is part of the outcome. "&amp;lt;"
// ends as "&lt;", because the pass for "&lt;" is already over when "&amp;" becomes "&".
std::string OVCommonTools::ReplacingString(std::string_view text) {
    std::string s(text);
    replaceAll(s, "&lt;", "<");
    replaceAll(s, "&gt;", ">");
    replaceAll(s, "&amp;", "&");
    replaceAll(s, "&apos;", "'");
    replaceAll(s, "&quot;", "\"");
    return s;
}

// Gives the upper-case Latin initial under which a text can be sorted or grouped. The whole text
// is transliterated and its first code point taken, so "中" becomes "ZHONG" and yields "Z".
std::optional<std::string> OVCommonTools::firstCharactor(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // Built once per thread on first use, so the costly rule set-up is not repeated on each call
    // and no instance is shared between threads. If creation fails, the null pointer is kept and
    // that thread uses the fallback from then on.
    thread_local std::unique_ptr<icu::Transliterator> toLatin = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> t(
            icu::Transliterator::createInstance("Han-Latin; Latin-ASCII; Any-Upper", UTRANS_FORWARD, status));
        if (U_FAILURE(status)) t.reset();
        return t;
    }();
    icu::UnicodeString latin = orvi::icu_support::toUnicode(text);
    if (toLatin) {
        toLatin->transliterate(latin);
    } else {
        // Without the transliterator only the case changes, so a Chinese character stays itself
        // and is returned as its own initial.
        latin.toUpper();
    }
    if (latin.isEmpty()) return std::nullopt;
    // moveIndex32 steps over a whole code point, so a surrogate pair is not cut in half.
    // tempSubString only refers to the buffer of latin, which is why it is converted to UTF-8
    // here, while latin is still alive.
    return orvi::icu_support::toUtf8(latin.tempSubString(0, latin.moveIndex32(0, 1)));
}

platform::AttributedString OVCommonTools::getAcolorfulStringWithText1(const std::optional<std::string>& text1,
                                                                      const platform::Color& color1,
                                                                      const std::optional<std::string>& text2,
                                                                      const platform::Color& color2,
                                                                      std::string_view allText) {
    return getAcolorfulStringWithText1(text1, color1, std::nullopt, text2, color2, std::nullopt, allText);
}

platform::AttributedString OVCommonTools::getAcolorfulStringWithText1(
    const std::optional<std::string>& text1, const platform::Color& color1,
    const std::optional<platform::Font>& font1, const std::optional<std::string>& text2,
    const platform::Color& color2, const std::optional<platform::Font>& font2, std::string_view allText) {
    platform::AttributedString text(allText);
    // Both parts are searched from the start of allText, independently of each other. If text1 and
    // text2 are equal they address the same range, and the attributes of text2 are applied last.
    colourFirst(text, allText, text1, color1, font1);
    colourFirst(text, allText, text2, color2, font2);
    return text;
}

std::string OVCommonTools::getAppVersion() {
    return infoText("CFBundleShortVersionString");
}

std::string OVCommonTools::getDisplayName() {
    return infoText("CFBundleDisplayName");
}

std::string OVCommonTools::getBundleName() {
    return infoText("CFBundleName");
}

std::string OVCommonTools::getAppBuildVersion() {
    return infoText("CFBundleVersion");
}

// The system keeps this list in the user's order of preference, so the first entry is the
// preferred language. A missing list, an empty one or a first entry that is not a string gives
// nothing.
std::optional<std::string> OVCommonTools::getLocalLanguage() {
    auto languages = platform::UserDefaults::standardUserDefaults().arrayForKey("AppleLanguages");
    if (!languages || languages->empty() || !(*languages)[0].is_string()) return std::nullopt;
    return (*languages)[0].get<std::string>();
}

// The trailing slash lets callers append a file name directly, as createFooterButton does.
std::string OVCommonTools::imageFilePath() {
    return platform::Bundle::mainBundle().bundlePath() + "/";
}

void OVCommonTools::resignFirstRespoder() {
    auto responder = platform::View::currentFirstResponder();
    if (!responder) return;
    // The responder is looked up at once, but it resigns later on the main queue. The weak pointer
    // keeps the queued block from prolonging the view's life, and a view that is gone by then is
    // skipped.
    platform::dispatchMain([weak = std::weak_ptr<platform::View>(responder)] {
        if (auto r = weak.lock()) r->resignFirstResponder();
    });
}

// The number is percent-encoded so that characters such as a space or "#" do not break the URL.
bool OVCommonTools::CallPhoneWithNumber(std::string_view number) {
    return platform::Application::shared().openURL("tel://" + orvi::catalog::percentEncode(number));
}

// The controller both presents the composer and receives its outcome. It should implement
// MessageComposeDelegate, since otherwise the cast gives null and no delegate is set. True means
// that the composer was presented, not that a message was sent.
bool OVCommonTools::SendMessageWithRecip(const std::vector<std::string>& recipients,
                                         const std::shared_ptr<platform::ViewController>& controller) {
    if (!controller || !platform::MessageComposeViewController::canSendText()) return false;
    auto composer = std::make_shared<platform::MessageComposeViewController>();
    composer->setMessageComposeDelegate(
        std::dynamic_pointer_cast<platform::MessageComposeDelegate>(controller));
    composer->setRecipients(recipients);
    controller->presentViewController(composer, true);
    return true;
}

// The mail counterpart of SendMessageWithRecip, with the same contract: the controller should
// implement MailComposeDelegate, and true says nothing about whether the mail was sent.
bool OVCommonTools::SendEmailWithRecipients(const std::vector<std::string>& recipients,
                                            const std::shared_ptr<platform::ViewController>& controller) {
    if (!controller || !platform::MailComposeViewController::canSendMail()) return false;
    auto composer = std::make_shared<platform::MailComposeViewController>();
    composer->setMailComposeDelegate(std::dynamic_pointer_cast<platform::MailComposeDelegate>(controller));
    composer->setToRecipients(recipients);
    controller->presentViewController(composer, true);
    return true;
}

// A case-sensitive substring test on the model name, so "iPod" matches "iPod touch". An empty text
// matches every model.
bool OVCommonTools::checkDevice(std::string_view text) {
    return platform::Device::current().model().find(text) != std::string::npos;
}

std::optional<std::string> OVCommonTools::macAddress() {
    // The interface name comes from the settings and falls back to "en0".
    return DeviceUtils::getMACaddress(
        platform::Settings::shared().string("app", "macAddressInterface", "en0"));
}

// Asks the configured service and waits for the reply on the calling thread, so keep it off the
// main thread. No configured service, a failed request or a status outside 200 to 299 gives
// nothing.
std::optional<std::string> OVCommonTools::getIP() {
    const std::string service = platform::Settings::shared().string("app", "publicAddressService");
    if (service.empty()) return std::nullopt;
    platform::UrlRequest request;
    request.url = service + "/txt";
    auto result = platform::UrlSession::shared()->sendSync(std::move(request));
    if (!result.ok() || result.value().status < 200 || result.value().status > 299) return std::nullopt;
    const std::string& body = result.value().body;
    // Malformed bytes do not survive the trip to UTF-16 and back, so a difference reveals them. A
    // body that passes is returned untrimmed, including any line break the service adds.
    if (platform::fromUtf16(platform::toUtf16(body)) != body) return std::nullopt;  // not UTF-8
    return body;
}

void OVCommonTools::registAPNs() {
    // User notification settings exist from iOS 8 on, so on older systems this method does
    // nothing.
    if (systemMajorVersion() < 8.0) return;
    platform::UserNotifications::registerUserNotificationSettings({platform::UserNotificationTypeBadge |
                                                                   platform::UserNotificationTypeSound |
                                                                   platform::UserNotificationTypeAlert});
}

// Allowed means that at least one notification type is switched on. The version decides which
// interface is asked, because iOS 8 replaced the older query for enabled types.
bool OVCommonTools::isAllowedNotification() {
    if (systemMajorVersion() >= 8.0) {
        return platform::UserNotifications::currentUserNotificationSettings().types !=
               platform::UserNotificationTypeNone;
    }
    return platform::UserNotifications::enabledRemoteNotificationTypes() !=
           platform::UserNotificationTypeNone;
}

double OVCommonTools::getStrHeight(std::string_view text, const platform::Font& font, double width,
                                   double height) {
    // Only whole lines count: a height of 50 with a line height of 20 allows 2 lines, and the text
    // is measured with that limit. A height below one line gives 0 lines and returns 0 without a
    // layout.
    const int lines = static_cast<int>(std::floor(height / font.lineHeight()));
    if (lines <= 0) return 0;
    return font.layout(text, width, lines, platform::LineBreakMode::TruncateTail).size.height;
}

platform::Size OVCommonTools::sizeOfCurrentString(const std::optional<std::string>& text, float fontSize,
                                                  platform::Size limit) {
    if (!text || text->empty()) return {};
    // Only the width of the limit is used here; the height is left open up to 100000, so
    // limit.height has no effect.
    platform::Size size = platform::Font::systemFont(fontSize).boundingSize(*text, {limit.width, 100000});
    size.height = std::min(size.height, 100000.0);
    return size;
}

// Unlike the system-font overload, this one passes the whole limit on, so limit.height matters
// too.
platform::Size OVCommonTools::sizeOfCurrentString(const std::optional<std::string>& text, float fontSize,
                                                  platform::Size limit, const std::string& fontName) {
    if (!text || text->empty()) return {};
    return platform::Font::named(fontName, fontSize).boundingSize(*text, limit);
}

std::shared_ptr<platform::Button> OVCommonTools::createFooterButton(const std::string& title, Action action) {
    auto button = platform::Button::create(platform::ButtonType::Custom, {{122, 6}, {76, 36}});
    // The footer image is optional: if the file cannot be loaded, the button simply has no
    // background. The same stretched image serves both states, so only the touch glow marks a
    // press.
    if (auto image = platform::Image::fromFile(imageFilePath() + "tabbar_button_normal@2x.png", 2)) {
        auto stretched = image->stretchable(21, 14);
        button->setBackgroundImage(stretched, platform::ControlStateNormal);
        button->setBackgroundImage(stretched, platform::ControlStateHighlighted);
    }
    button->setShowsTouchWhenHighlighted(true);
    button->setTitle(title, platform::ControlStateNormal);
    button->titleLabel()->setFont(platform::Font::systemFont(13));
    if (action) button->addAction(std::move(action), platform::ControlEventTouchUpInside);
    return button;
}

// The view may be null; the label is then only returned and the caller has to add it. Without a
// text colour the label keeps its default.
std::shared_ptr<platform::Label> OVCommonTools::addAlabelForAView(
    platform::View* view, const std::string& text, platform::Rect frame, const platform::Font& font,
    const std::optional<platform::Color>& textColor) {
    auto label = platform::Label::create(frame);
    label->setText(text);
    label->setTextAlignment(platform::TextAlignment::Center);
    // Zero lifts the limit on lines, so the text wraps as far as the frame allows and is cut at
    // its tail beyond that.
    label->setNumberOfLines(0);
    label->setLineBreakMode(platform::LineBreakMode::TruncateTail);
    label->setBackgroundColor(platform::Color::clear());
    label->setFont(font);
    if (textColor) label->setTextColor(*textColor);
    if (view) view->addSubview(label);
    return label;
}

// Options that are not set are skipped, so the button keeps its defaults for them. The button is
// not added to a view; that is left to the caller.
std::shared_ptr<platform::Button> OVCommonTools::getAButtonWithFrame(platform::Rect frame,
                                                                     const ButtonOptions& options) {
    auto button = platform::Button::create(options.type, frame);
    if (options.normalTitle) button->setTitle(*options.normalTitle, platform::ControlStateNormal);
    if (options.highlightedTitle)
        button->setTitle(*options.highlightedTitle, platform::ControlStateHighlighted);
    if (options.titleColor) button->setTitleColor(*options.titleColor, platform::ControlStateNormal);
    if (options.backgroundColor) button->setBackgroundColor(*options.backgroundColor);
    if (options.normalBackgroundImage) {
        button->setBackgroundImage(platform::Image::named(*options.normalBackgroundImage),
                                   platform::ControlStateNormal);
    }
    if (options.highlightedBackgroundImage) {
        button->setBackgroundImage(platform::Image::named(*options.highlightedBackgroundImage),
                                   platform::ControlStateHighlighted);
    }
    if (options.action) button->addAction(options.action, platform::ControlEventTouchUpInside);
    return button;
}

std::shared_ptr<platform::TextField> OVCommonTools::getATFWithFrame(
    platform::Rect frame, platform::TextFieldDelegate* delegate, const std::string& placeholder,
    const std::optional<std::string>& imageName) {
    auto field = platform::TextField::create(frame);
    field->setDelegate(delegate);
    field->setBorderStyle(platform::TextBorderStyle::None);
    field->setAutocorrectionType(platform::TextAutocorrectionType::No);
    field->setAutocapitalizationType(platform::TextAutocapitalizationType::None);
    field->setReturnKeyType(platform::ReturnKeyType::Done);
    field->setPlaceholder(placeholder);
    field->setContentVerticalAlignment(platform::ContentVerticalAlignment::Center);
    if (imageName) {
        auto icon = platform::ImageView::create(platform::Image::named(*imageName));
        // The icon takes its size from the image before it becomes the left view.
        icon->sizeToFit();
        field->setLeftView(icon);
        // A text field does not show its left view by default, so without this mode the icon would
        // stay hidden.
        field->setLeftViewMode(platform::TextFieldViewMode::Always);
    }
    return field;
}

std::shared_ptr<platform::View> OVCommonTools::addLineToCell(platform::TableViewCell& cell,
                                                             platform::Rect frame) {
    auto line = platform::View::create(frame);
    line->setBackgroundColor(Extend::colorWithHexString("d0d0d0"));
    // The line goes into the content view, so the frame is in that view's coordinates. Each call
    // adds another line, so call it once per cell and not each time a cell is reused.
    cell.contentView()->addSubview(line);
    return line;
}

std::shared_ptr<platform::View> OVCommonTools::addLineToView(platform::View& view, platform::Rect frame,
                                                             const std::optional<platform::Color>& color) {
    auto line = platform::View::create(frame);
    // Without a colour the line is white, unlike the grey one of addLineToCell.
    line->setBackgroundColor(color.value_or(Extend::colorWithHexString("ffffff")));
    view.addSubview(line);
    return line;
}

// Title and images are handed over even when absent, and the button is added to superView at once,
// so the frame is in that view's coordinates.
std::shared_ptr<platform::Button> OVCommonTools::createButtonWithType(
    platform::ButtonType type, platform::Rect frame, const std::optional<std::string>& normalTitle,
    std::shared_ptr<platform::Image> image, std::shared_ptr<platform::Image> backgroundImage,
    platform::View& superView, Action action) {
    auto button = platform::Button::create(type, frame);
    button->setTitle(normalTitle, platform::ControlStateNormal);
    button->setImage(std::move(image), platform::ControlStateNormal);
    button->setBackgroundImage(std::move(backgroundImage), platform::ControlStateNormal);
    if (action) button->addAction(std::move(action), platform::ControlEventTouchUpInside);
    superView.addSubview(button);
    return button;
}

// Only builds the label; unlike addAlabelForAView it adds it to no view, so the caller must do
// that.
std::shared_ptr<platform::Label> OVCommonTools::createLabelFrame(platform::Rect frame,
                                                                 const std::string& title, double fontSize,
                                                                 platform::TextAlignment align,
                                                                 const platform::Color& textColor) {
    auto label = platform::Label::create(frame);
    label->setText(title);
    label->setFont(platform::Font::systemFont(fontSize));
    label->setTextAlignment(align);
    label->setTextColor(textColor);
    return label;
}
