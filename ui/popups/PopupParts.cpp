/*
 * Builds and places the pieces that alerts have in common. The functions keep no state of their
 * own: they return new views or act on the ones passed in, and those that set constraints expect
 * the views to be in one hierarchy already.
 */
#include "ui/popups/PopupParts.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Screen.h"

namespace orvi::popups {

using platform::ConstraintMaker;
using platform::LayoutAttribute;

std::shared_ptr<platform::Label> messageLabel(const std::string& text) {
    auto l = platform::Label::create();
    l->setFont(platform::Font::systemFont(15));
    l->setTextAlignment(platform::TextAlignment::Center);
    l->setNumberOfLines(0);
    l->setText(text);
    return l;
}

std::shared_ptr<platform::View> divider(const platform::Color& color) {
    auto v = platform::View::create();
    v->setBackgroundColor(color);
    return v;
}

platform::Color dividerGrey() {
    return platform::Color::rgb255(77, 77, 77, 0.78);
}

void styleAlertButton(OVButton& button, const std::string& title, const platform::Color& color,
                      const platform::Color& pressed) {
    button.setBackgroundColor(platform::Color::clear());
    button.titleLabel()->setFont(platform::Font::systemFont(15));
    button.setTitle(title, platform::ControlStateNormal);
    button.setTitleColor(color, platform::ControlStateNormal);
    button.setTitleColor(pressed, platform::ControlStateHighlighted);
}

// Neither divider is constrained here, so the caller has to place both. With hline running from 0
// to 270 and vline from 135 to 136, cancel spans 0 to 135 and done spans 136 to 270.
void placeButtonRow(OVButton& cancel, OVButton& done, platform::View& hline, platform::View& vline) {
    cancel.makeConstraints([&](ConstraintMaker& make) {
        make.top().bottom().equalTo(vline);
        make.left().equalTo(hline);
        make.right().equalTo(vline, LayoutAttribute::Left);
    });
    done.makeConstraints([&](ConstraintMaker& make) {
        make.top().bottom().equalTo(vline);
        make.left().equalTo(vline, LayoutAttribute::Right);
        make.right().equalTo(hline);
    });
}

std::shared_ptr<platform::View> dimmingView(platform::ViewRef owner, std::function<void()> onTap) {
    // The size is read once, here; a later change of the screen's bounds does not resize the view.
    auto view = platform::View::create({{0, 0}, platform::Screen::main().bounds().size});
    view->setBackgroundColor(platform::Color::black());
    view->setAlpha(0.4);
    view->addGestureRecognizer(platform::TapGestureRecognizer::create(
        [owner, onTap = std::move(onTap)](platform::GestureRecognizer&) {
            // The owner is checked at the time of the tap, since this view can outlast it. An
            // empty onTap is ignored too.
            if (owner && onTap) onTap();
        }));
    return view;
}

void fadeOutAndRemove(const std::shared_ptr<platform::View>& view) {
    // Both blocks hold the view, so it lives until the fade has ended. It is removed whether or
    // not the animation reports that it finished.
    platform::animateWithDuration(
        0.3, [view] { view->setAlpha(0); }, [view](bool) { view->removeFromSuperview(); });
}

void riseIntoCentre(platform::View& box, platform::View& container, platform::Size size) {
    box.makeConstraints([&](ConstraintMaker& make) {
        make.size().equalTo(size);
        make.centerX().equalTo(container);
        make.top().equalTo(container, LayoutAttribute::Bottom);
    });
    // Applies the starting position now. Without this pass the box would have no place below the
    // container to rise from.
    container.layoutIfNeeded();
    // The old set has to be replaced, not added to, because its top constraint contradicts the
    // centring. In a container 800 high, a box 200 high goes from top 800 to top 300. No layout
    // pass follows here, so the caller decides when the move happens and can animate it.
    box.remakeConstraints([&](ConstraintMaker& make) {
        make.size().equalTo(size);
        make.center().equalTo(container);
    });
}

}  // namespace orvi::popups
