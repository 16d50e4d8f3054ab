// The bar that covers a navigation bar while a list is in edit mode: "取消" at the left (10
// points in), a "全选" / "取消全选" toggle in the middle and a delete button at the right (8
// points in), on 3691e3. It only reports taps; the list decides what they do. A block not given
// is skipped; the toggle flips anyway.
#pragma once

#include "platform/ui/View.h"
#include "ui/popups/OVButton.h"

#include <functional>
#include <memory>

class OVNavToolBarView : public platform::View {
public:
    using Block = std::function<void()>;
    using ToggleBlock = std::function<void(OVButton& toggle)>;

    static std::shared_ptr<OVNavToolBarView> create(platform::Rect frame, Block cancelBlock,
                                                    ToggleBlock allBlock, ToggleBlock cancelAllBlock,
                                                    Block deleteBlock) {
        return std::make_shared<OVNavToolBarView>(frame, std::move(cancelBlock), std::move(allBlock),
                                                  std::move(cancelAllBlock), std::move(deleteBlock));
    }
    OVNavToolBarView(platform::Rect frame, Block cancelBlock, ToggleBlock allBlock,
                     ToggleBlock cancelAllBlock, Block deleteBlock);
    std::string className() const override { return "OVNavToolBarView"; }

    std::shared_ptr<OVButton> cancel() const { return cancel_.lock(); }
    std::shared_ptr<OVButton> allBtn() const { return allBtn_.lock(); }
    std::shared_ptr<OVButton> deleteBtn() const { return deleteBtn_.lock(); }
    void setCancelBlock(Block b) { cancelBlock_ = std::move(b); }
    void setAllBlock(ToggleBlock b) { allBlock_ = std::move(b); }
    void setCancelAllBlock(ToggleBlock b) { cancelAllBlock_ = std::move(b); }
    void setDeleteBlock(Block b) { deleteBlock_ = std::move(b); }

    void cancelAction();
    // Flips the toggle, then runs allBlock when it was off and cancelAllBlock when it was on.
    void allBtnAction();
    void deleteAction();

private:
    void creatContent();

    std::weak_ptr<OVButton> cancel_;
    std::weak_ptr<OVButton> allBtn_;
    std::weak_ptr<OVButton> deleteBtn_;
    Block cancelBlock_;
    ToggleBlock allBlock_;
    ToggleBlock cancelAllBlock_;
    Block deleteBlock_;
};
