// The page badge of a document window: "<current>/<total>" in small grey text on a faint dark
// rounded background.
//
//   auto page = OVPPTPageView::create();
//   page->setPageCurrent("3", "12");     // "3/12"
#pragma once

#include "platform/ui/Label.h"

#include <memory>
#include <string_view>

class OVPPTPageView : public platform::Label {
public:
    static std::shared_ptr<OVPPTPageView> create(platform::Rect frame = {}) {
        return std::make_shared<OVPPTPageView>(frame);
    }
    explicit OVPPTPageView(platform::Rect frame = {});
    std::string className() const override { return "OVPPTPageView"; }

    void setPageCurrent(std::string_view current, std::string_view total);
};
