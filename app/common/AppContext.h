// What a screen asks of the application's own delegate (the app's top implements it): its window
// and the pending call-app URL ("orvicallapp://?…") the home tab takes. Screens reach it through
// the platform's application, so they need not include what stands on them.
#pragma once

#include "platform/ui/Window.h"

#include <memory>
#include <optional>
#include <string>

namespace orvi::common {

class AppContext {
public:
    virtual ~AppContext() = default;

    virtual const std::shared_ptr<platform::Window>& window() const = 0;
    virtual const std::optional<std::string>& callAppUrl() const = 0;
    virtual void setCallAppUrl(std::optional<std::string> url) = 0;

    // The application's delegate when it is the app's own, else nullptr.
    static std::shared_ptr<AppContext> shared();
};

}  // namespace orvi::common
