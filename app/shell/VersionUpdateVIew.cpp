/*
 * Takes the prompt from construction to removal. initWith creates the shared object and build
 * fills it, starting the drop-in through show before the list, the buttons and the dim layer
 * exist. The table pulls its rows from DescribeArr_ through the data source and delegate methods
 * of this same object. Each tap handler, and the later answer about the minimum build, holds only
 * a weak pointer. Both buttons end in removeView, which takes down the card and the dim layer once
 * the slide has finished.
 */
#include "app/shell/VersionUpdateVIew.h"

#include "app/shell/CheckVersionUpdate.h"
#include "platform/ui/Animation.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <numbers>

namespace {
// Used twice on purpose: as the label's side margins in a cell and when a row is measured, so the
// text wraps at 280 - 2 * 20 = 240 in both places.
constexpr double kVersionRowInset = 20;
constexpr double kShakeAngle = std::numbers::pi / 64;

platform::Color noteGrey() {
    return platform::Color::rgb255(60, 60, 60);
}

platform::AttributedString noteText(const std::string& text) {
    platform::TextAttributes attributes;
    attributes.paragraphStyle = platform::ParagraphStyle{};
    attributes.paragraphStyle->lineSpacing = 10;
    return platform::AttributedString(text, attributes);
}

// Both the displayed rows and the height measurement go through this label, so a change of font or
// line spacing affects both alike.
std::shared_ptr<platform::Label> noteLabel(const std::string& text) {
    auto label = platform::Label::create();
    label->setFont(platform::Font::systemFont(12));
    label->setTextAlignment(platform::TextAlignment::Left);
    label->setNumberOfLines(0);
    label->setTextColor(noteGrey());
    label->setAttributedText(noteText(text));
    return label;
}

platform::Size screenSize() {
    return platform::Screen::main().bounds().size;
}
}  // namespace

VersionUpdateVIew::VersionUpdateVIew() = default;

// Two steps are needed because build uses shared_from_this and weak_from_this, which work only
// once a shared_ptr owns the view; neither would in the constructor.
std::shared_ptr<VersionUpdateVIew> VersionUpdateVIew::initWith(const std::string& title,
                                                               std::vector<std::string> describe) {
    auto view = std::make_shared<VersionUpdateVIew>();
    view->build(title, std::move(describe));
    return view;
}

// Start position of the drop: on a 375 wide screen x is (375 - 280) / 2 = 47.5, and with y at -450
// the card's bottom edge is at -120, out of sight.
platform::Rect VersionUpdateVIew::getViewFrame() const {
    return {(screenSize().width - kWidth) / 2, -450, kWidth, kHeight};
}

const std::shared_ptr<platform::Label>& VersionUpdateVIew::titleLable() {
    if (!titleLabel_) {
        titleLabel_ = platform::Label::create();
        titleLabel_->setFont(platform::Font::systemFont(13));
        titleLabel_->setTextColor(noteGrey());
        titleLabel_->setTextAlignment(platform::TextAlignment::Center);
    }
    return titleLabel_;
}

void VersionUpdateVIew::loadData(const std::string&) {
    // The card shows its fixed header; the version text stays with the checker.
    titleLable()->setText("【新版本特性】");
}

void VersionUpdateVIew::build(const std::string& title, std::vector<std::string> describe) {
    setFrame(getViewFrame());
    setImage(platform::Image::named("Group"));
    loadData(title);
    // This puts the card into the window and sets its final frame. The close button cannot be
    // placed yet, because backView_ is still null and placeLaterButton returns early.
    show();
    DescribeArr_ = std::move(describe);
    layer().cornerRadius = 10;

    describeTableView_ = platform::TableView::create({}, platform::TableViewStyle::Plain);
    describeTableView_->setBackgroundColor(platform::Color::white());
    describeTableView_->separatorStyleNone = true;
    describeTableView_->showsVerticalScrollIndicator = false;
    describeTableView_->showsHorizontalScrollIndicator = false;
    describeTableView_->setDataSource(this);
    describeTableView_->setDelegate(this);
    describeTableView_->registerCell("statusCell", [] {
        auto cell = platform::TableViewCell::create(platform::TableViewCellStyle::Default, "statusCell");
        cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
        return cell;
    });

    // The view owns the buttons and the buttons own their actions, so capturing a shared_ptr here
    // would form a cycle and keep the prompt alive.
    std::weak_ptr<platform::View> weak = weak_from_this();
    rightNowBt_ = platform::Button::create();
    rightNowBt_->setImage(platform::Image::named("updateBtn"));
    rightNowBt_->setIdentifier("rightNowBt");
    rightNowBt_->addAction(
        [weak](platform::Control&) {
            if (auto self = std::static_pointer_cast<VersionUpdateVIew>(weak.lock())) self->goToAppStore();
        },
        platform::ControlEventTouchUpInside);
    laterBt_ = platform::Button::create();
    laterBt_->setImage(platform::Image::named("关闭"));
    laterBt_->setIdentifier("laterBt");
    laterBt_->setHidden(true);
    laterBt_->addAction(
        [weak](platform::Control&) {
            if (auto self = std::static_pointer_cast<VersionUpdateVIew>(weak.lock())) self->removeView();
        },
        platform::ControlEventTouchUpInside);

    auto window = platform::Window::keyWindow();
    backView_ =
        std::make_shared<platform::View>(window ? window->bounds() : platform::Screen::main().bounds());
    backView_->setBackgroundColor(platform::Color::black().withAlpha(0.5));
    backView_->setAutoresizingMask(platform::AutoresizingFlexibleWidth |
                                   platform::AutoresizingFlexibleHeight);

    addSubview(titleLable());
    addSubview(describeTableView_);
    addSubview(rightNowBt_);
    // The close button lies outside the card's bounds, so it belongs to the dim layer and its
    // frame is in that layer's coordinates.
    backView_->addSubview(laterBt_);
    if (window) {
        window->addSubview(backView_);
        // show has already added the card, so the dim layer added just now lies above it until the
        // card is brought forward again.
        window->bringSubviewToFront(this);
    }
    setUserInteractionEnabled(true);

    titleLable()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().equalTo(shared_from_this()).offset(130);
        make.left().equalTo(shared_from_this()).offset(10);
    });
    describeTableView_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().equalTo(*titleLable(), platform::LayoutAttribute::Bottom).offset(10);
        make.left().equalTo(shared_from_this());
        make.width().equalTo(shared_from_this());
        make.bottom().equalTo(shared_from_this()).offset(-48);
    });
    rightNowBt_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{130, 44});
        make.centerX().equalTo(shared_from_this());
        make.bottom().equalTo(shared_from_this());
    });
    // The dim layer and the button both exist now, so this call does the placing that the one
    // inside show had to skip.
    placeLaterButton();
    if (window) window->layoutIfNeeded();
    checkMinVersion();
}

void VersionUpdateVIew::placeLaterButton() {
    // 35 below the card's bottom, centred on the dim layer (which fills the window).
    if (!backView_) return;
    const auto card = frame();
    // Half the width of 36 is 18, which centres the button. On a 667 high screen the card ends at
    // 118.5 + 330 = 448.5, so the button's top is at 483.5.
    laterBt_->setFrame({backView_->bounds().width() / 2 - 18, card.maxY() + 35, 36, 36});
}

void VersionUpdateVIew::show() {
    auto window = platform::Window::keyWindow();
    if (window) window->addSubview(shared_from_this());
    const auto size = screenSize();
    platform::animateWithDuration(kDuration, [&] {
        // The upward shift scales with the screen: 50 at a height of 667, about 60.9 at 812, where
        // the card's top lands near 180.1.
        setFrame({(size.width - kWidth) / 2, (size.height - kHeight) / 2 - 50 * size.height / 667, kWidth,
                  kHeight});
        placeLaterButton();
    });
    // The shake: π/64, −π/64, π/64 and back to 0 over 0.5 s, kept at its end.
    auto shake = platform::AnimationGroup::create();
    const double values[] = {kShakeAngle, -kShakeAngle, kShakeAngle, 0};
    const double step = 0.5 / 3;
    // Neighbouring values form one leg each, so four values give three legs, starting at 0, 1/6
    // and 1/3 s. Changing the number of values means changing the loop bound and the divisor of
    // step.
    for (int i = 0; i < 3; ++i) {
        auto part = platform::BasicAnimation::create("transform.rotation");
        part->fromValue = values[i];
        part->toValue = values[i + 1];
        part->beginTime = step * i;
        part->duration = step;
        part->fillMode = platform::FillMode::Forwards;
        part->removedOnCompletion = false;
        shake->animations.push_back(part);
    }
    shake->duration = 0.5;
    shake->removedOnCompletion = false;
    // Keeping the finished animation does not leave the card tilted, because the last leg ends at
    // 0.
    shake->fillMode = platform::FillMode::Forwards;
    platform::addAnimation(layer(), shake, kShakeKey);
}

void VersionUpdateVIew::checkMinVersion() {
    std::weak_ptr<platform::Button> later = laterBt_;
    CheckVersionUpdate::fetchMinBuild([later](int64_t minimum) {
        // With build 5 installed and a minimum of 7 the button stays hidden; with 7 and 7 it
        // appears. If the prompt has gone before the answer arrives, lock returns null and nothing
        // happens.
        if (auto button = later.lock()) button->setHidden(CheckVersionUpdate::installedBuild() < minimum);
    });
}

void VersionUpdateVIew::goToAppStore() {
    if (GoTOAppstoreBlock) GoTOAppstoreBlock();
    removeView();
}

void VersionUpdateVIew::removeView() {
    const auto size = screenSize();
    // The completion runs after this method has returned and after the window has let go of the
    // card, so it holds this pointer to keep the object alive through removeUpdateViewBlock.
    auto self = std::static_pointer_cast<VersionUpdateVIew>(shared_from_this());
    platform::animateWithDuration(
        kDuration,
        [&] {
            setFrame({(size.width - kWidth) / 2, size.height, kWidth, 450});
        },
        [self](bool) {
            if (self->backView_) {
                self->backView_->removeFromSuperview();
                self->backView_ = nullptr;
            }
            self->removeFromSuperview();
            if (self->removeUpdateViewBlock) self->removeUpdateViewBlock();
        });
}

// ---- Release notes -------------------------------------------------------------------------

std::shared_ptr<platform::TableViewCell> VersionUpdateVIew::cellForRow(platform::TableView& table,
                                                                       platform::IndexPath ip) {
    auto cell = table.dequeueReusableCell("statusCell");
    if (!cell) cell = platform::TableViewCell::create(platform::TableViewCellStyle::Default, "statusCell");
    cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
    configCellSubViews(*cell, ip.row);
    return cell;
}

void VersionUpdateVIew::configCellSubViews(platform::TableViewCell& cell, int64_t index) {
    auto content = cell.contentView();
    // A reused cell still carries the label of its former row. The loop walks a copy because
    // removeFromSuperview changes the list of subviews.
    for (auto& sub : std::vector<std::shared_ptr<platform::View>>(content->subviews()))
        sub->removeFromSuperview();
    if (index < 0 || index >= int64_t(DescribeArr_.size())) return;
    auto label = noteLabel(DescribeArr_.at(size_t(index)));
    content->addSubview(label);
    label->makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().equalTo(content);
        make.bottom().equalTo(content);
        make.left().equalTo(content).offset(kVersionRowInset);
        make.right().equalTo(content).offset(-kVersionRowInset);
    });
}

double VersionUpdateVIew::heightForRow(platform::TableView&, platform::IndexPath ip) {
    // The row is as high as its text (the platform's list has no self-sizing rows).
    if (ip.row < 0 || ip.row >= int64_t(DescribeArr_.size())) return 0;
    auto label = noteLabel(DescribeArr_.at(size_t(ip.row)));
    const double height = label->sizeThatFits({kWidth - 2 * kVersionRowInset, 0}).height;
    // The floor keeps a row with empty or very low text at 17; taller text keeps its measured
    // height.
    return std::max(height, 17.0);
}
