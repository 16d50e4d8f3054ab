/*
 * Creates the buttons and gives them a common look. Every initialiser ends up in
 * custemSetupWithBackBround, either directly or through setupwithBackBround, which then attaches
 * the action. The red and round-corner forms apply that look first and override parts of it
 * afterwards; calling the setup again later would undo their background or title settings.
 */
#include "ui/popups/OVButton.h"

#include "foundation/tools/UIColor+Extend.h"
#include "foundation/tools/UIImage+Util.h"

using platform::Color;
using platform::ControlStateHighlighted;
using platform::ControlStateNormal;
using platform::ControlStateSelected;

std::shared_ptr<OVButton> OVButton::initWithTarget(Action action) {
    // Color::clear() counts as a given background and is kept; passing nullopt instead would
    // produce the 3691e3 fill.
    return initWithBackBround(Color::clear(), std::move(action));
}

std::shared_ptr<OVButton> OVButton::initWithBackBround(std::optional<Color> background, Action action) {
    return initWithFrame({}, background, std::move(action));
}

std::shared_ptr<OVButton> OVButton::initWithFrame(platform::Rect frame, std::optional<Color> background,
                                                  Action action) {
    auto b = std::make_shared<OVButton>(frame);
    b->setupwithBackBround(background, std::move(action));
    return b;
}

std::shared_ptr<OVButton> OVButton::initWithFrame(platform::Rect frame) {
    return initWithFrame(frame, std::nullopt);
}

std::shared_ptr<OVButton> OVButton::initWithFrame(platform::Rect frame, std::optional<Color> background) {
    auto b = std::make_shared<OVButton>(frame);
    b->custemSetupWithBackBround(background);
    return b;
}

// The action is added, not replaced, so calling this twice with an action registers both.
void OVButton::setupwithBackBround(std::optional<Color> background, Action action) {
    custemSetupWithBackBround(background);
    if (action) addAction(std::move(action), platform::ControlEventTouchUpInside);
}

void OVButton::custemSetupWithBackBround(std::optional<Color> background) {
    layer().cornerRadius = 1;
    titleLabel()->setFont(platform::Font::systemFont(16));
    titleLabel()->setAdjustsFontSizeToFitWidth(true);
    setTitleColor(Color::white(), ControlStateNormal);
    setTitleColor(Color::lightGray(), ControlStateHighlighted);
    setBackgroundColor(background ? *background : Extend::colorWithHexString("3691e3"));
}

void OVButton::setBackgroundWithNormalColor(const Color& normal, const Color& highlighted) {
    // The corner radius alone does not trim the background images; without clipping they would
    // paint square corners over the rounded ones.
    setClipsToBounds(true);
    setBackgroundImage(Util::imageWithColor(normal), ControlStateNormal);
    setBackgroundImage(Util::imageWithColor(highlighted), ControlStateHighlighted);
}

std::shared_ptr<OVRedButton> OVRedButton::initWithTarget(Action action) {
    auto b = std::make_shared<OVRedButton>();
    // The clear background is only passing through: the next statement replaces it with the red.
    b->setupwithBackBround(Color::clear(), std::move(action));
    b->setBackgroundColor(Extend::colorWithHexString("FC3A2A"));
    // The shadow falls outside the button's bounds, so this form must not clip to them as
    // OVRoundCornerButton does.
    b->layer().shadowColor = Extend::colorWithHexString("cd3131");
    b->layer().shadowOpacity = 0.52;
    b->layer().shadowOffset = {0, 2};
    return b;
}

std::shared_ptr<OVRoundCornerButton> OVRoundCornerButton::initWithFrame(platform::Rect frame) {
    auto b = std::make_shared<OVRoundCornerButton>(frame);
    // Passing nullopt sets the 3691e3 fill for a moment; it is cleared below, once the images
    // carry the colours for both states.
    b->custemSetupWithBackBround(std::nullopt);
    const Color red = Extend::colorWithHexString("cd3131");
    b->setClipsToBounds(true);
    b->setTitleColor(red, ControlStateNormal);
    b->setTitleColor(Color::white(), ControlStateSelected);
    b->setBackgroundImage(Util::imageWithColor(Color::white()), ControlStateNormal);
    b->setBackgroundImage(Util::imageWithColor(red), ControlStateSelected);
    b->setBackgroundColor(Color::clear());
    // Replaces the 16-point font of the common look. Shrinking to fit and the light grey title
    // while pressed remain from it.
    b->titleLabel()->setFont(platform::Font::systemFont(24));
    return b;
}
