/*
 * Turns a JSON description into live views. Loading by name reads the bundle's file and passes its
 * text to the JSON loader, which builds the objects recursively through factories looked up by
 * class name in a mutex-guarded registry shared by the whole process. A load is all or nothing:
 * outlets reach the owner only after the last object is built, and awakeFromNib comes after that,
 * so an awakening view can already rely on the owner's outlets.
 */
#include "platform/ui/Nib.h"

#include "platform/core/Log.h"
#include "platform/json/Json.h"
#include "platform/storage/FileManager.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <map>
#include <mutex>
#include <optional>

namespace platform::Nib {

namespace {

constexpr std::string_view kNibTag = "Nib";

// The mutex and the registry are function-local statics, made on first use, so another file's
// static initializer can register a class whatever the order of initialization.
std::mutex& registryMutex() {
    static std::mutex mu;
    return mu;
}

std::map<std::string, Factory, std::less<>>& nibRegistry() {
    static std::map<std::string, Factory, std::less<>> classes = {
        {"View", [] { return View::create(); }},
        {"Label", [] { return std::static_pointer_cast<View>(Label::create()); }},
        {"Button", [] { return std::static_pointer_cast<View>(Button::create()); }},
        {"ImageView", [] { return std::static_pointer_cast<View>(ImageView::create()); }},
    };
    return classes;
}

struct Loader {
    const Bundle& bundle;
    AssociatedValues* owner;
    std::vector<std::shared_ptr<View>> made;  // every view, in creation order

    std::optional<Rect> frameOf(const Json& j) {
        if (!j.is_array() || j.size() != 4) return std::nullopt;
        for (const auto& v : j) {
            if (!v.is_number()) return std::nullopt;
        }
        Rect r{{j[0].get<double>(), j[1].get<double>()}, {j[2].get<double>(), j[3].get<double>()}};
        // Written as !(width >= 0) so that NaN is refused along with negative sizes; width < 0
        // would let NaN through. Zero is accepted.
        if (!r.origin.isFinite() || !(r.size.width >= 0) || !(r.size.height >= 0)) return std::nullopt;
        return r;
    }

    // Makes one object and, recursively, its subviews. A null result passes up through the callers
    // and ends the whole load. Top-level objects have depth 0, so 65 levels are accepted and an
    // object at depth 65 is refused, which bounds the recursion.
    std::shared_ptr<View> build(const Json& d, int depth) {
        if (!d.is_object() || depth > 64) return nullptr;
        const std::string cls =
            d.contains("class") && d["class"].is_string() ? d["class"].get<std::string>() : "";
        // The factory is copied out and called after the lock is released. The mutex is not
        // recursive, so a factory that itself registers a class or loads a nib would deadlock
        // under the lock.
        Factory factory;
        {
            std::lock_guard lock(registryMutex());
            auto it = nibRegistry().find(cls);
            if (it == nibRegistry().end()) {
                logWarn(kNibTag, "unknown class \"{}\"", cls);
                return nullptr;
            }
            factory = it->second;
        }
        auto view = factory();
        if (!view) return nullptr;
        // A malformed frame or background colour fails the load, while a tag, identifier, hidden
        // or alpha of the wrong type is skipped and leaves the view as its factory made it.
        if (d.contains("frame")) {
            auto frame = frameOf(d["frame"]);
            if (!frame) {
                logWarn(kNibTag, "bad frame in a {}", cls);
                return nullptr;
            }
            view->setFrame(*frame);
        }
        if (auto it = d.find("backgroundColor"); it != d.end()) {
            auto color = it->is_string() ? Color::fromHex(it->get<std::string>()) : std::nullopt;
            if (!color) {
                logWarn(kNibTag, "bad colour in a {}", cls);
                return nullptr;
            }
            view->setBackgroundColor(*color);
        }
        if (auto it = d.find("tag"); it != d.end() && it->is_number_integer())
            view->setTag(it->get<int64_t>());
        if (auto it = d.find("identifier"); it != d.end() && it->is_string())
            view->setIdentifier(it->get<std::string>());
        if (auto it = d.find("hidden"); it != d.end() && it->is_boolean()) view->setHidden(it->get<bool>());
        if (auto it = d.find("alpha"); it != d.end() && it->is_number()) view->setAlpha(it->get<double>());
        if (auto it = d.find("text"); it != d.end() && it->is_string()) {
            if (auto label = as<Label>(view)) label->setText(it->get<std::string>());
        }
        if (auto it = d.find("title"); it != d.end() && it->is_string()) {
            if (auto button = as<Button>(view)) button->setTitle(it->get<std::string>());
        }
        if (auto it = d.find("image"); it != d.end() && it->is_string()) {
            if (auto imageView = as<ImageView>(view))
                imageView->setImage(Image::named(it->get<std::string>(), bundle));
        }
        if (auto it = d.find("subviews"); it != d.end()) {
            if (!it->is_array()) return nullptr;
            for (const auto& sub : *it) {
                auto child = build(sub, depth + 1);
                if (!child) return nullptr;
                view->addSubview(child);
            }
        }
        // The outlet is a weak_ptr, so it does not keep the view alive; loadJson reads it back as
        // this same type.
        if (auto it = d.find("outlet"); it != d.end() && it->is_string() && owner) {
            owner->setAssociatedValue(it->get<std::string>(), std::weak_ptr<View>(view));
        }
        // Pushed after the subviews are done, so children stand before their parent here and are
        // awakened first.
        made.push_back(view);
        return view;
    }
};

}  // namespace

// Searches a subview and everything below it before the next sibling, so among duplicate
// identifiers the first in that order wins. The root itself is not compared.
std::shared_ptr<View> findIdentified(View& root, std::string_view identifier) {
    for (const auto& sub : root.subviews()) {
        if (sub->identifier() == identifier) return sub;
        if (auto found = findIdentified(*sub, identifier)) return found;
    }
    return nullptr;
}

void registerClass(const std::string& className, Factory factory) {
    std::lock_guard lock(registryMutex());
    // Assignment replaces an existing entry, the built-in names included.
    nibRegistry()[className] = std::move(factory);
}

std::vector<std::shared_ptr<View>> loadJson(std::string_view text, const Bundle& bundle,
                                            AssociatedValues* owner) {
    JsonParseOptions options;
    options.allowFragments = false;
    auto parsed = parseJson(text, options);
    if (!parsed.ok() || !parsed.value().is_object() || !parsed.value().contains("objects") ||
        !parsed.value()["objects"].is_array()) {
        logWarn(kNibTag, "not a nib description");
        return {};
    }
    // Outlets go to a scratch owner first, so a nib that fails half-way hands the owner nothing.
    AssociatedValues scratch;
    Loader loader{bundle, owner ? &scratch : nullptr, {}};
    std::vector<std::shared_ptr<View>> top;
    // One failed object gives up the whole result, before the owner or any awakeFromNib has been
    // touched.
    for (const auto& d : parsed.value()["objects"]) {
        auto view = loader.build(d, 0);
        if (!view) return {};
        top.push_back(view);
    }
    if (owner) {
        // Copy every outlet the loader collected (nested ones too).
        std::function<void(const Json&)> copy = [&](const Json& d) {
            if (auto it = d.find("outlet"); it != d.end() && it->is_string()) {
                if (auto* v = scratch.associatedValue<std::weak_ptr<View>>(it->get<std::string>())) {
                    owner->setAssociatedValue(it->get<std::string>(), *v);
                }
            }
            if (auto it = d.find("subviews"); it != d.end()) {
                for (const auto& s : *it) copy(s);
            }
        };
        for (const auto& d : parsed.value()["objects"]) copy(d);
    }
    for (const auto& view : loader.made) {
        if (auto* awaking = dynamic_cast<NibAwaking*>(view.get())) awaking->awakeFromNib();
    }
    return top;
}

std::vector<std::shared_ptr<View>> loadNamed(std::string_view name, const Bundle& bundle,
                                             AssociatedValues* owner) {
    auto path = bundle.pathForResource(name, "nib");
    if (!path) {
        logWarn(kNibTag, "no nib \"{}\"", name);
        return {};
    }
    auto text = FileManager::readFile(*path, 4u << 20);
    if (!text.ok()) {
        logWarn(kNibTag, "nib \"{}\" cannot be read", name);
        return {};
    }
    return loadJson(text.value(), bundle, owner);
}

}  // namespace platform::Nib
