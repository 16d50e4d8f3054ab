/*
 * Flashes names from a list in a label and stops on a chosen one. Message text is first parsed
 * into a model with shortened names; the panel keeps that model, and a repeating timer steps an
 * index backwards through its list, one label change per tick. The empty-list check, the delayed
 * stop and a restart all end the timer through stopFire(), which also writes the chosen name. The
 * index outlives a stop, and setModel() is what puts it back on the last entry.
 */
#include "live/tools/OVLotterView.h"

#include "foundation/tools/ModelMapping.h"
#include "foundation/tools/UIColor+Extend.h"
#include "foundation/tools/UIImage+Util.h"
#include "live/tools/OVChatModel.h"
#include "platform/core/DispatchQueue.h"
#include "platform/ui/Constraints.h"

std::optional<OVLotterModel> OVLotterModel::fromMessage(std::string_view message) {
    auto model = orvi::modelWithJSONText<OVLotterModel>(message);
    if (!model) return model;
    // The names come from the room and are shown one at a time: each cut as a nickname is.
    if (model->nameList)
        for (auto& name : *model->nameList) name = OVChatModel::cutNickname(std::move(name));
    if (model->selectName) model->selectName = OVChatModel::cutNickname(std::move(*model->selectName));
    if (model->name) model->name = OVChatModel::cutNickname(std::move(*model->name));
    return model;
}

OVLotterView::OVLotterView(platform::Rect frame) : platform::View(frame) {
    imgView_ = platform::ImageView::create(Util::setImageName("随机提问 copy 2"));
    nameL_ = platform::Label::create();
    nameL_->setText("随机提问");
    nameL_->setFont(platform::Font::systemFont(12));
    nameL_->setTextColor(Extend::colorWithHexString("666666"));
    closeBtn_ = platform::Button::create();
    closeBtn_->setImage(Util::setImageName("Group 4 Copy 9"));
    closeBtn_->setIdentifier("pickClose");
    closeBtn_->addTarget(this, &OVLotterView::closeBtnAction, platform::ControlEventTouchUpInside);
    line_ = platform::View::create();
    line_->setBackgroundColor(Extend::colorWithHexString("F7F7F7"));
    whiteBg_ = platform::View::create();
    whiteBg_->setBackgroundColor(platform::Color::white());
    nameLB_ = platform::Label::create();
    nameLB_->setFont(platform::Font::systemFont(14));
    nameLB_->setTextAlignment(platform::TextAlignment::Center);
    nameLB_->setTextColor(Extend::colorWithHexString("333333"));
    for (const auto& v :
         std::initializer_list<std::shared_ptr<platform::View>>{imgView_, nameL_, closeBtn_, line_, whiteBg_})
        addSubview(v);
    whiteBg_->addSubview(nameLB_);
    setBackgroundColor(Extend::colorWithHexString("EEEEEE"));
    layer().cornerRadius = 1;
    layer().shadowColor = platform::Color::black();
    layer().shadowOpacity = 0.5;
    layer().shadowOffset = {1, 1};
    layer().shadowRadius = 4;
    // layout() dereferences all six subviews and ties them to the panel and to one another, so it
    // runs only once they have been created and added.
    layout();
}

OVLotterView::~OVLotterView() {
    if (timer_) timer_->invalidate();
}

void OVLotterView::layout() {
    using platform::ConstraintMaker;
    using platform::LayoutAttribute;
    imgView_->makeConstraints([&](ConstraintMaker& m) {
        m.size().equalTo(platform::Size{24, 24});
        m.left().equalTo(*this).offset(2);
        m.top().equalTo(*this);
    });
    nameL_->makeConstraints([&](ConstraintMaker& m) {
        m.size().equalTo(platform::Size{100, 24});
        m.leading().equalTo(imgView_, LayoutAttribute::Trailing).offset(1);
        m.centerY().equalTo(imgView_);
    });
    closeBtn_->makeConstraints([&](ConstraintMaker& m) {
        m.size().equalTo(platform::Size{24, 24});
        m.right().equalTo(*this);
        m.centerY().equalTo(imgView_);
    });
    line_->makeConstraints([&](ConstraintMaker& m) {
        m.left().right().equalTo(*this);
        m.height().equalTo(1);
        m.top().equalTo(*this).offset(24);
    });
    whiteBg_->makeConstraints([&](ConstraintMaker& m) {
        m.left().right().bottom().equalTo(*this).inset(15);
        m.height().equalTo(44);
    });
    nameLB_->makeConstraints([&](ConstraintMaker& m) { m.edges().equalTo(whiteBg_); });
}

// The size is made signed before the subtraction, so an empty list gives -1, as a missing one
// does, and not a huge unsigned number. Three names give 2.
int64_t OVLotterView::lastIndex() const {
    return model_.nameList ? static_cast<int64_t>(model_.nameList->size()) - 1 : -1;
}

void OVLotterView::setModel(OVLotterModel model) {
    model_ = std::move(model);
    roll_ = lastIndex();
    nameLB_->setText(model_.name.value_or(""));
}

void OVLotterView::startLotter(OVLotterModel model) {
    model_ = std::move(model);
    if (timer_) stopFire();
    auto self = std::static_pointer_cast<OVLotterView>(shared_from_this());
    timer_ =
        platform::Timer::scheduled<OVLotterView>(kRollInterval, true, self, platform::Timer::Hold::Strong,
                                                 [](OVLotterView& v, platform::Timer&) { v.fireTimer(); });
    // At 0.15 s a tick, 3 s leaves room for about 20 names. If an empty list has already ended the
    // roll, timer_ is null here and the block does nothing.
    platform::DispatchQueue::main()->after(kRollSeconds, [self] {
        if (self->timer_) self->stopFire();
    });
}

void OVLotterView::fireTimer() {
    // Must come before the indexing: with no names lastIndex() is -1, which the cast to size_t
    // would turn into an index far out of range.
    if (!model_.nameList || model_.nameList->empty()) {
        stopFire();
        return;
    }
    // Past the end only when a roll was handed a shorter list than the panel was opened with.
    if (roll_ < 0 || roll_ > lastIndex()) roll_ = lastIndex();
    nameLB_->setText((*model_.nameList)[static_cast<size_t>(roll_)]);
    --roll_;
}

void OVLotterView::stopFire() {
    auto keep = shared_from_this();  // the timer may hold the last reference to this panel
    // timer_ is emptied before anything else, so the tests of it in startLotter() and the delayed
    // block see no roll running. A second call finds no timer and only writes the name again.
    auto timer = std::move(timer_);
    if (timer && timer->isValid()) timer->invalidate();
    nameLB_->setText(model_.selectName.value_or(""));
}

void OVLotterView::closeBtnAction() {
    removeFromSuperview();
}
