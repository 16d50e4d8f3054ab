/*
 * Runs a nickname input row whose text is limited by display length. The limit is checked twice:
 * the delegate method looks at the field before an edit, and the change handler looks at the
 * result afterwards. The handler either stores the result in nameText_ or puts the stored text
 * back, so nameText_ is the state that both undo and the row's caller rely on. The row must be
 * made through create, which adds and lays out the subviews.
 */
#include "app/profile/NickNameView.h"

#include "foundation/tools/NSString+CountString.h"
#include "platform/core/Log.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Image.h"

std::shared_ptr<NickNameView> NickNameView::create(platform::Rect frame) {
    auto row = std::make_shared<NickNameView>(frame);
    // Has to run after make_shared: the button and the field take weak_from_this() for their
    // handlers, and that is still empty inside a constructor, so handlers made there could not
    // reach the row.
    row->build();
    return row;
}

std::shared_ptr<NickNameView> NickNameView::create(platform::Rect frame, const std::string& name) {
    auto row = create(frame);
    row->textField()->setText(name);
    return row;
}

void NickNameView::build() {
    addSubview(nickTitleLabel());
    addSubview(textField());
    addSubview(deleteButton());
    nickTitleLabel()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.leading().equalTo(*this).offset(12);
        make.centerY().equalTo(*this);
        make.width().equalTo(44);
    });
    deleteButton()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.trailing().equalTo(*this);
        make.centerY().equalTo(*this);
        make.width().equalTo(44);
    });
    // The field takes what the two fixed columns leave: in a 375-wide row it runs from 56 (12 +
    // 44) to 331 (375 - 44), 275 in all.
    textField()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.leading().equalTo(*nickTitleLabel(), platform::LayoutAttribute::Trailing);
        make.trailing().equalTo(*deleteButton(), platform::LayoutAttribute::Leading);
        make.centerY().equalTo(*nickTitleLabel());
    });
}

void NickNameView::setTitle(const std::string& title) {
    title_ = title;
    nickTitleLabel()->setText(title);
}

const std::shared_ptr<platform::Label>& NickNameView::nickTitleLabel() {
    if (!nickTitleLabel_) {
        nickTitleLabel_ = platform::Label::create();
        nickTitleLabel_->setFont(platform::Font::systemFont(15));
        nickTitleLabel_->setText("昵称");
    }
    return nickTitleLabel_;
}

const std::shared_ptr<platform::Button>& NickNameView::deleteButton() {
    if (!deleteButton_) {
        deleteButton_ = platform::Button::create();
        deleteButton_->setImage(platform::Image::named("btn_delete"));
        deleteButton_->setIdentifier("deleteButton");
        // The row owns the button and the button owns its handler, so a strong capture would keep
        // the row alive for good. The text field's handler follows the same pattern.
        std::weak_ptr<platform::View> weak = weak_from_this();
        deleteButton_->addAction(
            [weak](platform::Control&) {
                if (auto self = std::static_pointer_cast<NickNameView>(weak.lock()))
                    self->deleteInputMessage();
            },
            platform::ControlEventTouchUpInside);
    }
    return deleteButton_;
}

const std::shared_ptr<platform::TextField>& NickNameView::textField() {
    if (!textField_) {
        textField_ = platform::TextField::create();
        textField_->setIdentifier("nickNameField");
        textField_->setFont(platform::Font::systemFont(15));
        textField_->setReturnKeyType(platform::ReturnKeyType::Done);
        textField_->setDelegate(this);
        std::weak_ptr<platform::View> weak = weak_from_this();
        textField_->addAction(
            [weak](platform::Control&) {
                if (auto self = std::static_pointer_cast<NickNameView>(weak.lock()))
                    self->textFieldNameChange();
            },
            platform::ControlEventEditingChanged);
    }
    return textField_;
}

void NickNameView::deleteInputMessage() {
    platform::logDebug("profile", "删除输入信息");
    textField()->setText("");
}

void NickNameView::textFieldNameChange() {
    const std::string text = textField()->text();
    // A length of 15 is stored as the new accepted text. At 16 the field goes back to the last
    // stored text, which is empty if no edit has been accepted yet.
    if (CountString::convertToInt(text) < kMaxDisplayLength) {
        nameText_ = text;
    } else {
        textField()->setText(nameText_);
    }
}

// Judges only the text before the edit and ignores the range and the replacement. A field at 15
// therefore lets a long paste through, and textFieldNameChange then measures the result and undoes
// it.
bool NickNameView::textFieldShouldChangeCharacters(platform::TextField& field, platform::TextRange,
                                                   const std::string&) {
    return CountString::convertToInt(field.text()) < kMaxDisplayLength;
}

bool NickNameView::textFieldShouldReturn(platform::TextField& field) {
    // Stores the text without measuring it, so a name preset through create reaches nameText_ here
    // even if it was never edited.
    nameText_ = field.text();
    return true;
}
