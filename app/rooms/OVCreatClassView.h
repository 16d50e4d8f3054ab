// The rows of the class forms: a captioned entry row (OVCreatClassView, its field an
// OVCreatTextFieldView), the start-time row (OVCreatClassTimeVIew), the class-length row
// (OVCreatClassTimeLongView) and the caption row under each on/off switch
// (OVTextFieldCreatClassImage). A row fixes its own look and arrangement; the form gives it its
// caption and prompt, attaches what picks a value and reads the value back.
//
//   auto openTime = OVCreatClassTimeVIew::create();
//   openTime->leftL()->setText(localizedString("开课时间"));
//   openTime->setBtnBlock([weak] { … open the date picker … });
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "ui/controls/OVTextFieldImage.h"

#include <functional>
#include <memory>
#include <string>

// A text field whose text, placeholder and editing rectangles start 15 in from its left edge; a
// right view sits in a square of the field's height at its right end.
class OVCreatTextFieldView : public platform::TextField {
public:
    static constexpr double kTextInset = 15;
    static std::shared_ptr<OVCreatTextFieldView> create() { return std::make_shared<OVCreatTextFieldView>(); }
    using platform::TextField::TextField;
    std::string className() const override { return "OVCreatTextFieldView"; }

    platform::Rect textRectForBounds(const platform::Rect& bounds) const override;
    platform::Rect placeholderRectForBounds(const platform::Rect& bounds) const override {
        return textRectForBounds(bounds);
    }
    platform::Rect editingRectForBounds(const platform::Rect& bounds) const override {
        return textRectForBounds(bounds);
    }
    platform::Rect rightViewRectForBounds(const platform::Rect& bounds) const override;
};

// White row: the caption (100 wide, 10 in) and the typed value to its right (10 clear of the end).
class OVCreatClassView : public platform::View {
public:
    static std::shared_ptr<OVCreatClassView> create();
    OVCreatClassView();
    std::string className() const override { return "OVCreatClassView"; }

    const std::shared_ptr<platform::Label>& leftL() const { return leftL_; }
    const std::shared_ptr<OVCreatTextFieldView>& rightField() const { return rightField_; }

private:
    void build();
    std::shared_ptr<platform::Label> leftL_;
    std::shared_ptr<OVCreatTextFieldView> rightField_;
};

// White row: the caption, a disabled value field 30 clear of the right end, and over both a
// screen-wide button 40 high (image "进入" near its right end) that is the row's tap target.
class OVCreatClassTimeLongView : public platform::View {
public:
    static std::shared_ptr<OVCreatClassTimeLongView> create();
    OVCreatClassTimeLongView() = default;
    std::string className() const override { return "OVCreatClassTimeLongView"; }

    const std::shared_ptr<platform::Label>& leftL() const { return leftL_; }
    const std::shared_ptr<platform::TextField>& rightField() const { return rightField_; }
    const std::shared_ptr<platform::Button>& btn() const { return btn_; }

protected:
    // Makes the parts; `imageRightInset` places the arrow image (−10 here, −20 on the start row).
    void build(double imageRightInset);

private:
    std::shared_ptr<platform::Label> leftL_;
    std::shared_ptr<platform::TextField> rightField_;
    std::shared_ptr<platform::Button> btn_;
};

// The class-length row with a tap action of its own: the button runs btnBlock when one is set.
class OVCreatClassTimeVIew : public OVCreatClassTimeLongView {
public:
    static std::shared_ptr<OVCreatClassTimeVIew> create();
    std::string className() const override { return "OVCreatClassTimeVIew"; }

    const std::function<void()>& btnBlock() const { return btnBlock_; }
    void setBtnBlock(std::function<void()> block) { btnBlock_ = std::move(block); }
    void didBtnAction();

private:
    std::function<void()> btnBlock_;
};

// The caption row of a switch: an OVTextFieldImage whose text starts 10 in.
class OVTextFieldCreatClassImage : public OVTextFieldImage {
public:
    static std::shared_ptr<OVTextFieldCreatClassImage> create();
    using OVTextFieldImage::OVTextFieldImage;
    std::string className() const override { return "OVTextFieldCreatClassImage"; }

    // Style 0 (the forms' only style): corner radius 3, white, no line, a blank 16 × 44 left view.
    void setFieldImageStyle(int64_t style);
    platform::Rect leftViewRectForBounds(const platform::Rect& bounds) const override;
};
