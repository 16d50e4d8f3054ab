/*
 * Maintains the layer tree in both directions: a parent shares ownership of its sublayers, and
 * each sublayer points back with a raw pointer that is cleared on removal or when the parent dies.
 */
#include "platform/ui/Layer.h"

#include <algorithm>

namespace platform {

Layer::~Layer() {
    for (auto& l : sublayers_) l->superlayer_ = nullptr;
}

void Layer::addSublayer(std::shared_ptr<Layer> layer) {
    insertSublayer(std::move(layer), sublayers_.size());
}

void Layer::insertSublayer(std::shared_ptr<Layer> layer, size_t index) {
    if (!layer || layer.get() == this) return;
    layer->removeFromSuperlayer();
    // Clamped after the removal, which shortens this list when the layer was already in it.
    index = std::min(index, sublayers_.size());
    layer->superlayer_ = this;
    sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), std::move(layer));
}

void Layer::removeFromSuperlayer() {
    Layer* parent = superlayer_;
    if (!parent) return;
    superlayer_ = nullptr;
    auto& subs = parent->sublayers_;
    auto it = std::find_if(subs.begin(), subs.end(), [this](auto& l) { return l.get() == this; });
    if (it != subs.end()) subs.erase(it);  // may destroy *this; nothing touches it afterwards
}

}  // namespace platform
