// A button with its image above its title: the image 2 points below the top edge, centred; the
// title across the full width, 15 points below the image's height.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Nib.h"

#include <memory>
#include <string>

class OVUpButton : public platform::Button, public platform::NibAwaking {
public:
    // A clear button with the title and image of the normal state, a centred 15-point title in
    // 333333 (light grey while pressed) and `action` on touch-up-inside.
    static std::shared_ptr<OVUpButton> create(platform::Rect frame, const std::string& name,
                                              std::shared_ptr<platform::Image> image,
                                              platform::Control::Action action);
    explicit OVUpButton(platform::Rect frame = {}) : platform::Button(frame) {}
    std::string className() const override { return "OVUpButton"; }

    void setupWithName(const std::string& name, std::shared_ptr<platform::Image> image,
                       platform::Control::Action action);
    // The look of a button laid out in a nib: white title, light grey while pressed.
    void awakeFromNib() override;
    void layoutSubviews() override;
};
