// The drawing properties behind every view (corner radius, border, shadow, masking) and free
// sublayers. Each view owns one layer (view->layer()); a layer of its own may also stand alone as a
// sublayer of another layer. Sublayers draw above the owning view's background and below its
// subviews, in order.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class View;
class Canvas;
// Animations attached to a layer belong to the animation module, which keeps them in the slot
// below; this module never looks inside.
struct LayerAnimations;

class Layer : public std::enable_shared_from_this<Layer> {
public:
    static std::shared_ptr<Layer> create() { return std::make_shared<Layer>(); }
    virtual ~Layer();

    // The layer's frame in its superlayer. For a view's own layer the geometry is the view's, and
    // this frame is unused; its background colour, opacity and hidden flag are the view's.
    Rect frame;
    std::optional<Color> backgroundColor;
    double cornerRadius = 0;
    double borderWidth = 0;
    Color borderColor = Color::black();
    bool masksToBounds = false;
    double opacity = 1.0;
    bool hidden = false;
    std::optional<Color> shadowColor;  // none: black
    double shadowOpacity = 0;
    Size shadowOffset{0, -3};
    double shadowRadius = 3;
    std::shared_ptr<Image> contents;  // drawn filling the layer's bounds
    Point anchorPoint{0.5, 0.5};
    double zPosition = 0;
    std::string name;

    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
    void addSublayer(std::shared_ptr<Layer> layer);
    void insertSublayer(std::shared_ptr<Layer> layer, size_t index);
    void removeFromSuperlayer();
    Layer* superlayer() const { return superlayer_; }
    // The view whose own layer this is (nothing for a free layer).
    View* owningView() const { return view_; }

    std::shared_ptr<LayerAnimations>& animationSlot() { return animations_; }

    // What a kind of layer draws of its own (a shape …), in its own coordinates, above its
    // contents and below its sublayers.
    virtual void drawContent(Canvas& canvas) const { (void)canvas; }

private:
    friend class View;
    Layer* superlayer_ = nullptr;
    View* view_ = nullptr;
    std::vector<std::shared_ptr<Layer>> sublayers_;
    std::shared_ptr<LayerAnimations> animations_;
};

}  // namespace platform
