// The walk's steps inside a page on chromium: a tap that lands where a user's finger would, typing
// into the page's field, and a message the page posts itself. Each waits for the page's load as a
// user waits for a page, bounded by the navigation time-out; each answers ok, or why it could not
// be done.
#pragma once

#include "platform/core/OpStatus.h"
#include "platform/json/Json.h"
#include "platform/web/WebView.h"
#include "tools/orvi-app/WalkClock.h"

#include <optional>
#include <string>

namespace orvi::app::walk {

// `tap TEXT` inside the front-most page: the innermost element showing TEXT, tapped at its centre
// once the page has loaded (its style sheets may still move what it shows) and the element is
// enabled and on top, looked at again every 0.1 s within the step's limit (counted from the
// load's end); the tap passes only when that element received the click. A passing message over
// it is waited for, `messageBound` seconds at most.
platform::OpStatus tapInPage(platform::WebView& web, const std::string& text, double limit,
                             double messageBound, WalkClock& clock);

// `type #id TEXT` into the front-most page's element of that id, once the page has loaded (as a user
// waits for a page before typing in it; a page still loading may yet replace its document).
platform::OpStatus typeInPage(platform::WebView& web, const std::string& target, const std::string& text,
                              WalkClock& clock);

// A page's message posted through the page itself (its script calls the handler's postMessage),
// as the real engine runs it; the step waits until the page has posted it.
platform::OpStatus postThroughPage(platform::WebView& web, const std::string& name,
                                   const platform::Json& body, WalkClock& clock);

}  // namespace orvi::app::walk
