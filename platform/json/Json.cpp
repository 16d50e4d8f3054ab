#include "platform/json/Json.h"

#include "platform/core/Log.h"

#include <algorithm>
#include <functional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

constexpr std::string_view kJsonTag = "json";

// The grammar's own tokens, as the parser quotes them in what it expected or met ("expected '[',
// '{', or a literal"): kept, they are no input.
bool isGrammarToken(std::string_view quoted) {
    for (std::string_view token : {"[", "]", "{", "}", ":", ",", "true", "false", "null"})
        if (quoted == token) return true;
    return false;
}

// Parser messages quote pieces of the input ('…'); those may hold secrets and never reach a log.
// A quoted grammar token stays readable.
std::string withoutQuotedInput(const std::string& message) {
    std::string out;
    std::string piece;
    bool quoted = false;
    for (char c : message) {
        if (c == '\'') {
            if (quoted) out += isGrammarToken(piece) ? "'" + piece + "'" : std::string("'…'");
            piece.clear();
            quoted = !quoted;
        } else if (quoted) {
            piece.push_back(c);
        } else {
            out.push_back(c);
        }
    }
    if (quoted) out += "'…";  // an unmatched quote: the rest is input
    return out;
}

}  // namespace

// Builds the value event by event (nlohmann's SAX interface), so that nesting depth is bounded
// before anything deep is built and the source text of non-integer numbers can be kept.
//
// Members are appended to an object directly (its own insertion looks for the key by scanning the
// object, which makes a parse quadratic in the number of keys); duplicates are found by scanning
// small objects and through a hash of the keys in larger ones. A repeated key keeps its first
// position and takes the last value, as nlohmann's own parser does.
class JsonDocumentBuilder {
public:
    JsonDocumentBuilder(Json& root, JsonNumberTexts* numbers, std::size_t maxDepth, JsonParseStats* stats)
        : root_(root), numbers_(numbers), maxDepth_(maxDepth), stats_(stats) {}

    const std::string& error() const { return error_; }

    bool null() {
        add(Json(nullptr));
        return true;
    }
    bool boolean(bool v) {
        add(Json(v));
        return true;
    }
    bool number_integer(Json::number_integer_t v) {
        add(Json(v));
        return true;
    }
    bool number_unsigned(Json::number_unsigned_t v) {
        add(Json(v));
        return true;
    }
    bool number_float(Json::number_float_t v, const std::string& text) {
        std::size_t position = add(Json(v));
        if (numbers_ != nullptr) {
            std::size_t offset = numbers_->text_.size();
            numbers_->text_ += text;
            if (frames_.empty()) {
                numbers_->hasRootText_ = true;
                numbers_->rootText_ = {nullptr, offset, text.size()};
            } else {
                numberPlaces_.push_back({frames_.back().container, position, offset, text.size()});
            }
        }
        return true;
    }
    bool string(std::string& v) {
        add(Json(std::move(v)));
        return true;
    }
    bool binary(Json::binary_t&) {
        error_ = "binary values are not JSON";
        return false;
    }
    bool start_object(std::size_t) { return open(Json::object()); }
    bool key(std::string& k) {
        key_ = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
        // The exception text ends with "; last read: '…'", which echoes input; keep only the reason.
        std::string what = ex.what();
        if (auto cut = what.find("; last read"); cut != std::string::npos) what.resize(cut);
        if (auto lead = what.find("] "); lead != std::string::npos) what.erase(0, lead + 2);
        error_ = fmt::format("{} (byte {})", withoutQuotedInput(what), position);
        return false;
    }

    // Finds the node of every kept text once the value is complete, and sorts them by node.
    void finish() {
        if (numbers_ == nullptr) return;
        // Containers in the order they were opened, so that a parent's node is known before its
        // children's. A container replaced by a repeated key resolves to nothing or to its
        // successor, whose own texts come later and win below.
        std::vector<const Json*> nodes(containers_.size(), nullptr);
        auto slot = [&](const Json* parent, std::size_t position) -> const Json* {
            if (parent == nullptr || position >= parent->size()) return nullptr;
            if (parent->is_array()) return &parent->get_ref<const Json::array_t&>()[position];
            if (parent->is_object()) return &membersOf(*parent)[position].second;
            return nullptr;
        };
        for (std::size_t i = 0; i < containers_.size(); ++i) {
            const Container& c = containers_[i];
            const Json* node = c.parent == kNoParent ? &root_ : slot(nodes[c.parent], c.position);
            if (node != nullptr && node->is_array() == c.isArray && node->is_structured()) nodes[i] = node;
        }
        auto& entries = numbers_->entries_;
        entries.reserve(numberPlaces_.size());
        for (const NumberPlace& n : numberPlaces_) {
            if (const Json* node = slot(nodes[n.container], n.position)) {
                entries.push_back({node, n.offset, n.length});
            }
        }
        // A member given twice left an entry for each value; the later one is the member's.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return std::less<>()(a.node, b.node); });
        auto last = entries.begin();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it + 1 != entries.end() && (it + 1)->node == it->node) continue;
            *last++ = *it;
        }
        entries.erase(last, entries.end());
    }

private:
    // Objects up to this many members are scanned for a repeated key; larger ones are hashed.
    static constexpr std::size_t kScannedKeys = 16;

    static constexpr std::size_t kNoParent = static_cast<std::size_t>(-1);

    // An open object's members, gathered apart from it: its own storage holds each key as const,
    // so growing it copies every member with everything nested in it (time in proportion to
    // depth × size). These pairs move instead; the object takes them once, at its end.
    using OpenMembers = std::vector<std::pair<std::string, Json>>;

    struct Frame {
        Json* node;
        std::size_t container;                                     // its index in containers_
        OpenMembers members;                                       // objects only
        std::unordered_multimap<std::size_t, std::size_t> byHash;  // key hash → member position
    };
    // Frames hold pointers into their parents' members: growing frames_ must move them.
    static_assert(std::is_nothrow_move_constructible_v<Frame>);

    // Where each container and each kept number text sits. Nodes move while the value is built,
    // so they are found by position once the value is complete.
    struct Container {
        std::size_t parent;  // index in containers_, kNoParent for the root
        std::size_t position;
        bool isArray;
    };
    struct NumberPlace {
        std::size_t container;
        std::size_t position;
        std::size_t offset;  // of the text in the kept texts
        std::size_t length;
    };

    // A complete object's members as the vector that holds them (by position).
    static const Json::object_t::Container& membersOf(const Json& object) {
        return object.get_ref<const Json::object_t&>();
    }

    // Puts a member into the open object: a new key is appended, a repeated one takes the new
    // value in its first place. Answers the member's position.
    std::size_t putMember(Frame& frame, Json&& v) {
        OpenMembers& members = frame.members;
        std::size_t comparisons = 0;
        std::size_t found = members.size();
        std::size_t hash = 0;
        if (frame.byHash.empty() && members.size() <= kScannedKeys) {
            for (std::size_t i = 0; i < members.size() && found == members.size(); ++i) {
                ++comparisons;
                if (members[i].first == key_) found = i;
            }
        } else {
            if (frame.byHash.empty()) {
                for (std::size_t i = 0; i < members.size(); ++i)
                    frame.byHash.emplace(std::hash<std::string_view>()(members[i].first), i);
            }
            hash = std::hash<std::string_view>()(key_);
            auto [it, end] = frame.byHash.equal_range(hash);
            for (; it != end && found == members.size(); ++it) {
                ++comparisons;
                if (members[it->second].first == key_) found = it->second;
            }
        }
        if (stats_ != nullptr) stats_->keyComparisons += comparisons;
        if (found < members.size()) {
            members[found].second = std::move(v);
        } else {
            members.emplace_back(std::move(key_), std::move(v));
            if (!frame.byHash.empty()) frame.byHash.emplace(hash, found);
        }
        return found;
    }

    // Places a value in the open container (or as the root); answers its place there.
    std::size_t add(Json&& v) {
        if (frames_.empty()) {
            root_ = std::move(v);
            return 0;
        }
        Frame& top = frames_.back();
        if (top.node->is_object()) return putMember(top, std::move(v));
        auto& elements = top.node->get_ref<Json::array_t&>();
        elements.push_back(std::move(v));
        return elements.size() - 1;
    }

    bool open(Json&& container) {
        if (frames_.size() >= maxDepth_) {
            error_ = fmt::format("nesting deeper than {} levels", maxDepth_);
            return false;
        }
        std::size_t at = add(std::move(container));
        Json* node = &root_;
        if (!frames_.empty()) {
            Frame& top = frames_.back();
            node = top.node->is_array() ? &top.node->get_ref<Json::array_t&>()[at] : &top.members[at].second;
        }
        std::size_t index = 0;
        if (numbers_ != nullptr) {
            containers_.push_back(
                {frames_.empty() ? kNoParent : frames_.back().container, at, node->is_array()});
            index = containers_.size() - 1;
        }
        frames_.push_back(Frame{node, index, {}, {}});
        return true;
    }

    bool close() {
        Frame& frame = frames_.back();
        if (frame.node->is_object()) {
            auto& members = frame.node->get_ref<Json::object_t&>();
            members.reserve(frame.members.size());
            for (auto& [key, value] : frame.members)
                members.Container::emplace_back(std::move(key), std::move(value));
        }
        frames_.pop_back();
        return true;
    }

    Json& root_;
    JsonNumberTexts* numbers_;
    std::size_t maxDepth_;
    JsonParseStats* stats_;
    std::vector<Frame> frames_;
    std::vector<Container> containers_;  // only when texts are kept
    std::vector<NumberPlace> numberPlaces_;
    std::string key_;
    std::string error_;
};

namespace {

Result<void> parseInto(std::string_view text, const JsonParseOptions& options, Json& root,
                       JsonNumberTexts* numbers) {
    std::string error;
    if (text.size() > options.maxBytes) {
        error = fmt::format("input of {} bytes exceeds {} bytes", text.size(), options.maxBytes);
    } else {
        JsonDocumentBuilder builder(root, numbers, options.maxDepth, options.stats);
        bool ok = false;
        try {
            ok = Json::sax_parse(text, &builder, Json::input_format_t::json, true, false);
        } catch (const std::exception& ex) {
            error = ex.what();
        }
        if (!ok && error.empty()) error = builder.error().empty() ? "unparsable input" : builder.error();
        if (ok && !options.allowFragments && !root.is_object() && !root.is_array()) {
            error = "top-level value is neither an object nor an array";
        }
        if (error.empty()) builder.finish();
    }
    if (error.empty()) return {};
    root = Json();
    if (numbers != nullptr) *numbers = JsonNumberTexts();
    if (options.logErrors) logWarn(kJsonTag, "json parser error {}", error);
    return makeErr(std::move(error));
}

}  // namespace

std::optional<std::string_view> JsonNumberTexts::find(const Json& node) const {
    // Only a non-integer number has a text (a member given twice may have left one for a node
    // that now holds another kind of value).
    if (!node.is_number_float()) return std::nullopt;
    const Entry* e = nullptr;
    if (&node == root_) {
        if (hasRootText_) e = &rootText_;
    } else {
        auto it = std::lower_bound(entries_.begin(), entries_.end(), &node,
                                   [](const Entry& a, const Json* n) { return std::less<>()(a.node, n); });
        if (it != entries_.end() && it->node == &node) e = &*it;
    }
    if (e == nullptr) return std::nullopt;
    return std::string_view(text_).substr(e->offset, e->length);
}

JsonDocument::JsonDocument() {
    numberTexts.root_ = &root;
}

JsonDocument::JsonDocument(JsonDocument&& other) noexcept
    : root(std::move(other.root)), numberTexts(std::move(other.numberTexts)) {
    numberTexts.root_ = &root;
}

JsonDocument& JsonDocument::operator=(JsonDocument&& other) noexcept {
    root = std::move(other.root);
    numberTexts = std::move(other.numberTexts);
    numberTexts.root_ = &root;
    return *this;
}

std::optional<std::string> JsonDocument::numberText(const std::string& pointer) const {
    try {
        Json::json_pointer at(pointer);
        if (!root.contains(at)) return std::nullopt;
        if (auto text = numberTexts.find(root.at(at))) return std::string(*text);
    } catch (const std::exception&) {
        // not a JSON pointer
    }
    return std::nullopt;
}

Result<Json> parseJson(std::string_view text, const JsonParseOptions& options) {
    Json root;
    auto r = parseInto(text, options, root, nullptr);
    if (!r) return makeErr(r.error());
    return root;
}

Result<JsonDocument> parseJsonDocument(std::string_view text, const JsonParseOptions& options) {
    JsonDocument doc;
    auto r = parseInto(text, options, doc.root, &doc.numberTexts);
    if (!r) return makeErr(r.error());
    return doc;
}

std::string dumpJson(const Json& value, int indent) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

std::string jsonLogText(const Json& value, std::size_t maxBytes) {
    std::string text = dumpJson(value);
    if (text.size() <= maxBytes) return text;
    const std::size_t whole = text.size();
    std::size_t cut = maxBytes;
    // Back to the first byte of a character (continuation bytes are 10xxxxxx).
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    text += fmt::format("…({} bytes)", whole);
    return text;
}

Result<std::string> serializeJson(const Json& value) {
    try {
        return value.dump();
    } catch (const std::exception& ex) {
        std::string what = ex.what();
        if (auto lead = what.find("] "); lead != std::string::npos) what.erase(0, lead + 2);
        logWarn(kJsonTag, "json serialise error {}", what);
        return makeErr(std::move(what));
    }
}

std::string jsonNumberText(const Json& number) {
    if (!number.is_number()) return {};
    return number.dump();
}

}  // namespace platform
