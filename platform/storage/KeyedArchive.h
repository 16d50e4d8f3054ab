// Keyed archives: an object graph written as one JSON file whose root names its class,
//     {"$class": "RootClass", "token": "…", "user": {"$class": "OVUser", "user_id": 7, …}}
// with nested objects in place. Archives outlive versions of the client, so this format is fixed:
// keys beginning with "$" are reserved.
//
// An archivable class is default-constructible and has
//     static constexpr std::string_view archiveClassName = "RootClass";
//     void encodeWithCoder(platform::KeyedArchiver& coder) const;
//     void initWithCoder(const platform::KeyedUnarchiver& coder);   // on a default-made object
//
// Files are written atomically with mode 0600. Reading a file that is missing gives nothing; one that
// is corrupt, or holds another class, gives nothing and a log line.
#pragma once

#include "platform/core/Result.h"
#include "platform/json/Json.h"

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class KeyedArchiver;
class KeyedUnarchiver;

template <class T>
concept Archivable = std::default_initializable<T> &&
    requires(const T& c, T& m, KeyedArchiver& a, const KeyedUnarchiver& u) {
    { T::archiveClassName } -> std::convertible_to<std::string_view>;
    c.encodeWithCoder(a);
    m.initWithCoder(u);
};

class KeyedArchiver {
public:
    template <Archivable T>
    static Json archivedJson(const T& root) {
        KeyedArchiver coder(T::archiveClassName);
        root.encodeWithCoder(coder);
        return std::move(coder.json_);
    }
    // Writes the archive of `root` to the file (atomic, mode 0600).
    template <Archivable T>
    static Result<void> archiveRootObject(const T& root, const std::string& path) {
        return writeArchive(archivedJson(root), path);
    }

    void encodeString(const std::string& value, std::string_view key);
    void encodeString(const std::optional<std::string>& value, std::string_view key);  // nothing → no key
    void encodeInteger(int64_t value, std::string_view key);
    void encodeDouble(double value, std::string_view key);
    void encodeBool(bool value, std::string_view key);
    void encodeJson(const Json& value, std::string_view key);

    template <Archivable T>
    void encodeObject(const T& object, std::string_view key) {
        if (reserved(key)) return;
        json_[std::string(key)] = archivedJson(object);
    }
    template <Archivable T>
    void encodeObject(const std::optional<T>& object, std::string_view key) {
        if (object) encodeObject(*object, key);
    }
    template <Archivable T>
    void encodeArray(const std::vector<T>& objects, std::string_view key) {
        if (reserved(key)) return;
        Json arr = Json::array();
        for (const T& o : objects) arr.push_back(archivedJson(o));
        json_[std::string(key)] = std::move(arr);
    }

private:
    explicit KeyedArchiver(std::string_view className);
    static bool reserved(std::string_view key);
    static Result<void> writeArchive(const Json& archive, const std::string& path);
    Json json_;
};

class KeyedUnarchiver {
public:
    // The object archived in the file, or nothing (missing file, corrupt file, another class).
    template <Archivable T>
    static std::optional<T> unarchiveObjectWithFile(const std::string& path) {
        auto archive = readArchive(path);
        if (!archive) return std::nullopt;
        return unarchiveJson<T>(*archive, path);
    }
    template <Archivable T>
    static std::optional<T> unarchiveJson(const Json& archive, std::string_view where = "archive") {
        if (!matchesClass(archive, T::archiveClassName, where)) return std::nullopt;
        T object{};
        object.initWithCoder(KeyedUnarchiver(archive));
        return object;
    }

    bool containsValue(std::string_view key) const;
    std::optional<std::string> decodeString(std::string_view key) const;  // only a text
    int64_t decodeInteger(std::string_view key) const;                    // a number, else 0
    double decodeDouble(std::string_view key) const;                      // a number, else 0
    bool decodeBool(std::string_view key) const;                          // a flag or number, else false
    std::optional<Json> decodeJson(std::string_view key) const;

    template <Archivable T>
    std::optional<T> decodeObject(std::string_view key) const {
        const Json* v = find(key);
        if (v == nullptr) return std::nullopt;
        return unarchiveJson<T>(*v, key);
    }
    // The elements of the class; others are skipped.
    template <Archivable T>
    std::vector<T> decodeArray(std::string_view key) const {
        std::vector<T> out;
        const Json* v = find(key);
        if (v == nullptr || !v->is_array()) return out;
        for (const Json& e : *v) {
            if (auto o = unarchiveJson<T>(e, key)) out.push_back(std::move(*o));
        }
        return out;
    }

private:
    explicit KeyedUnarchiver(const Json& object) : json_(object) {}
    const Json* find(std::string_view key) const;
    static std::optional<Json> readArchive(const std::string& path);
    static bool matchesClass(const Json& archive, std::string_view className, std::string_view where);
    const Json& json_;
};

}  // namespace platform
