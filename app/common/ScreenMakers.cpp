#include "app/common/ScreenMakers.h"

#include "platform/core/Log.h"

namespace orvi::common {

namespace {

// A function-local static, so a registration running at start-up finds it built.
ScreenMaker& searchScreenMaker() {
    static ScreenMaker maker;
    return maker;
}

}  // namespace

bool setSearchScreenMaker(ScreenMaker maker) {
    searchScreenMaker() = std::move(maker);
    return true;
}

std::shared_ptr<platform::ViewController> makeSearchScreen() {
    if (!searchScreenMaker()) {
        platform::logWarn("ScreenMakers", "no search screen is linked into the program");
        return nullptr;
    }
    return searchScreenMaker()();
}

}  // namespace orvi::common
