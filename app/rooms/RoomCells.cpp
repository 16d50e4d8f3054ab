/*
 * Shows an OVRoomModel in room cells, some loaded from nibs and one built in code. In a nib cell,
 * awakeFromNib moves the named views into the content view and looks them up; setModel then keeps
 * a copy of the record and writes it to them. The cell holds its nib views weakly, so a use locks
 * the pointer first and skips a view that is absent. In the My… cells the lock and the password
 * box share one place and trade alpha: showPwd opens the box, while keyHide, resetLockBtn and
 * setModel close it. RoomCell makes its views in its constructor and keeps no record.
 */
#include "app/rooms/RoomCells.h"

#include "foundation/tools/ModelMapping.h"
#include "foundation/tools/OVCommonTools.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/Keyboard.h"
#include "ui/extensions/ImageNames.h"
#include "ui/extensions/UIView+AddLine.h"

#include <charconv>
#include <chrono>
#include <fmt/format.h>

namespace {

constexpr const char* kRoomSelected = ImageNames::app("icon_selected");
constexpr const char* kRoomNotSelected = ImageNames::app("icon_not_selected");
constexpr const char* kRoomAvatar = ImageNames::app("avatar");
constexpr const char* kRoomLive = ImageNames::app("img_live");
constexpr const char* kRoomInteraction = ImageNames::app("img_interaction");
constexpr const char* kRoomEncryption = ImageNames::app("img_encryption");
constexpr const char* kRoomPhoto = ImageNames::app("img_photo");
constexpr const char* kRoomLock = ImageNames::app("加密");

// A button used as a labelled icon: no touches, its image as it is, the title 5 right of it.
void roomIconButton(const std::shared_ptr<platform::Button>& button) {
    // The outlets are passed in unchecked, so a nib without this button ends here.
    if (!button) return;
    button->setEnabled(false);
    button->setTitleEdgeInsets({0, 5, 0, 0});
    button->setTitleColor(Extend::colorWithHexString("666666"), platform::ControlStateNormal);
    // The button is disabled above, so this is the colour that shows; the normal one keeps the
    // look the same if it is enabled again.
    button->setTitleColor(Extend::colorWithHexString("666666"), platform::ControlStateDisabled);
    button->titleLabel()->setFont(platform::Font::systemFont(12));
}

// The lock's alpha: shown for a room whose encryption code reads as the integer 1 ("01" too).
double roomLockAlpha(const OVRoomModel& model) {
    // The result is exactly 0 or 1, which is why locked() can compare it with == although it is a
    // double.
    return orvi::integerValueOfText(model.room_encryption.value_or("")) == 1 ? 1 : 0;
}

// The nib bears the class name of the cell. Callers that touch the result check it for null first.
template <class T>
std::shared_ptr<T> roomLoad(const char* name) {
    return platform::Nib::loadOwnClass<T>(name, platform::Bundle::mainBundle());
}

}  // namespace

// ---- Shared -----------------------------------------------------------------------------------------

template <class Cell>
void RoomCellBase<Cell>::awakeShared() {
    // Named views that sit directly on the cell go into the content view; the content view itself
    // and views without an identifier stay where they are. They are collected first and moved in a
    // second loop, so that no view changes its parent while subviews() is being walked.
    auto content = this->contentView();
    std::vector<std::shared_ptr<platform::View>> nibViews;
    for (const auto& sub : this->subviews())
        if (sub != content && !sub->identifier().empty()) nibViews.push_back(sub);
    for (const auto& sub : nibViews) content->addSubview(sub);
    // The names must match the nib's identifiers letter for letter, odd spellings such as
    // "custemSelectImage" included.
    bgImageView_ = platform::Nib::outlet<platform::ImageView>(*this, "bgImageView");
    titleLB_ = platform::Nib::outlet<platform::Label>(*this, "titleLB");
    roomID_ = platform::Nib::outlet<platform::Button>(*this, "roomID");
    review_ = platform::Nib::outlet<platform::Button>(*this, "review");
    custemSelectImage_ = platform::Nib::outlet<platform::ImageView>(*this, "custemSelectImage");
    if (auto bg = bgImageView()) {
        bg->setClipsToBounds(true);
        bg->layer().cornerRadius = 8;
    }
    // The tick starts hidden. fillShared changes its picture but not its visibility, so a list
    // that offers selection has to call custemSelectImageShow(false).
    if (auto tick = custemSelectImage()) tick->setHidden(true);
    if (auto lock = review()) lock->setImage(platform::Image::named(kRoomLock));
}

template <class Cell>
void RoomCellBase<Cell>::fillShared(const OVRoomModel& model) {
    // The copy is what later events work on: the password block, showPwd and keyHide read model_
    // long after the caller's record may be gone.
    model_ = model;
    // Alpha rather than hidden, because the My… cells swap the lock and the password box by alpha.
    if (auto lock = review()) lock->setAlpha(roomLockAlpha(model));
    if (auto title = titleLB()) title->setText(model.room_name.value_or(""));
    if (auto number = roomID()) number->setTitle(model.room_alias.value_or(""));
    if (auto tick = custemSelectImage())
        tick->setImage(platform::Image::named(model.isSelect ? kRoomSelected : kRoomNotSelected));
}

// ---- My… cells ----------------------------------------------------------------------------------------

template <class Cell>
MyRoomCell<Cell>::~MyRoomCell() {
    // The token is empty if awakeFromNib never ran. Without the removal the notification centre
    // would keep the block after the cell is gone, and one more for each cell destroyed.
    if (keyboardToken_) platform::NotificationCenter::defaultCenter().removeObserver(*keyboardToken_);
}

template <class Cell>
void MyRoomCell<Cell>::awakeFromNib() {
    // This has to come first: roomID() and review(), used below, are empty until the shared
    // outlets are found.
    this->awakeShared();
    likeBtn_ = platform::Nib::outlet<platform::Button>(*this, "likeBtn");
    goToRoomImage_ = platform::Nib::outlet<platform::ImageView>(*this, "goToRoomImage");
    roomIconButton(this->roomID());
    roomIconButton(likeBtn());
    if (auto go = goToRoomImage()) go->setUserInteractionEnabled(true);
    using Self = MyRoomCell<Cell>;
    // The blocks below end up in objects the cell owns or in the notification centre, so a strong
    // pointer would keep the cell alive for good. shared_from_this() needs a cell already held by
    // a shared_ptr, so this method can't be called from a constructor.
    std::weak_ptr<Self> weak = std::static_pointer_cast<Self>(this->shared_from_this());
    textField_ = OVCellPwdTextFieldView::create();
    // The record is read when the password is confirmed, not when the block is set, so a reused
    // cell reports the room it shows now. After clearModel(), or without a cellBlock, a
    // confirmation does nothing.
    textField_->setPwdBlock([weak](const std::string& password) {
        auto self = weak.lock();
        if (self && self->model_ && self->cellBlock_) self->cellBlock_(*self->model_, password);
    });
    textField_->setAlpha(0);
    this->contentView()->addSubview(textField_);
    // The box takes its place from the lock and the lock is what opens it on a tap, so without a
    // lock in the nib it gets neither constraints nor an opener here.
    if (auto lock = this->review()) {
        textField_->makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(lock); });
        lock->addAction(
            [weak](platform::Control& sender) {
                if (auto self = weak.lock()) self->showPwd(&sender);
            },
            platform::ControlEventTouchUpInside);
    }
    // Closing the keyboard ends the password entry. The block does not ask whether this cell's box
    // was open, so keyHide must also suit a cell that was not being edited.
    keyboardToken_ = platform::NotificationCenter::defaultCenter().addObserverForName(
        platform::kKeyboardDidHideNotification, {}, nullptr, [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->keyHide();
        });
}

template <class Cell>
bool MyRoomCell<Cell>::locked() const {
    // True only when there is a record, so callers may dereference model_ after it.
    return this->model_ && roomLockAlpha(*this->model_) == 1;
}

template <class Cell>
void MyRoomCell<Cell>::setModel(const OVRoomModel& model) {
    this->fillShared(model);
    // A reused cell may still have the box open from its previous room; fillShared has just set
    // the lock for the new one, and the two must not show together.
    if (textField_) textField_->setAlpha(0);
    if (auto like = likeBtn()) like->setTitle(model.room_like_num.value_or(""));
}

// Puts the password box in the lock's place and fills in the password if the record carries one.
// It does not check the encryption itself; the usual way in is a tap on the lock. The sender is
// not used.
template <class Cell>
void MyRoomCell<Cell>::showPwd(platform::Control*) {
    if (textField_) textField_->setAlpha(1);
    if (auto lock = this->review()) lock->setAlpha(0);
    if (this->model_ && this->model_->room_password && textField_)
        textField_->setText(*this->model_->room_password);
}

template <class Cell>
void MyRoomCell<Cell>::keyHide() {
    // The alpha is worked out again from the record instead of being set to 1, so a room without a
    // class password, or a cell without a record, does not gain a lock when some keyboard closes.
    if (auto lock = this->review()) lock->setAlpha(this->model_ ? roomLockAlpha(*this->model_) : 0);
    if (textField_) textField_->setAlpha(0);
}

// Returns a locked room's cell to its resting state: lock shown, box hidden and refilled with the
// record's password if there is one. A cell without a record or a class password is left
// untouched.
template <class Cell>
void MyRoomCell<Cell>::resetLockBtn() {
    if (!locked()) return;
    if (auto lock = this->review()) lock->setAlpha(1);
    if (!textField_) return;
    textField_->setAlpha(0);
    if (this->model_->room_password) textField_->setText(*this->model_->room_password);
    textField_->setViewStyle(0);
    // This comes last: if it closes the keyboard, keyHide runs as well and sets the same alphas,
    // so the state does not change again.
    this->endEditing(true);
}

// ---- Other… cells -------------------------------------------------------------------------------------

template <class Cell>
void OtherRoomCell<Cell>::awakeFromNib() {
    // Needed before roomID() and review() are used below.
    this->awakeShared();
    ownHead_ = platform::Nib::outlet<platform::ImageView>(*this, "ownHead");
    liveStatus_ = platform::Nib::outlet<platform::Label>(*this, "liveStatus");
    like_ = platform::Nib::outlet<platform::Button>(*this, "like");
    if (auto head = ownHead()) {
        head->layer().cornerRadius = 22;
        head->setClipsToBounds(true);
    }
    if (auto status = liveStatus()) {
        status->layer().cornerRadius = 12.5;
        status->setClipsToBounds(true);
        // setModel does not touch this label, so it stays hidden until some other code shows it.
        status->setHidden(true);
    }
    roomIconButton(this->roomID());
    roomIconButton(like());
    // Here the lock is just a sign that the room has a class password; there is no box to open.
    if (auto lock = this->review()) lock->setEnabled(false);
}

template <class Cell>
void OtherRoomCell<Cell>::setModel(const OVRoomModel& model) {
    this->fillShared(model);
    // A missing address is passed on as an empty text, together with the default avatar as the
    // placeholder.
    if (auto head = ownHead())
        platform::WebCache::setImageWithURL(*head, model.user_avatar_url.value_or(""),
                                            platform::Image::named(kRoomAvatar));
    if (auto count = like()) count->setTitle(model.room_like_num.value_or(""));
}

// The member bodies above live in this .cpp, so other sources can link only to the versions
// instantiated here. A cell over another base class needs its own lines, or its users fail at link
// time.
template class RoomCellBase<platform::CollectionViewCell>;
template class RoomCellBase<RoomTableCellBase>;
template class MyRoomCell<platform::CollectionViewCell>;
template class MyRoomCell<RoomTableCellBase>;
template class OtherRoomCell<platform::CollectionViewCell>;
template class OtherRoomCell<RoomTableCellBase>;

std::shared_ptr<MyRoomCollectionViewCell> MyRoomCollectionViewCell::create() {
    return roomLoad<MyRoomCollectionViewCell>("MyRoomCollectionViewCell");
}

void MyRoomCollectionViewCell::setBgImageUrl(const std::string& url,
                                             std::shared_ptr<platform::Image> placeholder) {
    if (auto bg = bgImageView()) platform::WebCache::setImageWithURL(*bg, url, std::move(placeholder));
}

std::shared_ptr<MyRoomTableViewCell> MyRoomTableViewCell::create() {
    auto cell = roomLoad<MyRoomTableViewCell>("MyRoomTableViewCell");
    // The selection style is set after loading, and only if the nib gave a cell.
    if (cell) cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
    return cell;
}

std::shared_ptr<OtherRoomCollectionViewCell> OtherRoomCollectionViewCell::create() {
    return roomLoad<OtherRoomCollectionViewCell>("OtherRoomCollectionViewCell");
}

void OtherRoomCollectionViewCell::setBgImageUrl(const std::string& url,
                                                std::shared_ptr<platform::Image> placeholder) {
    if (auto bg = bgImageView()) platform::WebCache::setImageWithURL(*bg, url, std::move(placeholder));
}

std::shared_ptr<OtherRoomTableViewCell> OtherRoomTableViewCell::create() {
    auto cell = roomLoad<OtherRoomTableViewCell>("OtherRoomTableViewCell");
    if (cell) cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
    return cell;
}

void OtherRoomTableViewCell::setBgImageUrl(const std::string& url,
                                           std::shared_ptr<platform::Image> placeholder) {
    if (auto bg = bgImageView()) platform::WebCache::setImageWithURL(*bg, url, std::move(placeholder));
}

// ---- Room3 ----------------------------------------------------------------------------------------------

std::shared_ptr<Room3CollectionViewCell> Room3CollectionViewCell::create() {
    // The nib names OVLabel as a class, so the loader has to know how to make one before it reads
    // the nib; otherwise the roomName outlet could not be found as an OVLabel.
    platform::Nib::registerClass("OVLabel", [] { return std::make_shared<OVLabel>(); });
    return roomLoad<Room3CollectionViewCell>("Room3CollectionViewCell");
}

// This cell does not derive from RoomCellBase, so it does its own move of the named views, in two
// loops for the same reason as awakeShared. A change to one usually belongs in the other.
void Room3CollectionViewCell::awakeFromNib() {
    auto content = contentView();
    std::vector<std::shared_ptr<platform::View>> nibViews;
    for (const auto& sub : subviews())
        if (sub != content && !sub->identifier().empty()) nibViews.push_back(sub);
    for (const auto& sub : nibViews) content->addSubview(sub);
    roomImage_ = platform::Nib::outlet<platform::ImageView>(*this, "RoomImage");
    roomName_ = platform::Nib::outlet<OVLabel>(*this, "roomName");
    roomID_ = platform::Nib::outlet<platform::Label>(*this, "roomID");
    roomTypeName_ = platform::Nib::outlet<platform::Label>(*this, "roomTypeName");
    roomTypeImage_ = platform::Nib::outlet<platform::ImageView>(*this, "roomTypeImage");
    std::weak_ptr<Room3CollectionViewCell> weak =
        std::static_pointer_cast<Room3CollectionViewCell>(shared_from_this());
    // The cell owns the recognizer, so its block holds the cell weakly to avoid a cycle.
    longPress_ = platform::LongPressGestureRecognizer::create([weak](platform::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->handleLongPress(g);
    });
    longPress_->setMinimumPressDuration(kPressSeconds);
    content->addGestureRecognizer(longPress_);
    if (auto image = RoomImage()) {
        image->setContentMode(platform::ContentMode::ScaleAspectFill);
        image->setClipsToBounds(true);
        image->layer().borderColor = Extend::colorWithHexString("c8c8c8");
        image->layer().borderWidth = 0.5;
        image->layer().cornerRadius = 4;
    }
    if (auto type = roomTypeName()) type->setHidden(true);
    if (auto name = roomName()) name->setVerticalAlignment(0);
}

void Room3CollectionViewCell::handleLongPress(platform::GestureRecognizer& gesture) {
    // One press passes through several states. Acting on Began alone calls the block once, while
    // the finger is still down, and not again on movement or release.
    if (gesture.state() != platform::GestureState::Began) return;
    if (longDidBlock_ && model_) longDidBlock_(*model_);
}

void Room3CollectionViewCell::setBg(std::shared_ptr<platform::Image> image) {
    if (auto v = RoomImage()) v->setImage(std::move(image));
}

void Room3CollectionViewCell::setModel(const OVRoomModel& model) {
    model_ = model;
    // Only the exact text "3" gives the live badge; any other type, or none, gives the interaction
    // badge.
    const bool live = model.room_type.value_or("") == "3";
    if (auto type = roomTypeImage())
        type->setImage(platform::Image::named(live ? kRoomLive : kRoomInteraction));
    if (auto name = roomName()) {
        const std::string title = model.room_name.value_or("");
        // Compares the text itself, unlike roomLockAlpha: "1" adds the lock image, while "01"
        // gives the plain name.
        if (model.room_encryption.value_or("") == "1") {
            // The space keeps the 27 by 17 image apart from the last letter of the name.
            platform::AttributedString text(fmt::format("{} ", title));
            platform::TextAttributes attachment;
            attachment.attachment = std::make_shared<platform::TextAttachment>(
                platform::Image::named(kRoomEncryption), platform::Rect{0, 0, 27, 17});
            text.append(platform::AttributedString::withAttachment(attachment.attachment));
            name->setAttributedText(text);
        } else {
            name->setText(title);
        }
    }
    if (auto number = roomID()) number->setText(fmt::format("房间ID：{}", model.room_alias.value_or("")));
}

// ---- RoomCell -------------------------------------------------------------------------------------------

RoomCell::RoomCell(const std::string& reuseIdentifier)
    : platform::TableViewCell(platform::TableViewCellStyle::Default, reuseIdentifier) {
    // The views exist once the constructor is done and are held strongly, so setModel uses them
    // without null checks.
    creatContent();
}

void RoomCell::creatContent() {
    auto content = contentView();
    cellImage_ = platform::ImageView::create();
    cellImage_->setClipsToBounds(true);
    cellImage_->layer().cornerRadius = 5;
    content->addSubview(cellImage_);
    cellImage_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.width().height().equalTo(60);
        make.leading().equalTo(content).offset(12);
        make.centerY().equalTo(content);
    });
    // Adds each label to the content view at once, since the constraints below tie the labels to
    // it and to each other.
    auto makeLabel = [&](const char* colour, platform::Font font, const char* text) {
        auto l = platform::Label::create();
        l->setTextColor(Extend::colorWithHexString(colour));
        l->setFont(font);
        l->setText(text);
        content->addSubview(l);
        return l;
    };
    // These texts show until the first setModel replaces them.
    roomName_ = makeLabel("202020", platform::Font::boldSystemFont(16), "默认课堂");
    subInfo_ = makeLabel("787878", platform::Font::systemFont(15), "欢迎使用欧维移动");
    clock_ = makeLabel("787878", platform::Font::systemFont(11), "10:34");
    clock_->setTextAlignment(platform::TextAlignment::Right);
    // With the picture's centre at 0, the name runs from −25.5 to −4.5. The line below it starts
    // 10 further down and runs from 5.5 to 26.5, so both stay within the picture's 60 points.
    roomName_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.leading().equalTo(cellImage_, platform::LayoutAttribute::Trailing).offset(10);
        make.trailing().equalTo(content).offset(-100);
        make.height().equalTo(21);
        make.centerY().equalTo(cellImage_).offset(-15);
    });
    subInfo_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.leading().trailing().height().equalTo(roomName_);
        make.top().equalTo(roomName_, platform::LayoutAttribute::Bottom).offset(10);
    });
    // The clock fills the strip the name leaves free: the name ends 100 before the edge and the
    // clock 12 before it, so it is 88 wide. A change to either offset changes that width.
    clock_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().equalTo(content).offset(14);
        make.trailing().equalTo(content).offset(-12);
        make.height().equalTo(15);
        make.leading().equalTo(roomName_, platform::LayoutAttribute::Trailing);
    });
    AddLine::addBottomLineWithColor(*this, Extend::colorWithHexString("dcdcdc"), 0.5);
}

// The whole text must be a number that fits 64 bits. Absent or empty text, "1500x" and an
// overflowing number all count as 0 and show the start of 1970 in the device's zone. For example,
// "90061000" is 90061 seconds, one day, one hour and one minute after that start, so "01-02 01:01"
// in UTC.
std::string RoomCell::clockText(const std::optional<std::string>& createTimeMs) {
    const std::string text = createTimeMs.value_or("");
    int64_t ms = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
    // from_chars accepts a leading number and stops at the rest, so the end check is what rejects
    // "1500x"; without it 1500 would be used.
    if (ec != std::errc() || end != text.data() + text.size()) ms = 0;
    return OVCommonTools::formatdate(OVCommonTools::Date(std::chrono::seconds(ms / 1000)), "MM-dd HH:mm");
}

// Writes every view the cell has, with empty text for missing fields, so a reused row keeps
// nothing of its previous room.
void RoomCell::setModel(const OVRoomModel& model) {
    roomName_->setText(model.room_name.value_or(""));
    subInfo_->setText(fmt::format("主讲: {}", model.user_nickname.value_or("")));
    platform::WebCache::setImageWithURL(*cellImage_, model.room_img_url.value_or(""),
                                        platform::Image::named(kRoomPhoto));
    clock_->setText(clockText(model.room_create_time));
}
