// The grid of the six coin packs of the top-up: two rows of three selectable tiles, 12 points
// around and between the tiles of a row, rows 100 high and 22 apart. A tap selects the tile alone
// and tells the action block its index (the tile's tag).
#pragma once

#include "platform/ui/View.h"
#include "ui/popups/OVButton.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class UISixBtnView : public platform::View {
public:
    using ActionBlock = std::function<void(UISixBtnView& view, int64_t index)>;

    struct Pack {
        const char* coins;  // "12.6": the amount ordered, also the title's coin part
        const char* yuan;   // "18": the price, shown in the title only
    };
    static constexpr std::array<Pack, 6> kPacks{{{"12.6", "18"},
                                                 {"68.6", "98"},
                                                 {"208.6", "298"},
                                                 {"488.6", "698"},
                                                 {"1048.6", "1498"},
                                                 {"1818.6", "2598"}}};
    static constexpr double kGap = 12;
    static constexpr double kRowHeight = 100;
    static constexpr double kSecondRowTop = 122;
    static constexpr double kTitleFontSize = 16;

    static std::shared_ptr<UISixBtnView> create();
    explicit UISixBtnView(platform::Rect frame = {});
    std::string className() const override { return "UISixBtnView"; }

    void setActionBlock(ActionBlock block) { actionBlock_ = std::move(block); }
    const std::vector<std::shared_ptr<OVRoundCornerButton>>& btnArr() const { return btnArr_; }

    // The two-line title of pack `index`: "12.6欧维豆\n(¥ 18)".
    static std::string packTitle(size_t index);
    void selectIndex(int64_t index);
    void btnAction(platform::Button& button);
    void layoutSubviews() override;

private:
    void creatContent();

    ActionBlock actionBlock_;
    std::vector<std::shared_ptr<OVRoundCornerButton>> btnArr_;
};
