// The project's one JSON type and its text conversions.
//
// `platform::Json` keeps the key order of objects as parsed or inserted. Every parse helper here
// returns its outcome as a value and never lets an exception out; a failure is logged (tag "json",
// "json parser error …", without the offending text, which may hold secrets).
//
// Exact numbers: `parseJsonDocument` also keeps the source text of every number that a 64-bit
// integer cannot hold exactly (fractions, exponents, huge integers), by the node that holds it, so
// that an amount such as 131072.01 can be read as the text "131072.01" without passing through
// double.
//
// Cost: a parse takes time and memory linear in its input, whatever its shape (long keys, many
// numbers, objects with many keys; duplicate keys are found through a hash of each key).
#pragma once

#include "platform/core/Result.h"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using Json = nlohmann::ordered_json;

// What a parse did, for callers that measure it (benchmarks, tests of its cost).
struct JsonParseStats {
    std::size_t keyComparisons = 0;  // member keys compared while looking for duplicates
};

struct JsonParseOptions {
    bool allowFragments = true;        // a bare number, text, true/false/null at the top level
    bool logErrors = true;             // log "json parser error …" on failure
    std::size_t maxDepth = 256;        // deeper nesting is refused (protects the stack)
    std::size_t maxBytes = 64u << 20;  // longer input is refused
    JsonParseStats* stats = nullptr;   // filled in when set
};

// The source texts of a document's non-integer numbers, by the node that holds each number. The
// nodes are those of the document as parsed: a member added or removed afterwards may move its
// siblings, whose texts are then no longer found (their value stays readable as a double).
class JsonNumberTexts {
public:
    // The text of the number held by `node`; nothing for other nodes.
    std::optional<std::string_view> find(const Json& node) const;
    bool empty() const { return entries_.empty() && !hasRootText_; }

private:
    friend class JsonDocumentBuilder;
    friend struct JsonDocument;
    struct Entry {
        const Json* node;
        std::size_t offset;  // in text_
        std::size_t length;
    };
    std::vector<Entry> entries_;  // sorted by node address
    std::string text_;            // every kept text, one after another
    const Json* root_ = nullptr;  // the document's root node, whose text is kept apart
    bool hasRootText_ = false;    // (the root moves with its document; other nodes do not)
    Entry rootText_{};
};

// A parsed value plus the source text of its non-integer numbers. Movable, not copyable (the texts
// refer to the nodes of this very value).
struct JsonDocument {
    Json root;
    JsonNumberTexts numberTexts;

    JsonDocument();
    JsonDocument(JsonDocument&& other) noexcept;
    JsonDocument& operator=(JsonDocument&& other) noexcept;
    JsonDocument(const JsonDocument&) = delete;
    JsonDocument& operator=(const JsonDocument&) = delete;

    // The text, as it appeared in the source, of the number at a JSON pointer ("/data/0/price")
    // when it was not a plain 64-bit integer.
    std::optional<std::string> numberText(const std::string& pointer) const;
};

// Parses UTF-8 JSON text (comments are not allowed; the whole input must be one value).
Result<Json> parseJson(std::string_view text, const JsonParseOptions& options = {});
Result<JsonDocument> parseJsonDocument(std::string_view text, const JsonParseOptions& options = {});

// Compact (indent < 0) or indented text. Never throws: invalid UTF-8 in texts becomes U+FFFD.
std::string dumpJson(const Json& value, int indent = -1);
// Compact text, or an error (logged) when a text holds invalid UTF-8.
Result<std::string> serializeJson(const Json& value);

// Compact text for a log line: at most `maxBytes` of it (cut on a UTF-8 boundary), followed by
// "…(N bytes)" when it was longer. A reply can be megabytes; a log line stays readable. The depth
// it walks is the parser's bound, since every outside value comes through `parseJson`.
constexpr std::size_t kJsonLogBytes = 2048;
std::string jsonLogText(const Json& value, std::size_t maxBytes = kJsonLogBytes);

// Decimal text of a JSON number ("80", "-3", "131072.01"); "" for anything else. Locale-free.
std::string jsonNumberText(const Json& number);

}  // namespace platform
