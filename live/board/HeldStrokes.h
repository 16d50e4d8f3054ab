// The strokes handed to a board page before it has loaded. A page still loading has no functions
// yet, and strokes are kept nowhere else, so they are held and handed over (`orviAction`) in the
// order they came once the page has loaded; a page that failed to load gets them too (they are
// then refused and logged like any script a page cannot run). At most kLimit are held, the oldest
// dropped first with a log line. Main thread only.
//
//   strokes.loading(loading, web);  // from the web view's "loading" observation
//   strokes.draw(web, data);        // a stroke for the page
#pragma once

#include "platform/web/WebView.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace orvi::board {

class HeldStrokes {
public:
    static constexpr size_t kLimit = 256;

    // The page's "loading" changed: a load that ends hands the held strokes over.
    void loading(bool loading, const std::shared_ptr<platform::WebView>& web);
    // Hands the stroke to the page once it has loaded, or holds it until then.
    void draw(const std::shared_ptr<platform::WebView>& web, const std::string& data);
    size_t count() const { return held_.size(); }

private:
    bool loaded_ = false;
    std::vector<std::string> held_;
};

}  // namespace orvi::board
