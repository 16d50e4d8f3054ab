/*
 * Builds the whole sheet in the constructor from the main screen's size, then moves it through
 * three phases: built, shown, closing. The phase only goes forward, which is why a sheet cannot be
 * shown again. Choice rows, the cancel row, the dimming tap and hidden() all end in
 * cancelButtonClick, the single place where closing starts. A choice row then also reports to the
 * delegate, which is held weakly and must be kept alive by someone else.
 */
#include "ui/popups/ChoiceActionSheet.h"

#include "platform/core/Log.h"
#include "platform/ui/Animation.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Screen.h"
#include "ui/popups/PopupParts.h"

#include <algorithm>

using platform::Rect;

namespace {

constexpr double kSeparator = 0.5;
constexpr double kGap = 3;
constexpr double kTitlePadding = 40;

}  // namespace

std::shared_ptr<ChoiceActionSheet> ChoiceActionSheet::actionSheetWithTitle(std::optional<std::string> title,
                                                                           std::vector<std::string> confirms,
                                                                           std::string cancel, int style) {
    return std::make_shared<ChoiceActionSheet>(std::move(title), std::move(confirms), std::move(cancel),
                                               style);
}

ChoiceActionSheet::ChoiceActionSheet(std::optional<std::string> title, std::vector<std::string> confirms,
                                     std::string cancel, int style)
    : title_(std::move(title)), confirms_(std::move(confirms)), cancel_(std::move(cancel)), style_(style) {
    setUserInteractionEnabled(true);
    setBackgroundColor(platform::Color::white());
    createSubViews();
}

double ChoiceActionSheet::rowHeightForWidth(double width) {
    if (width <= 320) return 44;
    if (width <= 375) return 50;
    return 60;
}

// Stacks the parts from the top down and sets the frame last, once the total height is known. For
// a 375 by 812 screen, no title and two choices: rows are 50 high, the choices take 2 * 50.5 =
// 101, the gap starts at 101, the cancel row at 104, and the height is 154, so the sheet's top is
// at 812 - 154 = 658.
void ChoiceActionSheet::createSubViews() {
    const Rect screen = platform::Screen::main().bounds();
    const double w = screen.size.width;
    const double h = screen.size.height;

    // Height of the title block. It stays 0 for a missing or empty title, and every part below is
    // offset by it.
    double a = 0;
    if (title_ && !title_->empty()) {
        const platform::Font font = platform::Font::systemFont(13);
        platform::ParagraphStyle paragraph;
        paragraph.lineSpacing = 5;
        const double t = platform::AttributedString(*title_, {.font = font, .paragraphStyle = paragraph})
                             .boundingSize({w, h})
                             .height;
        a = t + kTitlePadding;
        auto label = platform::Label::create(Rect{0, 0, w, a});
        label->setNumberOfLines(0);
        label->setTextColor(platform::Color::gray());
        label->setTextAlignment(platform::TextAlignment::Center);
        label->setFont(font);
        label->setText(*title_);
        addSubview(label);
        titleLabel_ = label;
    }

    const double r = rowHeightForWidth(w);
    for (size_t i = 0; i < confirms_.size(); ++i) {
        const double lineY = a + (r + kSeparator) * double(i);
        // Without a title the first row needs no line above it. The empty rectangle draws nothing,
        // but its origin of 0 still puts the row at 0.5, so each row takes r + 0.5 and the sum in
        // `s` holds.
        auto line = platform::View::create(a > 0 || i > 0 ? Rect{0, lineY, w, kSeparator} : Rect{});
        line->setBackgroundColor(platform::Color::black().withAlpha(0.2));
        addSubview(line);

        auto row = platform::Button::create(platform::ButtonType::Custom,
                                            Rect{0, line->frame().origin.y + kSeparator, w, r});
        row->setTitle(confirms_[i]);
        row->titleLabel()->setFont(style_ == kStyleBold ? platform::Font::boldSystemFont(17)
                                                        : platform::Font::systemFont(17));
        row->setTitleColor(style_ == kStyleRed ? platform::Color::red() : platform::Color::black());
        // All choice rows share one action, which tells them apart by their title and not by
        // position.
        row->addTarget(this, &ChoiceActionSheet::button, platform::ControlEventTouchUpInside);
        addSubview(row);
        choiceButtons_.push_back(row);
    }
    const double s = double(confirms_.size()) * (r + kSeparator);

    auto gap = platform::View::create(Rect{0, a + s, w, kGap});
    gap->setBackgroundColor(platform::Color::white(0.667, 0.4));
    addSubview(gap);

    auto cancelRow = platform::Button::create(platform::ButtonType::Custom, Rect{0, a + s + kGap, w, r});
    cancelRow->setTitle(cancel_);
    cancelRow->setTitleColor(platform::Color::black());
    cancelRow->titleLabel()->setFont(platform::Font::systemFont(17));
    cancelRow->addTarget(this, &ChoiceActionSheet::cancelButtonClick, platform::ControlEventTouchUpInside);
    addSubview(cancelRow);
    cancelBtn_ = cancelRow;

    const double height = a + s + kGap + r;
    setFrame(Rect{0, h - height, w, height});
}

const std::shared_ptr<platform::View>& ChoiceActionSheet::shadowView() {
    if (!shadowView_) shadowView_ = orvi::popups::dimmingView(ref(), [this] { tapAction(); });
    return shadowView_;
}

void ChoiceActionSheet::showInView(const std::shared_ptr<platform::View>& view) {
    if (!view) {
        platform::logWarn("ui", "ChoiceActionSheet: no view to show in");
        return;
    }
    // A refused null view above leaves the phase untouched, so a later call with a real view still
    // works.
    if (phase_ != Phase::Built) {
        platform::logWarn("ui", "ChoiceActionSheet: a sheet is shown once; this showing is refused");
        return;
    }
    phase_ = Phase::Shown;
    auto shadow = shadowView();
    view->addSubview(shadow);
    view->addSubview(shared_from_this());
    layoutIfNeeded();  // places the rows' titles

    auto fade = platform::BasicAnimation::create("opacity");
    fade->fromValue = 0.0;
    // The dimming view already has its final alpha; the animation only covers the way there, so
    // nothing needs setting when it ends.
    fade->toValue = shadow->alpha();
    fade->duration = kShowSeconds;
    platform::addAnimation(shadow->layer(), fade);

    const Rect screen = platform::Screen::main().bounds();
    auto rise = platform::BasicAnimation::create("position");
    // The centre starts on the screen's bottom edge, so the sheet rises by half its height: with
    // the 154-high sheet above, from 812 to 735.
    rise->fromValue = platform::Point{screen.size.width / 2, screen.size.height};
    rise->toValue = center();
    rise->duration = kShowSeconds;
    platform::addAnimation(layer(), rise);
}

void ChoiceActionSheet::button(platform::Button& sender) {
    auto d = delegate.lock();
    if (!d) return;  // nobody to tell: the sheet stays open
    const std::string pressed = sender.titleForState(platform::ControlStateNormal).value_or("");
    const auto it = std::find(confirms_.begin(), confirms_.end(), pressed);
    if (it == confirms_.end()) return;
    // Holds the sheet through the delegate call, which may drop the caller's last reference to it.
    auto self = std::static_pointer_cast<ChoiceActionSheet>(shared_from_this());
    // Closing starts before the report, so the sheet is already on its way out when the delegate
    // presents something else.
    cancelButtonClick();
    d->clickAction(*self, size_t(it - confirms_.begin()));
}

void ChoiceActionSheet::cancelButtonClick() {
    // A second tap during the fade finds Closing and does not restart the animations. Calling
    // hidden() before the sheet is shown changes nothing, and it can still be shown afterwards.
    if (phase_ != Phase::Shown) return;  // not shown yet, or already hiding
    phase_ = Phase::Closing;
    animationHideShadowView();
    animationHideActionSheet();
}

void ChoiceActionSheet::tapAction() {
    cancelButtonClick();
}

void ChoiceActionSheet::hidden() {
    cancelButtonClick();
}

void ChoiceActionSheet::animationHideShadowView() {
    orvi::popups::fadeOutAndRemove(shadowView());
}

void ChoiceActionSheet::animationHideActionSheet() {
    // The completion handler owns this reference, so the sheet lives until it has been removed
    // from its superview.
    auto self = shared_from_this();
    const Rect screen = platform::Screen::main().bounds();
    platform::animateWithDuration(
        kHideSeconds,
        [&] {
            setAlpha(0);
            // The top edge goes to the screen's bottom edge, so the whole sheet ends below the
            // screen, with its height unchanged.
            setFrame(Rect{0, screen.size.height, screen.size.width, frame().size.height});
        },
        [self](bool) { self->removeFromSuperview(); });
}
