/*
 * Builds the notice in two stages: the factory constructs the object, then has it create and
 * constrain its subviews. Each subview getter creates its view on the first call and returns the
 * same one afterwards, so a getter has to run before the matching member is used directly. Showing
 * adds the dim layer and the box to a host and animates them in; the button and a tap on the dim
 * layer both lead to the one closing fade.
 */
#include "live/board/OVNoPPTAlertView.h"

#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Screen.h"

using platform::ConstraintMaker;
using platform::LayoutAttribute;

namespace {

// The cast is unchecked, so the weak pointer must come from an OVNoPPTAlertView. Gives null once
// the notice is gone, which callers test before use.
std::shared_ptr<OVNoPPTAlertView> self(const std::weak_ptr<platform::View>& weak) {
    return std::static_pointer_cast<OVNoPPTAlertView>(weak.lock());
}

}  // namespace

std::shared_ptr<OVNoPPTAlertView> OVNoPPTAlertView::initWithFrame(platform::Rect frame,
                                                                  const std::string& title,
                                                                  const std::string& content) {
    auto notice = std::make_shared<OVNoPPTAlertView>(frame, title, content);
    notice->setup();
    return notice;
}

OVNoPPTAlertView::OVNoPPTAlertView(platform::Rect frame, std::string title, std::string content)
    : platform::View(frame), titleStr_(std::move(title)), contentStr_(std::move(content)) {}

// Needs weak_from_this for the actions, so it runs after construction.
void OVNoPPTAlertView::setup() {
    // The getter calls from here to doneBtn() create the views as well as adding them; the
    // constraint blocks below read the members directly and would find null pointers without them.
    addSubview(backGroundView());
    backGroundView_->addSubview(title());
    backGroundView_->addSubview(content());
    backGroundView_->addSubview(line());
    backGroundView_->addSubview(doneBtn());
    backGroundView_->layer().cornerRadius = 4;
    backGroundView_->makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(*this); });
    title_->makeConstraints([&](ConstraintMaker& make) {
        make.top().equalTo(backGroundView_);
        make.left().equalTo(backGroundView_).offset(8);
        make.right().equalTo(backGroundView_).offset(-8);
        make.height().equalTo(65);
    });
    doneBtn_->makeConstraints([&](ConstraintMaker& make) {
        make.left().right().bottom().equalTo(backGroundView_);
        make.height().equalTo(44);
    });
    line_->makeConstraints([&](ConstraintMaker& make) {
        make.left().right().equalTo(backGroundView_);
        make.bottom().equalTo(doneBtn_, LayoutAttribute::Top);
        make.height().equalTo(1);
    });
    content_->makeConstraints([&](ConstraintMaker& make) {
        // Starts 15 points inside the title's 65, so in a 300 × 170 box the text spans 50 to 125
        // in height and, with its side insets, 200 points in width.
        make.top().equalTo(title_, LayoutAttribute::Bottom).offset(-15);
        make.bottom().equalTo(line_, LayoutAttribute::Top);
        make.left().equalTo(backGroundView_).offset(50);
        make.right().equalTo(backGroundView_).offset(-50);
    });
}

const std::shared_ptr<platform::View>& OVNoPPTAlertView::shadowView() {
    if (!shadowView_) {
        shadowView_ = platform::View::create(platform::Screen::main().bounds());
        shadowView_->setBackgroundColor(platform::Color::black());
        // The same value as the end of the fade in showInView, which first sets the alpha to 0;
        // change both together.
        shadowView_->setAlpha(0.4);
        // Held weakly because the notice owns the dim layer and, through it, this closure; a
        // strong pointer would form a cycle that keeps the notice alive.
        std::weak_ptr<platform::View> weak = weak_from_this();
        shadowView_->addGestureRecognizer(
            platform::TapGestureRecognizer::create([weak](platform::GestureRecognizer&) {
                if (auto notice = self(weak)) notice->tapAction();
            }));
    }
    return shadowView_;
}

const std::shared_ptr<platform::View>& OVNoPPTAlertView::backGroundView() {
    if (!backGroundView_) {
        backGroundView_ = platform::View::create();
        backGroundView_->setBackgroundColor(platform::Color::white());
    }
    return backGroundView_;
}

const std::shared_ptr<platform::Label>& OVNoPPTAlertView::title() {
    if (!title_) {
        title_ = platform::Label::create();
        title_->setText(titleStr_);
        title_->setFont(platform::Font::systemFont(17));
        title_->setTextColor(Extend::colorWithHexString("333333"));
        title_->setTextAlignment(platform::TextAlignment::Center);
    }
    return title_;
}

const std::shared_ptr<platform::Label>& OVNoPPTAlertView::content() {
    if (!content_) {
        content_ = platform::Label::create();
        content_->setText(contentStr_);
        content_->setNumberOfLines(0);
        content_->setFont(platform::Font::systemFont(15));
        content_->setTextColor(Extend::colorWithHexString("646464"));
    }
    return content_;
}

const std::shared_ptr<platform::View>& OVNoPPTAlertView::line() {
    if (!line_) {
        line_ = platform::View::create();
        line_->setBackgroundColor(Extend::colorWithHexString("dcdcdc"));
    }
    return line_;
}

const std::shared_ptr<platform::Button>& OVNoPPTAlertView::doneBtn() {
    if (!doneBtn_) {
        doneBtn_ = platform::Button::create();
        doneBtn_->setTitle("确定");
        doneBtn_->titleLabel()->setFont(platform::Font::systemFont(17));
        doneBtn_->setTitleColor(Extend::colorWithHexString("00a9fe"));
        doneBtn_->setTitleColor(platform::Color::gray(), platform::ControlStateHighlighted);
        doneBtn_->setBackgroundColor(platform::Color::clear());
        doneBtn_->addTarget(this, &OVNoPPTAlertView::doneBtnAction, platform::ControlEventTouchUpInside);
    }
    return doneBtn_;
}

void OVNoPPTAlertView::showInView(platform::View& host) {
    // The dim layer goes in first so that the box lies on top of it.
    host.addSubview(shadowView());
    // shared_from_this needs an existing shared owner, so the notice has to be held by a
    // shared_ptr, as initWithFrame returns it.
    host.addSubview(shared_from_this());
    shadowView_->makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(host); });
    shadowView_->setAlpha(0);
    makeConstraints([&](ConstraintMaker& make) {
        make.size().equalTo(platform::Size{kWidth, kHeight});
        make.centerX().equalTo(host);
        // Start position: the box's top edge on the host's bottom edge, just out of sight.
        make.top().equalTo(host, LayoutAttribute::Bottom);
    });
    // Settles the start position now. Without this pass the constraints would be replaced before
    // they were ever laid out, and the box would have no place below the edge to rise from.
    host.layoutIfNeeded();
    // Replaces the first set instead of adding to it, since the rule that holds the box below the
    // host contradicts centring.
    remakeConstraints([&](ConstraintMaker& make) {
        make.size().equalTo(platform::Size{kWidth, kHeight});
        make.center().equalTo(host);
    });
    auto shadow = shadowView_;
    std::weak_ptr<platform::View> weakHost = host.weak_from_this();
    platform::animateWithDuration(kDuration, [shadow, weakHost] {
        shadow->setAlpha(0.4);
        // The layout pass inside the animation is what moves the box to the new constraints; the
        // host is held weakly and skipped if it has gone.
        if (auto h = weakHost.lock()) h->layoutIfNeeded();
    });
}

// The two fades run side by side for the same time. Each view leaves the tree only in its
// completion, as removing it sooner would cut the fade short. A notice whose dim layer was never
// made fades the box alone.
void OVNoPPTAlertView::hidden() {
    auto shadow = shadowView_;
    if (shadow) {
        platform::animateWithDuration(
            kDuration, [shadow] { shadow->setAlpha(0); }, [shadow](bool) { shadow->removeFromSuperview(); });
    }
    // Keeps the notice alive until its completion has run, even if other owners let go during the
    // fade.
    auto keep = shared_from_this();
    platform::animateWithDuration(
        kDuration, [keep] { keep->setAlpha(0); }, [keep](bool) { keep->removeFromSuperview(); });
}
