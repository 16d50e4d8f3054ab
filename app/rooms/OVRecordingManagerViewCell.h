// The row of the recordings list: a white card (10 in from the sides, 5 from top and bottom: 54
// high in a 64-point row) on f8f8f8 with the title (333333, 16, one line, 10 in on both sides, so
// a long title runs under the share button), the start time below it (999999, 12) and, in the full
// variant (isChange off when the row is built), the share button "分享-列表" (44 × 44 at the
// card's right, centred) that runs shareBtnActionBlock. The list fills the texts and the block.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <functional>
#include <memory>

class OVRecordingManagerViewCell : public platform::TableViewCell {
public:
    static constexpr const char* kIdentifier = "OVRecordingManagerViewCell";

    OVRecordingManagerViewCell();
    std::string className() const override { return "OVRecordingManagerViewCell"; }

    std::function<void()> shareBtnActionBlock;
    void shareBtnAction();

    const std::shared_ptr<platform::View>& whiteBag() const { return whiteBag_; }
    const std::shared_ptr<platform::Label>& titleL() const { return titleL_; }
    const std::shared_ptr<platform::Label>& timeL() const { return timeL_; }
    const std::shared_ptr<platform::Button>& shareBtn() const { return shareBtn_; }

private:
    std::shared_ptr<platform::View> whiteBag_;
    std::shared_ptr<platform::Label> titleL_;
    std::shared_ptr<platform::Label> timeL_;
    std::shared_ptr<platform::Button> shareBtn_;
};
