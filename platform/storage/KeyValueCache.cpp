/*
 * Keeps key-value pairs in an SQLite table and recent ones in a least-recently-used list. The
 * factories end in atPath, which hands out one shared object per path string. Writes reach the
 * database first and then the list, while reads try the list first and fill it from the database.
 * The mutex mu_ covers the handle, the list and its index; the private helpers expect it to be
 * held already. Result codes that mean a damaged file go to lostDatabase, which replaces the file
 * and empties the list.
 */
#include "platform/storage/KeyValueCache.h"

#include "platform/core/Log.h"
#include "platform/storage/FileManager.h"
#include "platform/storage/Sandbox.h"

#include <filesystem>
#include <map>
#include <sqlite3.h>

namespace platform {

namespace {

constexpr std::string_view kKeyValueCacheTag = "storage";

// With no slash allowed and no leading dot, a name cannot point outside the caches folder:
// "images.v2" passes, "../x" fails. The ranges are spelled out, so the locale has no influence and
// non-ASCII bytes are refused.
bool validName(std::string_view name) {
    if (name.empty() || name.size() > 128 || name.front() == '.') return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

// A prepared statement that finalises itself.
class Statement {
public:
    // When preparing fails, stmt_ stays null and rc_ holds the reason; finalising a null statement
    // does nothing. Callers check prepared() before they bind or step.
    Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int prepared() const { return rc_; }
    // Parameters count from 1, result columns from 0. SQLITE_TRANSIENT makes SQLite copy the
    // bytes, so the view need not outlive the call.
    void bindText(int i, std::string_view s) {
        sqlite3_bind_text(stmt_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    void bindBlob(int i, std::string_view s) {
        sqlite3_bind_blob(stmt_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    int step() { return sqlite3_step(stmt_); }
    // Copies the bytes out, because SQLite's pointer lasts only until the next step or finalise. A
    // zero-length blob comes back as a null pointer and becomes an empty string.
    std::string columnBytes(int i) {
        const void* p = sqlite3_column_blob(stmt_, i);
        int n = sqlite3_column_bytes(stmt_, i);
        return p != nullptr ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n))
                            : std::string();
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
    int rc_ = SQLITE_ERROR;
};

// The low byte of an extended code is its primary code: 267 & 0xFF is 11, SQLITE_CORRUPT.
bool isLost(int rc) {
    int primary = rc & 0xFF;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

}  // namespace

std::shared_ptr<KeyValueCache> KeyValueCache::named(std::string_view name) {
    if (!validName(name)) {
        logWarn(kKeyValueCacheTag, "cache name refused: \"{}\"", name);
        return nullptr;
    }
    return atPath((std::filesystem::path(cachesDirectory()) / (std::string(name) + ".sqlite")).string());
}

std::shared_ptr<KeyValueCache> KeyValueCache::inFolder(std::string_view folder) {
    if (folder.empty()) {
        logWarn(kKeyValueCacheTag, "cache folder refused: empty path");
        return nullptr;
    }
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(folder), ec);
    if (ec || !std::filesystem::is_directory(std::filesystem::path(folder), ec)) {
        logWarn(kKeyValueCacheTag, "cache folder {} cannot be made", folder);
        return nullptr;
    }
    return atPath((std::filesystem::path(folder) / "cache.sqlite").string());
}

// The registry holds weak pointers, so a cache closes when its last user lets go and a later call
// opens it again. Its lock is held during the opening, so two threads asking for the same path
// cannot each create an object.
std::shared_ptr<KeyValueCache> KeyValueCache::atPath(const std::string& path) {
    static std::mutex mu;
    static std::map<std::string, std::weak_ptr<KeyValueCache>> open;
    std::lock_guard<std::mutex> lock(mu);
    if (auto existing = open[path].lock()) return existing;
    std::shared_ptr<KeyValueCache> cache(new KeyValueCache(path));
    {
        // Honours the rule that open() runs under mu_. The cache is declared outside this block,
        // so after a failed open the lock is released before the object and its mutex are
        // destroyed.
        std::lock_guard<std::mutex> dbLock(cache->mu_);
        if (!cache->open()) return nullptr;
    }
    open[path] = cache;
    return cache;
}

KeyValueCache::KeyValueCache(std::string path) : path_(std::move(path)) {}

KeyValueCache::~KeyValueCache() {
    if (db_ != nullptr) sqlite3_close_v2(db_);
}

// Leaves db_ either ready with its table or null, and null is what the other methods test.
// SQLite's own locking is off (NOMUTEX) because mu_ already serialises use of the handle.
int KeyValueCache::openDatabase() {
    int rc = sqlite3_open_v2(path_.c_str(), &db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        // Waits up to 2 seconds for a lock held by another connection before reporting busy.
        sqlite3_busy_timeout(db_, 2000);
        sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        // SQLite opens files lazily, so a file that is no database may show itself only when a
        // statement reads it, as here.
        rc = sqlite3_exec(
            db_, "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL)",
            nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which has to be closed.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    return rc;
}

bool KeyValueCache::open() {
    int rc = openDatabase();
    if (rc == SQLITE_OK) return true;
    logWarn(kKeyValueCacheTag, "cache {} unusable ({}), starting anew", path_, sqlite3_errstr(rc));
    return reset();
}

// Also runs while a caller's Statement is alive: sqlite3_close_v2 then defers the real close until
// that statement is finalised, where plain sqlite3_close would refuse.
bool KeyValueCache::reset() {
    if (db_ != nullptr) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    // The list mirrors the database, so its entries must go along with the file.
    lru_.clear();
    index_.clear();
    memoryBytes_ = 0;
    // Side files go too, since a leftover journal would belong to the deleted database.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::string p = path_ + suffix;
        if (FileManager::fileExists(p)) (void)FileManager::removeItem(p);
    }
    int rc = openDatabase();
    if (rc != SQLITE_OK) {
        logError(kKeyValueCacheTag, "cache {} cannot be opened: {}", path_, sqlite3_errstr(rc));
        return false;
    }
    return true;
}

// True means that the code meant damage, not that the new database opened; callers look at db_ for
// that.
bool KeyValueCache::lostDatabase(int rc) {
    if (!isLost(rc)) return false;
    logWarn(kKeyValueCacheTag, "cache {} damaged ({}), starting anew", path_, sqlite3_errstr(rc));
    reset();
    return true;
}

// Drops the old copy first, so a value too large for memory leaves no stale one behind and get()
// reads it from the database. Eviction takes the oldest entries: sixteen values of 256 KiB fill
// the 4 MiB exactly, and a seventeenth pushes out the first. Only value bytes are counted, not
// keys.
void KeyValueCache::remember(const std::string& key, std::string value) {
    forget(key);
    if (value.size() > kMemoryValueMax) return;
    memoryBytes_ += value.size();
    lru_.emplace_back(key, std::move(value));
    index_[key] = std::prev(lru_.end());
    while (!lru_.empty() && (lru_.size() > kMemoryEntries || memoryBytes_ > kMemoryBytes)) {
        memoryBytes_ -= lru_.front().second.size();
        // The index entry goes first, as its key is read from the node about to be popped.
        index_.erase(lru_.front().first);
        lru_.pop_front();
    }
}

void KeyValueCache::forget(const std::string& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return;
    memoryBytes_ -= it->second->second.size();
    lru_.erase(it->second);
    index_.erase(it);
}

bool KeyValueCache::put(std::string_view key, std::string_view bytes, bool asText) {
    std::lock_guard<std::mutex> lock(mu_);
    if (db_ == nullptr || bytes.size() > kValueMax || key.size() > kValueMax) return false;
    // The second attempt serves only a damaged file: lostDatabase has replaced it, and the value
    // is written to the new one. Other errors, such as a full disk, end at once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Statement st(db_, "INSERT OR REPLACE INTO kv (key, value) VALUES (?1, ?2)");
        int rc = st.prepared();
        if (rc == SQLITE_OK) {
            st.bindText(1, key);
            if (asText) {
                st.bindText(2, bytes);
            } else {
                st.bindBlob(2, bytes);
            }
            rc = st.step();
        }
        if (rc == SQLITE_DONE) {
            remember(std::string(key), std::string(bytes));
            return true;
        }
        if (!lostDatabase(rc) || db_ == nullptr) {
            logWarn(kKeyValueCacheTag, "cache {}: value not stored: {}", path_, sqlite3_errstr(rc));
            // After a failed write no copy stays in memory, so get() answers from the database.
            forget(std::string(key));
            return false;
        }
    }
    return false;
}

bool KeyValueCache::setData(std::string_view key, std::string_view bytes) {
    return put(key, bytes, false);
}
bool KeyValueCache::setText(std::string_view key, std::string_view text) {
    return put(key, text, true);
}
bool KeyValueCache::setJson(std::string_view key, const Json& value) {
    return put(key, dumpJson(value), true);
}

std::optional<std::string> KeyValueCache::get(std::string_view key) {
    std::lock_guard<std::mutex> lock(mu_);
    std::string k(key);
    if (auto it = index_.find(k); it != index_.end()) {
        // splice moves the node to the recent end without copying, and the iterator kept in index_
        // stays valid.
        lru_.splice(lru_.end(), lru_, it->second);
        return it->second->second;
    }
    if (db_ == nullptr) return std::nullopt;
    Statement st(db_, "SELECT value FROM kv WHERE key = ?1");
    int rc = st.prepared();
    if (rc == SQLITE_OK) {
        st.bindText(1, key);
        rc = st.step();
        if (rc == SQLITE_ROW) {
            std::string value = st.columnBytes(0);
            remember(k, value);
            return value;
        }
    }
    // SQLITE_DONE is an ordinary miss. After damage there is no retry, as the new database is
    // empty.
    if (rc != SQLITE_DONE && !lostDatabase(rc)) {
        logWarn(kKeyValueCacheTag, "cache {}: read failed: {}", path_, sqlite3_errstr(rc));
    }
    return std::nullopt;
}

std::optional<Json> KeyValueCache::getJson(std::string_view key) {
    auto bytes = get(key);
    if (!bytes) return std::nullopt;
    auto parsed = parseJson(*bytes);
    if (!parsed) return std::nullopt;
    return std::move(parsed).value();
}

// Goes through get(), so a hit counts as a use and may load the value into memory.
bool KeyValueCache::contains(std::string_view key) {
    return get(key).has_value();
}

bool KeyValueCache::remove(std::string_view key) {
    std::lock_guard<std::mutex> lock(mu_);
    forget(std::string(key));
    if (db_ == nullptr) return false;
    Statement st(db_, "DELETE FROM kv WHERE key = ?1");
    int rc = st.prepared();
    if (rc == SQLITE_OK) {
        st.bindText(1, key);
        rc = st.step();
    }
    // Deleting an absent key also ends in SQLITE_DONE, so it reports true.
    if (rc == SQLITE_DONE) return true;
    if (!lostDatabase(rc))
        logWarn(kKeyValueCacheTag, "cache {}: remove failed: {}", path_, sqlite3_errstr(rc));
    return db_ != nullptr && isLost(rc);  // a lost database holds the key no more
}

bool KeyValueCache::clear() {
    std::lock_guard<std::mutex> lock(mu_);
    lru_.clear();
    index_.clear();
    memoryBytes_ = 0;
    if (db_ == nullptr) return false;
    Statement st(db_, "DELETE FROM kv");
    int rc = st.prepared();
    if (rc == SQLITE_OK) rc = st.step();
    if (rc == SQLITE_DONE) return true;
    if (!lostDatabase(rc))
        logWarn(kKeyValueCacheTag, "cache {}: clear failed: {}", path_, sqlite3_errstr(rc));
    // A replaced database is empty, which is what was asked for, provided it could be opened.
    return db_ != nullptr && isLost(rc);
}

}  // namespace platform
