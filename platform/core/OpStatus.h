// OpStatus: whether an operation went well, and the text of what went wrong when it did not.
//
//   platform::OpStatus s = platform::takeFreshFrame(web, 2);
//   if (!s.ok()) logWarn(kTag, "no fresh frame: {}", s.text());
//
// It has no conversion to bool on purpose: code that once tested "an error text, or nothing when
// it went well" does not compile against it until it asks `.ok()`, so no call site flips its
// meaning. (Not named `Status`: the SDK's records have a `Status` of their own, and files that use
// both namespaces would find two.)
#pragma once

#include <string>
#include <type_traits>
#include <utility>

namespace platform {

class [[nodiscard]] OpStatus {
public:
    static OpStatus success() { return OpStatus(); }
    // A failure always has a text; an empty one reads "failed".
    static OpStatus failure(std::string text) {
        return OpStatus(text.empty() ? std::string("failed") : std::move(text));
    }

    bool ok() const { return ok_; }
    // What went wrong; empty when it went well.
    const std::string& text() const { return text_; }

    friend bool operator==(const OpStatus&, const OpStatus&) = default;

private:
    OpStatus() = default;
    explicit OpStatus(std::string text) : ok_(false), text_(std::move(text)) {}

    bool ok_ = true;
    std::string text_;
};

static_assert(!std::is_constructible_v<bool, OpStatus>, "an OpStatus is asked .ok(), never tested as a bool");

}  // namespace platform
