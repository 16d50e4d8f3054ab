// A receipt for a request whose outcome changes nothing of what follows: `done` runs once on the
// main queue, after a success and after an error alike.
#pragma once

#include "sdk/ReceiptDelegate.h"

#include <functional>
#include <memory>

namespace orvi {

inline std::shared_ptr<ReceiptDelegate> either(std::function<void()> done) {
    return ReceiptDelegate::init([done](const std::any&) { done(); }, [done](const std::string&) { done(); });
}

}  // namespace orvi
