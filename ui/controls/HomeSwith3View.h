// A capsule with a thin white border holding one pill button per name: the chosen pill is white
// with cd3131 text, the others clear with white text. A tap chooses and reports the index (also
// when it was already chosen); the program's own changes report nothing. setSelectedIndex only
// stores the index: the pills follow at the next layout pass.
#pragma once

#include "platform/ui/View.h"
#include "ui/popups/OVButton.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class HomeSwith3View : public platform::View {
public:
    using DidSelectBlock = std::function<void(int64_t index)>;

    static std::shared_ptr<HomeSwith3View> create(DidSelectBlock block, std::vector<std::string> names) {
        return std::make_shared<HomeSwith3View>(std::move(block), std::move(names));
    }
    HomeSwith3View(DidSelectBlock block, std::vector<std::string> names);
    std::string className() const override { return "HomeSwith3View"; }

    const std::vector<std::shared_ptr<OVButton>>& btnArr() const { return btnArr_; }
    const std::vector<std::string>& nameArr() const { return nameArr_; }
    int64_t selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(int64_t index) { selectedIndex_ = index; }
    void setDidSelectBlock(DidSelectBlock block) { didSelectBlock_ = std::move(block); }

    // Stores the index and selects exactly the button with that tag.
    void changeIndex(int64_t index);
    void setIndex(int64_t index) { changeIndex(index); }
    void selectAction(OVButton& sender);
    void layoutSubviews() override;

private:
    std::vector<std::shared_ptr<OVButton>> btnArr_;
    std::vector<std::string> nameArr_;
    int64_t selectedIndex_ = 0;
    DidSelectBlock didSelectBlock_;
};
