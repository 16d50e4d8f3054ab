// A receipt for a request whose outcome changes nothing of what follows: `done` runs once on the
// main queue, after a success and after an error alike. T is what the request answers.
//
//   facade->stopPlay(status, orvi::either<std::shared_ptr<platform::View>>([step] { step->release(); }));
#pragma once

#include "sdk/ReceiptDelegate.h"

#include <functional>
#include <memory>
#include <string>
#include <type_traits>

namespace orvi {

template <class T = void>
std::shared_ptr<Receipt<T>> either(std::function<void()> done) {
    auto failed = [done](const std::string&) { done(); };
    if constexpr (std::is_void_v<T>) {
        return Receipt<T>::init(done, failed);
    } else {
        return Receipt<T>::init([done](const T&) { done(); }, failed);
    }
}

}  // namespace orvi
