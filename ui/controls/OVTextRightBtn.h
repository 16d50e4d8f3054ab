// One row of the text list: a right-aligned text field with the title "添加助教" at its left and an
// add ("添加") or remove ("减少") button filling a square at its right end.
#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "ui/popups/OVButton.h"

#include <functional>
#include <memory>

class OVTextRightBtn : public platform::TextField {
public:
    // The row and whether its button removes it (true) or adds a row (false).
    using DidBlock = std::function<void(OVTextRightBtn& row, bool isSub)>;

    static std::shared_ptr<OVTextRightBtn> create(platform::Rect frame = {}) {
        return std::make_shared<OVTextRightBtn>(frame);
    }
    explicit OVTextRightBtn(platform::Rect frame = {});
    std::string className() const override { return "OVTextRightBtn"; }

    const std::shared_ptr<platform::Label>& titleLB() const { return titleLB_; }
    const std::shared_ptr<OVButton>& rightBtn() const { return rightBtn_; }
    void setDidBlock(DidBlock block) { didBlock_ = std::move(block); }
    bool isSub() const { return isSub_; }
    // Shows "减少" (true) or "添加" (false) on the button.
    void setIsSub(bool sub);
    void rightBtnAction();

    // The title 10 points in, 80 wide; the button a square at the right end.
    platform::Rect leftViewRectForBounds(const platform::Rect& bounds) const override;
    platform::Rect rightViewRectForBounds(const platform::Rect& bounds) const override;

private:
    std::shared_ptr<platform::Label> titleLB_;
    std::shared_ptr<OVButton> rightBtn_;
    DidBlock didBlock_;
    bool isSub_ = false;
};
