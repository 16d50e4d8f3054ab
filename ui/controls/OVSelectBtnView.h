// A pill-shaped row of text buttons of which at most one is selected. Every tap reports the
// selection after it: tapping the selected button clears the selection (−1), tapping another
// selects it. A fresh row shows nothing selected though currentIndex() is 0, so a first tap on
// the first button clears rather than selects.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class OVSelectBtnView : public platform::View {
public:
    using ShareViewBlock = std::function<void(int64_t index)>;

    static std::shared_ptr<OVSelectBtnView> create(platform::Rect frame, ShareViewBlock block,
                                                   std::vector<std::string> titles) {
        return std::make_shared<OVSelectBtnView>(frame, std::move(block), std::move(titles));
    }
    OVSelectBtnView(platform::Rect frame, ShareViewBlock block, std::vector<std::string> titles);
    std::string className() const override { return "OVSelectBtnView"; }

    const std::vector<std::shared_ptr<platform::Button>>& btnArr() const { return btnArr_; }
    const std::vector<std::string>& titleArr() const { return titleArr_; }
    const ShareViewBlock& shareViewBlock() const { return shareViewBlock_; }
    void setShareViewBlock(ShareViewBlock block) { shareViewBlock_ = std::move(block); }
    int64_t currentIndex() const { return currentIndex_; }

    // Selects the buttons whose tag is `index` (white face), unselects the others (clear face).
    void setSelectIndex(int64_t index);
    void clearSelect();
    void btnAction(platform::Button& sender);
    void layoutSubviews() override;

private:
    void creatContent();

    std::vector<std::shared_ptr<platform::Button>> btnArr_;
    std::vector<std::string> titleArr_;
    ShareViewBlock shareViewBlock_;
    int64_t currentIndex_ = 0;
};
