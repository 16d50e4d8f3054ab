// A material-design spinner: an arc that turns, growing and shrinking, one cycle per `duration`
// seconds, stroked with `lineWidth` in the tint colour. While stopped it draws nothing and, with
// hidesWhenStopped (the default), is hidden, so a fresh spinner stays hidden until it starts.
//
//   auto spinner = platform::MaterialDesignSpinner::create({0, 0, 45, 45});
//   spinner->setLineWidth(1);
//   spinner->setDuration(1);
//   spinner->setTintColor(platform::Color::white().withAlpha(0.9));
//   spinner->startAnimating();
#pragma once

#include "platform/ui/View.h"

#include <memory>

namespace platform {

class MaterialDesignSpinner : public View {
public:
    static std::shared_ptr<MaterialDesignSpinner> create(Rect frame = {}) {
        return std::make_shared<MaterialDesignSpinner>(frame);
    }
    explicit MaterialDesignSpinner(Rect frame = {});
    std::string className() const override { return "MaterialDesignSpinner"; }

    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double w);
    // Seconds per cycle (1.5 by default).
    double duration() const { return duration_; }
    void setDuration(double seconds);
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool on);

    void startAnimating();
    void stopAnimating();
    void setAnimating(bool on) { on ? startAnimating() : stopAnimating(); }
    bool isAnimating() const { return animating_; }

    // The arc at the Clock's current time: where it starts (radians clockwise from the top) and
    // how long it is (radians, between 0.1π and 1.5π).
    struct Arc {
        double start = 0;
        double length = 0;
    };
    Arc currentArc() const;

    void drawContent(Canvas& canvas) const override;

private:
    double lineWidth_ = 1.5;
    double duration_ = 1.5;
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
    double startedAt_ = 0;
};

}  // namespace platform
