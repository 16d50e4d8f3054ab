// A key-value cache on SQLite with a small memory layer in front.
//
// A named cache lives in Library/Caches/<name>.sqlite; a cache opened in a folder lives in
// <folder>/cache.sqlite (the folder is made when missing). One object per file and process is
// shared, so every user of it sees the same memory layer. Values are bytes (stored as BLOB), texts (TEXT) or
// JSON (its compact text). All SQL is parameterised. A database file that SQLite does not accept is a cache
// that was lost: it is logged, removed and started anew. Thread-safe.
#pragma once

#include "platform/json/Json.h"

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;

namespace platform {

class KeyValueCache {
public:
    // The cache of that name (letters, digits, "_", "-", "."; not starting with "."); null for
    // another name or when no database can be opened.
    static std::shared_ptr<KeyValueCache> named(std::string_view name);
    // The cache kept in that folder (made with its parents when missing); null for an empty path
    // or when the folder or the database cannot be made.
    static std::shared_ptr<KeyValueCache> inFolder(std::string_view folder);

    ~KeyValueCache();
    KeyValueCache(const KeyValueCache&) = delete;
    KeyValueCache& operator=(const KeyValueCache&) = delete;

    bool setData(std::string_view key, std::string_view bytes);
    bool setText(std::string_view key, std::string_view text);
    bool setJson(std::string_view key, const Json& value);

    // The stored bytes of any kind of value.
    std::optional<std::string> get(std::string_view key);
    // The stored value parsed as JSON; nothing when absent or not JSON.
    std::optional<Json> getJson(std::string_view key);
    bool contains(std::string_view key);
    bool remove(std::string_view key);
    bool clear();

    const std::string& path() const { return path_; }

    // Memory layer limits: entries kept, total bytes, and the largest value kept in memory.
    static constexpr std::size_t kMemoryEntries = 256;
    static constexpr std::size_t kMemoryBytes = 4u << 20;
    static constexpr std::size_t kMemoryValueMax = 256u << 10;
    // Largest key or value stored at all.
    static constexpr std::size_t kValueMax = 256u << 20;

private:
    explicit KeyValueCache(std::string path);
    static std::shared_ptr<KeyValueCache> atPath(const std::string& path);
    int openDatabase();
    bool open();
    bool reset();
    bool put(std::string_view key, std::string_view bytes, bool asText);
    void remember(const std::string& key, std::string value);
    void forget(const std::string& key);
    bool lostDatabase(int rc);

    std::mutex mu_;
    std::string path_;
    sqlite3* db_ = nullptr;

    // Least recently used first.
    std::list<std::pair<std::string, std::string>> lru_;
    std::unordered_map<std::string, std::list<std::pair<std::string, std::string>>::iterator> index_;
    std::size_t memoryBytes_ = 0;
};

}  // namespace platform
