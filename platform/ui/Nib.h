// Nibs: view descriptions kept as JSON files "<name>.nib" in a bundle, turned into views.
//
//   {"objects": [
//     {"class": "View", "frame": [0, 0, 320, 44], "backgroundColor": "FFFFFF", "tag": 3,
//      "identifier": "row", "hidden": false, "alpha": 1, "outlet": "row",
//      "subviews": [{"class": "Label", "frame": [10, 0, 200, 44], "text": "标题"}]}
//   ]}
//
// Classes: "View", "Label", "Button" ("title"), "ImageView" ("image": a name in the bundle), and
// any class a program registers. After every object of the file is made, each view that is a
// NibAwaking (subviews first, top-level objects in file order) is sent awakeFromNib. An object with an
// "outlet" is handed to the owner as an associated value (a weak_ptr<View>) under that name. A file that is
// missing, is not JSON or describes a view wrongly (unknown class, bad frame …) gives nothing.
#pragma once

#include "platform/core/Associated.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Views that want to finish their set-up once the whole nib is made.
class NibAwaking {
public:
    virtual ~NibAwaking() = default;
    virtual void awakeFromNib() = 0;
};

namespace Nib {

using Factory = std::function<std::shared_ptr<View>()>;
void registerClass(const std::string& className, Factory factory);

// The top-level objects of "<name>.nib" in the bundle, in file order; empty on any fault (logged).
std::vector<std::shared_ptr<View>> loadNamed(std::string_view name, const Bundle& bundle,
                                             AssociatedValues* owner = nullptr);
// The same from JSON text.
std::vector<std::shared_ptr<View>> loadJson(std::string_view text, const Bundle& bundle,
                                            AssociatedValues* owner = nullptr);

// The view a nib marked with `identifier` below `root` (depth first), as a T, or nothing.
std::shared_ptr<View> findIdentified(View& root, std::string_view identifier);
template <class T>
std::shared_ptr<T> outlet(View& root, std::string_view identifier) {
    return std::dynamic_pointer_cast<T>(findIdentified(root, identifier));
}

// "<name>.nib" whose class is T registered under the same name: its first top-level T, or nothing.
template <class T>
std::shared_ptr<T> loadOwnClass(const std::string& name, const Bundle& bundle) {
    registerClass(name, [] { return std::make_shared<T>(); });
    for (const auto& object : loadNamed(name, bundle))
        if (auto t = std::dynamic_pointer_cast<T>(object)) return t;
    return nullptr;
}

}  // namespace Nib

}  // namespace platform
