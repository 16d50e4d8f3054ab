// A self-contained nickname row: the title label ("昵称"), a text field whose display length
// (CountString::convertToInt) stays below 16, and a clear button "btn_delete". An edit that
// reaches 16 is undone to the last accepted text (`nameText`, empty until an edit is accepted);
// the return key accepts the field's text. The clear button empties the field only.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

class NickNameView : public platform::View, public platform::TextFieldDelegate {
public:
    static constexpr int32_t kMaxDisplayLength = 16;

    static std::shared_ptr<NickNameView> create(platform::Rect frame);
    // The row with `name` in its field; `nameText` stays empty.
    static std::shared_ptr<NickNameView> create(platform::Rect frame, const std::string& name);
    explicit NickNameView(platform::Rect frame = {}) : platform::View(frame) {}
    std::string className() const override { return "NickNameView"; }

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    const std::string& nameText() const { return nameText_; }

    const std::shared_ptr<platform::Label>& nickTitleLabel();
    const std::shared_ptr<platform::Button>& deleteButton();
    const std::shared_ptr<platform::TextField>& textField();

    void deleteInputMessage();
    void textFieldNameChange();
    bool textFieldShouldChangeCharacters(platform::TextField& field, platform::TextRange range,
                                         const std::string& replacement) override;
    bool textFieldShouldReturn(platform::TextField& field) override;

private:
    void build();

    std::string title_, nameText_;
    std::shared_ptr<platform::Label> nickTitleLabel_;
    std::shared_ptr<platform::Button> deleteButton_;
    std::shared_ptr<platform::TextField> textField_;
};
