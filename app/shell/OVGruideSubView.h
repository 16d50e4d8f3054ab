// One page of the guide: a square picture as wide as the page at its top, and one centred line of
// text (18 points, 333333) 44 points below the picture, inset 8 points at each side, 24 high.
#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

class OVGruideSubView : public platform::View {
public:
    static std::shared_ptr<OVGruideSubView> create(platform::Rect frame = {}) {
        auto v = std::make_shared<OVGruideSubView>(frame);
        v->creatLayout();
        return v;
    }
    explicit OVGruideSubView(platform::Rect frame = {});
    std::string className() const override { return "OVGruideSubView"; }

    // Made on first access.
    const std::shared_ptr<platform::ImageView>& titleImage();
    const std::shared_ptr<platform::Label>& content();

    void creatLayout();
    void setImage(std::shared_ptr<platform::Image> image, const std::string& text);

private:
    std::shared_ptr<platform::ImageView> titleImage_;
    std::shared_ptr<platform::Label> content_;
};
