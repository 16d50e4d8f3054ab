#include "platform/json/Json.h"

#include "platform/core/Log.h"

#include <string>
#include <vector>

namespace platform {

namespace {

constexpr std::string_view kTag = "json";

// Parser messages quote pieces of the input ('…'); those may hold secrets and never reach a log.
std::string withoutQuotedInput(const std::string& message) {
    std::string out;
    bool quoted = false;
    for (char c : message) {
        if (c == '\'') {
            if (!quoted) out += "'…'";
            quoted = !quoted;
        } else if (!quoted) {
            out.push_back(c);
        }
    }
    return out;
}

// Builds the value event by event (nlohmann's SAX interface), so that nesting depth is bounded
// before anything deep is built and the source text of non-integer numbers can be kept.
class DocumentBuilder {
public:
    DocumentBuilder(Json& root, JsonNumberTexts* numbers, std::size_t maxDepth)
        : root_(root), numbers_(numbers), maxDepth_(maxDepth) {}

    const std::string& error() const { return error_; }

    bool null() { return add(Json(nullptr)) != nullptr; }
    bool boolean(bool v) { return add(Json(v)) != nullptr; }
    bool number_integer(Json::number_integer_t v) { return add(Json(v)) != nullptr; }
    bool number_unsigned(Json::number_unsigned_t v) { return add(Json(v)) != nullptr; }
    bool number_float(Json::number_float_t v, const std::string& text) {
        if (numbers_ != nullptr) (*numbers_)[childPointer()] = text;
        return add(Json(v)) != nullptr;
    }
    bool string(std::string& v) { return add(Json(std::move(v))) != nullptr; }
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

private:
    std::string childPointer() const {
        std::string p = pointer_;
        if (!stack_.empty()) {
            if (stack_.back()->is_array()) {
                appendJsonPointer(p, stack_.back()->size());
            } else {
                appendJsonPointer(p, key_);
            }
        }
        return p;
    }

    Json* add(Json&& v) {
        if (stack_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Json& top = *stack_.back();
        if (top.is_array()) {
            top.push_back(std::move(v));
            return &top.back();
        }
        Json& slot = top[key_];
        slot = std::move(v);
        return &slot;
    }

    bool open(Json&& container) {
        if (stack_.size() >= maxDepth_) {
            error_ = fmt::format("nesting deeper than {} levels", maxDepth_);
            return false;
        }
        std::string child = numbers_ != nullptr ? childPointer() : std::string();
        Json* p = add(std::move(container));
        marks_.push_back(pointer_.size());
        pointer_ = std::move(child);
        stack_.push_back(p);
        return true;
    }

    bool close() {
        stack_.pop_back();
        pointer_.resize(marks_.back());
        marks_.pop_back();
        return true;
    }

    Json& root_;
    JsonNumberTexts* numbers_;
    std::size_t maxDepth_;
    std::vector<Json*> stack_;
    std::vector<std::size_t> marks_;
    std::string pointer_;
    std::string key_;
    std::string error_;
};

Result<void> parseInto(std::string_view text, const JsonParseOptions& options, Json& root,
                       JsonNumberTexts* numbers) {
    std::string error;
    if (text.size() > options.maxBytes) {
        error = fmt::format("input of {} bytes exceeds {} bytes", text.size(), options.maxBytes);
    } else {
        DocumentBuilder builder(root, numbers, options.maxDepth);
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
    }
    if (error.empty()) return {};
    root = Json();
    if (numbers != nullptr) numbers->clear();
    if (options.logErrors) logWarn(kTag, "json parser error {}", error);
    return makeErr(std::move(error));
}

}  // namespace

std::optional<std::string> JsonDocument::numberText(const std::string& pointer) const {
    auto it = numberTexts.find(pointer);
    if (it == numberTexts.end()) return std::nullopt;
    return it->second;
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

Result<std::string> serializeJson(const Json& value) {
    try {
        return value.dump();
    } catch (const std::exception& ex) {
        std::string what = ex.what();
        if (auto lead = what.find("] "); lead != std::string::npos) what.erase(0, lead + 2);
        logWarn(kTag, "json serialise error {}", what);
        return makeErr(std::move(what));
    }
}

std::string jsonNumberText(const Json& number) {
    if (!number.is_number()) return {};
    return number.dump();
}

void appendJsonPointer(std::string& pointer, std::string_view key) {
    pointer.push_back('/');
    for (char c : key) {
        if (c == '~') {
            pointer += "~0";
        } else if (c == '/') {
            pointer += "~1";
        } else {
            pointer.push_back(c);
        }
    }
}

void appendJsonPointer(std::string& pointer, std::size_t index) {
    pointer.push_back('/');
    pointer += std::to_string(index);
}

}  // namespace platform
