/*
 * Keeps the block on the recogniser as an associated value and looks it up at each gesture, so a
 * block stored later takes effect without another target.
 */
#include "platform/core/Associated.h"
#include "ui/extensions/UIGestureRecognizer+Block.h"

namespace Block {

namespace {
constexpr const char* kActionBlockKey = "UIGestureRecognizer+Block.action";
}

void initWithActionBlock(platform::GestureRecognizer& recognizer, ActionBlock block) {
    addActionBlock(recognizer, std::move(block));
    // The recogniser arrives as the argument, so the handler captures nothing and creates no
    // ownership cycle.
    recognizer.addTarget([](platform::GestureRecognizer& self) { invoke(self, self); });
}

void addActionBlock(platform::GestureRecognizer& recognizer, ActionBlock block) {
    if (block) platform::setAssociatedValue(recognizer, kActionBlockKey, std::move(block));
}

void invoke(platform::GestureRecognizer& recognizer, platform::GestureRecognizer& sender) {
    auto* block = platform::associatedValue<ActionBlock>(recognizer, kActionBlockKey);
    if (!block) return;
    ActionBlock run = *block;  // a copy: the block may replace itself while it runs
    run(sender);
}

}  // namespace Block
