// Gesture recognisers that run a block instead of a target and action. The block is kept on the
// recogniser under a key of this file's own.
//
//   auto tap = Block::gestureRecongnizerWithActionBlock<platform::TapGestureRecognizer>(
//       [](platform::GestureRecognizer& sender) { ... });
#pragma once

#include "platform/ui/GestureRecognizer.h"

#include <functional>
#include <memory>

namespace Block {

using ActionBlock = std::function<void(platform::GestureRecognizer&)>;

// Stores the block (a null block leaves the stored one) and makes the recogniser its own target.
void initWithActionBlock(platform::GestureRecognizer& recognizer, ActionBlock block);
// A non-null block replaces the stored one; null leaves it unchanged.
void addActionBlock(platform::GestureRecognizer& recognizer, ActionBlock block);
// Calls the stored block, when there is one, with the sender.
void invoke(platform::GestureRecognizer& recognizer, platform::GestureRecognizer& sender);

template <class Recognizer>
std::shared_ptr<Recognizer> gestureRecongnizerWithActionBlock(ActionBlock block) {
    auto recognizer = Recognizer::create();
    initWithActionBlock(*recognizer, std::move(block));
    return recognizer;
}

}  // namespace Block
