/*
 * Reads tables of `"key" = "value";` entries into a map from key to text. The bytes are first
 * brought to UTF-8 according to their byte-order mark, then a one-pass parser collects the entries
 * and notes repeated keys. A syntax or encoding error rejects the whole table, so callers never
 * get part of one. On top of the parsing sit a loader that logs failures and a cache, shared by
 * the whole process under a mutex, that reads a file again only when its size or modification time
 * changes.
 */
#include "platform/storage/StringsTable.h"

#include "platform/core/Hex.h"
#include "platform/core/Log.h"
#include "platform/storage/FileManager.h"

#include <algorithm>
#include <cstdint>
#include <fmt/format.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <tuple>

namespace platform {

namespace {

constexpr std::string_view kStringsTableTag = "storage";

// Writes the shortest form and does no checking: callers pass only code points up to 0x10FFFF that
// are not surrogates. For example, 0xE9 becomes C3 A9.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool isHighSurrogate(uint32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool isLowSurrogate(uint32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Expects the text without its byte-order mark. Every surrogate has to be part of a high and low
// pair, so the result is valid UTF-8 and parse does not check it again.
Result<std::string> utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    if (bytes.size() % 2 != 0) return makeErr(std::string("UTF-16 text of odd length"));
    std::string out;
    out.reserve(bytes.size());
    auto unit = [&](std::size_t i) -> uint32_t {
        auto b0 = static_cast<uint8_t>(bytes[i]);
        auto b1 = static_cast<uint8_t>(bytes[i + 1]);
        // The bytes 41 00 are 0x0041 in little-endian order but 0x4100 in big-endian order.
        return bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0);
    };
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        uint32_t u = unit(i);
        if (isHighSurrogate(u)) {
            if (i + 2 >= bytes.size() || !isLowSurrogate(unit(i + 2))) {
                return makeErr(std::string("unpaired UTF-16 surrogate"));
            }
            // Each half of the pair carries 10 bits. D834 DD1E gives 0x10000 + 0xD000 + 0x11E =
            // 0x1D11E.
            u = 0x10000 + ((u - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            // Skips the low half, which would otherwise be taken for an unpaired surrogate in the
            // next round.
            i += 2;
        } else if (isLowSurrogate(u)) {
            return makeErr(std::string("unpaired UTF-16 surrogate"));
        }
        appendUtf8(out, u);
    }
    return out;
}

bool validUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<uint8_t>(s[i]);
        std::size_t len = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // Here `len` includes the lead byte, so a sequence that ends exactly at the end of the
        // text is allowed.
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            auto cc = static_cast<uint8_t>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Smallest code point for each sequence length; the first two places are unused because
        // single bytes are handled above. The surrogate test is needed as well: ED A0 80 has a
        // proper form but decodes to 0xD800.
        static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

// The characters a key or value may have without quotes. The ranges are plain ASCII and
// independent of the locale, so a word with accented letters has to be quoted.
bool isBareChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '+' || c == '-' || c == '.' || c == '/' || c == ':';
}

// A recursive-descent parser meant for one run over one text. It keeps only a view, so the text
// has to outlive it; the entries it returns are copies.
class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    // Accepts `key = value;` and the short form `key;`, with white space and comments between the
    // parts. The semicolon is required after the last entry too. An empty text gives an empty
    // table.
    Result<std::unordered_map<std::string, std::string>> run() {
        std::unordered_map<std::string, std::string> entries;
        while (true) {
            if (!skipSpace()) return fail(error_);
            if (i_ >= s_.size()) break;
            std::string key;
            // token leaves `error_` empty when there is simply no word at this place and sets it
            // when a quoted text is broken, so the more exact message wins.
            if (!token(key)) return fail(error_.empty() ? "expected a key" : error_);
            if (!skipSpace()) return fail(error_);
            if (i_ < s_.size() && s_[i_] == ';') {
                ++i_;
                // In the short form the key is its own value.
                std::string value = key;
                // Has to come before the assignment, which adds the key. The last value given for
                // a key is the one kept.
                if (entries.count(key)) repeated.push_back(key);
                entries[std::move(key)] = std::move(value);
                continue;
            }
            if (i_ >= s_.size() || s_[i_] != '=') return fail("expected '='");
            ++i_;
            if (!skipSpace()) return fail(error_);
            std::string value;
            if (!token(value)) return fail(error_.empty() ? "expected a value" : error_);
            if (!skipSpace()) return fail(error_);
            if (i_ >= s_.size() || s_[i_] != ';') return fail("expected ';'");
            ++i_;
            if (entries.count(key)) repeated.push_back(key);
            entries[std::move(key)] = std::move(value);
        }
        return entries;
    }

    // Keys given more than once (once for each repeat), in order.
    std::vector<std::string> repeated;

private:
    Err<std::string> fail(std::string_view why) const {
        std::size_t line = 1;
        // The line is that of the current position. For an unterminated comment this is where the
        // comment starts, but for an unterminated text it is the end of the input, as quoted has
        // read that far.
        for (std::size_t k = 0; k < i_ && k < s_.size(); ++k) line += s_[k] == '\n';
        return makeErr(fmt::format("{} at line {}", why, line));
    }

    // Skips white space and comments; false on an unterminated comment.
    bool skipSpace() {
        while (i_ < s_.size()) {
            char c = s_[i_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++i_;
            } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '*') {
                auto end = s_.find("*/", i_ + 2);
                if (end == std::string_view::npos) {
                    error_ = "unterminated comment";
                    return false;
                }
                i_ = end + 2;
            } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '/') {
                auto end = s_.find('\n', i_ + 2);
                // A line comment may end the text without a line break, unlike a block comment,
                // which has to be closed.
                i_ = end == std::string_view::npos ? s_.size() : end + 1;
            } else {
                break;
            }
        }
        return true;
    }

    // Reads a quoted text or a bare word. An empty word counts as no token, while an empty quoted
    // text "" is valid.
    bool token(std::string& out) {
        if (i_ >= s_.size()) return false;
        if (s_[i_] == '"') return quoted(out);
        std::size_t start = i_;
        while (i_ < s_.size() && isBareChar(s_[i_])) {
            // "//" or "/*" after a bare word starts a comment, not more of the word.
            if (s_[i_] == '/' && i_ + 1 < s_.size() && (s_[i_ + 1] == '/' || s_[i_ + 1] == '*')) break;
            ++i_;
        }
        if (i_ == start) return false;
        out.assign(s_.substr(start, i_ - start));
        return true;
    }

    // Moves the position only on success. The four digits give one UTF-16 unit, not always a whole
    // character.
    bool hexUnit(uint32_t& unit) {
        // After "\U" or "\u": exactly four hex digits.
        if (i_ + 4 > s_.size()) return false;
        unit = 0;
        for (int k = 0; k < 4; ++k) {
            int h = platform::hexDigitValue(s_[i_ + k]);
            if (h < 0) return false;
            unit = unit << 4 | static_cast<uint32_t>(h);
        }
        i_ += 4;
        return true;
    }

    // Line breaks may stand unescaped inside the quotes. The text is appended to `out`, so callers
    // pass an empty string.
    bool quoted(std::string& out) {
        ++i_;  // opening quote
        while (i_ < s_.size()) {
            char c = s_[i_++];
            if (c == '"') return true;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            // A backslash as the very last character leaves the text unterminated.
            if (i_ >= s_.size()) break;
            char e = s_[i_++];
            switch (e) {
                case 'n':
                    out.push_back('\n');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case '0':
                    // Only the single digit is taken, not an octal number: \012 gives a NUL
                    // followed by "12".
                    out.push_back('\0');
                    break;
                case '"':
                case '\'':
                case '\\':
                    out.push_back(e);
                    break;
                case 'U':
                case 'u': {
                    uint32_t u = 0;
                    if (!hexUnit(u)) {
                        error_ = "bad \\U escape";
                        return false;
                    }
                    // A character above 0xFFFF is written as two escapes in a row, and nothing may
                    // stand between them. \UD83D\UDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                    if (isHighSurrogate(u)) {
                        uint32_t low = 0;
                        if (i_ + 1 < s_.size() && s_[i_] == '\\' &&
                            (s_[i_ + 1] == 'U' || s_[i_ + 1] == 'u')) {
                            i_ += 2;
                            if (!hexUnit(low) || !isLowSurrogate(low)) {
                                error_ = "unpaired surrogate in \\U escape";
                                return false;
                            }
                            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                        } else {
                            error_ = "unpaired surrogate in \\U escape";
                            return false;
                        }
                    } else if (isLowSurrogate(u)) {
                        error_ = "unpaired surrogate in \\U escape";
                        return false;
                    }
                    appendUtf8(out, u);
                    break;
                }
                default:
                    out.push_back(e);
                    break;  // an unknown escape stands for the character itself
            }
        }
        if (error_.empty()) error_ = "unterminated text";
        return false;
    }

    std::string_view s_;
    std::size_t i_ = 0;
    // The reason for the last failure; empty as long as no comment or quoted text has been found
    // broken.
    std::string error_;
};

}  // namespace

// The byte-order mark decides the encoding, and text without one has to be valid UTF-8. The mark
// is removed in each case, since the parser would otherwise meet it where it expects the first
// key.
Result<StringsTable> StringsTable::parse(std::string_view bytes) {
    std::string text;
    if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF &&
        static_cast<uint8_t>(bytes[1]) == 0xFE) {
        auto r = utf16ToUtf8(bytes.substr(2), false);
        if (!r) return makeErr(r.error());
        text = std::move(r).value();
    } else if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFE &&
               static_cast<uint8_t>(bytes[1]) == 0xFF) {
        auto r = utf16ToUtf8(bytes.substr(2), true);
        if (!r) return makeErr(r.error());
        text = std::move(r).value();
    } else {
        if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
        if (!validUtf8(bytes)) return makeErr(std::string("not UTF-8 and no UTF-16 byte-order mark"));
        text.assign(bytes);
    }
    Parser parser(text);
    auto entries = parser.run();
    if (!entries) return makeErr(entries.error());
    StringsTable table;
    table.entries_ = std::move(entries).value();
    table.repeated_ = std::move(parser.repeated);
    return table;
}

// A missing file gives nothing silently; an unreadable or malformed one gives nothing and a log
// line.
std::optional<StringsTable> StringsTable::load(const std::string& path) {
    if (!FileManager::fileExists(path)) return std::nullopt;
    auto bytes = FileManager::readFile(path, 16u << 20);
    if (!bytes) {
        logWarn(kStringsTableTag, "strings table unreadable: {}", bytes.error());
        return std::nullopt;
    }
    auto table = parse(*bytes);
    if (!table) {
        logWarn(kStringsTableTag, "strings table {} ignored: {}", path, table.error());
        return std::nullopt;
    }
    return std::move(table).value();
}

// Callers share one read-only table and may keep it: when the file changes, the cache takes a new
// table and the old one lives on until its last holder lets go.
std::shared_ptr<const StringsTable> StringsTable::cached(const std::string& path) {
    struct Entry {
        std::tuple<int64_t, int64_t, int64_t> stamp;
        std::shared_ptr<const StringsTable> table;
    };
    static std::mutex mu;
    static std::map<std::string, Entry> cache;

    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return nullptr;
    // Taken before the file is read. If the file changes in between, the new content is stored
    // under the old stamp, so the next call sees a difference and reads it again.
    auto stamp = std::make_tuple(static_cast<int64_t>(st.st_size), static_cast<int64_t>(st.st_mtim.tv_sec),
                                 static_cast<int64_t>(st.st_mtim.tv_nsec));
    {
        // The lock is not held while loading, so a slow file does not block other paths. Two
        // threads may then parse the same file at once, and the later result stays in the cache.
        std::lock_guard<std::mutex> lock(mu);
        auto it = cache.find(path);
        if (it != cache.end() && it->second.stamp == stamp) return it->second.table;
    }
    std::shared_ptr<const StringsTable> table;
    if (auto loaded = load(path)) table = std::make_shared<const StringsTable>(std::move(*loaded));
    std::lock_guard<std::mutex> lock(mu);
    // A failed load is stored as a null table, so a broken file is not parsed and logged again
    // until its stamp changes.
    cache[path] = Entry{stamp, table};
    return table;
}

std::vector<std::string> StringsTable::keys() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& [key, value] : entries_) out.push_back(key);
    // The map has no fixed order, so sorting by byte value makes the result the same on every run.
    std::sort(out.begin(), out.end());
    return out;
}

// The pointer leads into the table and is valid only as long as the table is; null means the key
// is absent, which differs from an empty text.
const std::string* StringsTable::find(std::string_view key) const {
    auto it = entries_.find(std::string(key));
    return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace platform
