/*
 * Makes the search field, places it on the navigation bar, and fits the list and the empty text to
 * the same screens. A screen keeps the button from make and passes it to place, which can be
 * called again to renew its position.
 */
#include "app/common/NavBarSearchField.h"

#include "app/common/PageRoot.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace NavBarSearchField {

std::shared_ptr<OVButton> make(std::function<void()> action, const std::string& identifier) {
    auto field = OVButton::initWithTarget([action = std::move(action)](platform::Control&) {
        // An empty function is allowed; the tap then does nothing.
        if (action) action();
    });
    field->setImage(platform::Image::named("搜索home"));
    field->setTitle(platform::localizedString("课堂ID | 主页名称"));
    field->titleLabel()->setFont(platform::Font::systemFont(14));
    field->setTitleColor(Extend::colorWithHexString("999999"));
    field->setBackgroundColor(platform::Color::white());
    field->layer().cornerRadius = 2;
    field->setContentHorizontalAlignment(platform::ContentHorizontalAlignment::Left);
    field->setContentEdgeInsets({0, 8, 0, 0});
    // The content inset moves picture and title 8 in from the left edge; this one opens 8 more
    // between them.
    field->setTitleEdgeInsets({0, 8, 0, 0});
    field->setIdentifier(identifier);
    return field;
}

void place(platform::ViewController& screen, const std::shared_ptr<OVButton>& field) {
    auto nav = screen.navigationController();
    if (!nav || !field) return;
    auto bar = nav->navigationBar();
    // A repeated call only moves the field. It lies on the bar, not on the screen's view, and
    // nothing here takes it off again.
    if (field->superview().get() != bar.get()) bar->addSubview(field);
    const double width = platform::Screen::main().bounds().size.width;
    // A screen 375 wide gives a field of 310.
    field->setBounds({0, 0, width - kInset, kHeight});
    const platform::Point centre = bar->center();
    // The bar's centre is in its parent's coordinates, the field's in the bar's own, so the height
    // above the bar is taken off: a bar from y 44 to 88 has its centre at 66, and 66 − 44 = 22 is
    // its own middle.
    field->setCenter({centre.x - 20, centre.y - (orvi::common::isNotchDevice() ? 44 : 20)});
}

void keepListBelowBar(platform::ViewController& screen, platform::View& list) {
    auto nav = screen.navigationController();
    if (!nav) return;
    // The platform lays the screen under its opaque bar; the rows start below it, as on the phone.
    const double top = nav->isNavigationBarHidden() || nav->navigationBar()->isTranslucent()
                           ? 0
                           : platform::safeAreaInsets(*nav->view()).top + platform::NavigationBar::kHeight;
    // Remaking replaces the earlier constraints, so this can run again after the bar is hidden or
    // shown.
    list.remakeConstraints([&](platform::ConstraintMaker& make) {
        make.left().right().bottom().equalTo(screen.view());
        make.top().equalTo(screen.view()).offset(top);
    });
}

platform::AttributedString emptyDescription(const std::string& text) {
    platform::TextAttributes attributes;
    attributes.font = platform::Font::systemFont(15);
    attributes.foregroundColor = Extend::colorWithHexString("999999");
    attributes.paragraphStyle = platform::ParagraphStyle{.alignment = platform::TextAlignment::Center,
                                                         .lineBreakMode = platform::LineBreakMode::WordWrap};
    // The text is looked up here, so pass the strings table's key.
    return platform::AttributedString(platform::localizedString(text), attributes);
}

}  // namespace NavBarSearchField
