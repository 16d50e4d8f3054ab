/*
 * Reaches the delegate through the running application and casts it to AppContext at run time.
 */
#include "app/common/AppContext.h"

#include "platform/ui/Application.h"

namespace orvi::common {

std::shared_ptr<AppContext> AppContext::shared() {
    return std::dynamic_pointer_cast<AppContext>(platform::Application::shared().delegate());
}

}  // namespace orvi::common
