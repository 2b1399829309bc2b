#pragma once

#include "platform/WorkQueue.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

// The applications' typed user defaults: one store per application, values that keep their kind.
namespace platform {

// The kind of a stored value. 0 is no kind.
enum class DefaultsKind { boolean = 1, integer, real, text, data, array, dictionary };

class DefaultsValue {
public:
    using Data = std::vector<std::uint8_t>;
    using Array = std::vector<DefaultsValue>;
    using Dictionary = std::map<std::string, DefaultsValue, std::less<>>;

    DefaultsValue(bool value) : storage_(value) {}
    DefaultsValue(int value) : storage_(std::int64_t{value}) {}
    DefaultsValue(long value) : storage_(std::int64_t{value}) {}
    DefaultsValue(long long value) : storage_(std::int64_t{value}) {}
    DefaultsValue(double value) : storage_(value) {}
    DefaultsValue(std::string value) : storage_(std::move(value)) {}
    DefaultsValue(std::string_view value) : storage_(std::string(value)) {}
    DefaultsValue(const char* value) : storage_(std::string(value)) {}
    DefaultsValue(Data value) : storage_(std::move(value)) {}
    DefaultsValue(Array value) : storage_(std::move(value)) {}
    DefaultsValue(Dictionary value) : storage_(std::move(value)) {}

    DefaultsKind kind() const { return static_cast<DefaultsKind>(storage_.index() + 1); }

    // The value when it has exactly that kind, else null.
    const bool* asBool() const { return std::get_if<bool>(&storage_); }
    const std::int64_t* asInteger() const { return std::get_if<std::int64_t>(&storage_); }
    const double* asDouble() const { return std::get_if<double>(&storage_); }
    const std::string* asString() const { return std::get_if<std::string>(&storage_); }
    const Data* asData() const { return std::get_if<Data>(&storage_); }
    const Array* asArray() const { return std::get_if<Array>(&storage_); }
    const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&storage_); }

    // Arrays and dictionaries nest at most this deep (a scalar has depth 0).
    static constexpr int maxNestingDepth = 256;

    // True when every text inside is valid UTF-8, every double is finite and nesting stays within
    // maxNestingDepth: only such values are stored.
    bool isStorable() const { return isStorable(maxNestingDepth); }

    bool operator==(const DefaultsValue& other) const = default;

private:
    bool isStorable(int depthLeft) const;

    std::variant<bool, std::int64_t, double, std::string, Data, Array, Dictionary> storage_;
};

// Where a store keeps its values between runs.
class DefaultsStorage {
public:
    virtual ~DefaultsStorage() = default;
    // The stored values; an empty dictionary when there are none or they can't be read.
    virtual DefaultsValue::Dictionary load() = 0;
    // Replaces the stored values with `values`; false when they could not be written.
    virtual bool save(const DefaultsValue::Dictionary& values) = 0;
};

// A key declared once with its kind, its default and, for numbers, its range.
// T is bool, std::int64_t, double or std::string.
template <typename T> struct DefaultsKey {
    std::string_view name;
    T defaultValue;
    std::optional<T> minimum = std::nullopt;
    std::optional<T> maximum = std::nullopt;

    // The value held within the range.
    T limit(T value) const requires std::is_arithmetic_v<T> {
        if (minimum && value < *minimum) {
            return *minimum;
        }
        if (maximum && value > *maximum) {
            return *maximum;
        }
        return value;
    }
};

// The applications whose defaults live in their own file.
enum class DefaultsDomain { engine = 1, studio };

// A thread-safe store of user defaults. A change is visible to readers at once; the store's own
// writer thread saves the values shortly after (changes made meanwhile go into the same write), so
// no caller waits for the disk. The destructor and flush() write what is pending. Any thread may
// call any member; flush() and lastWriteSucceeded() wait for the disk.
class UserDefaults {
public:
    // A store that keeps its values in memory only.
    static std::shared_ptr<UserDefaults> inMemory();
    // A store backed by one JSON file (written through a temporary file and a rename, mode 0600).
    static std::shared_ptr<UserDefaults> openFile(const std::filesystem::path& file);
    // The application's file below configDirectory(): "engine.json" or "studio.json".
    static std::shared_ptr<UserDefaults> openApplication(DefaultsDomain domain);
    static std::filesystem::path applicationFile(DefaultsDomain domain);

    // The process's standard store: the one set with setStandard, else an in-memory store.
    static std::shared_ptr<UserDefaults> standard();
    static void setStandard(std::shared_ptr<UserDefaults> store);

    explicit UserDefaults(std::unique_ptr<DefaultsStorage> storage);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The stored value of any kind, or none.
    std::optional<DefaultsValue> object(std::string_view key) const;
    bool hasValue(std::string_view key) const;

    // Accessors by kind, with the customary conversions between scalars:
    // bool: false when absent; numbers are true when not zero; texts "yes"/"true" (any case) or a
    //       leading non-zero integer are true.
    // integer: 0 when absent; true is 1; doubles are truncated (and held in range); texts give their
    //          leading integer.
    // double: 0 when absent; true is 1; integers converted; texts give their leading number.
    // string: texts, and numbers written in decimal (true is "1"); none for other kinds.
    // data, array, dictionary: only a value of exactly that kind.
    bool boolValue(std::string_view key) const;
    std::int64_t integerValue(std::string_view key) const;
    double doubleValue(std::string_view key) const;
    std::optional<std::string> stringValue(std::string_view key) const;
    std::optional<DefaultsValue::Data> dataValue(std::string_view key) const;
    std::optional<DefaultsValue::Array> arrayValue(std::string_view key) const;
    std::optional<DefaultsValue::Dictionary> dictionaryValue(std::string_view key) const;

    // Every stored key and value.
    DefaultsValue::Dictionary dictionaryRepresentation() const;

    // Stores `value` under `key`. Refuses (returns false, stores nothing) a key or value that is not
    // storable (invalid UTF-8, a non-finite double).
    bool set(std::string_view key, DefaultsValue value);
    void remove(std::string_view key);

    // Writes the pending changes now and waits until they are stored.
    void flush();

    // Whether the last write to the storage succeeded (true for an in-memory store), after writing
    // what is pending.
    bool lastWriteSucceeded();

    // How long after a change the writer saves, so that a burst of changes makes one write.
    static constexpr std::chrono::milliseconds writeDelay{200};

    ~UserDefaults();

    // A declared key: its default when absent, of a kind the accessor can't read or a number that is
    // not finite, else the value read with the accessor of its kind, then held within its range.
    bool read(const DefaultsKey<bool>& key) const;
    std::int64_t read(const DefaultsKey<std::int64_t>& key) const;
    double read(const DefaultsKey<double>& key) const;
    std::string read(const DefaultsKey<std::string>& key) const;
    template <typename T> bool write(const DefaultsKey<T>& key, T value) {
        return set(key.name, DefaultsValue(std::move(value)));
    }

private:
    void changed(std::unique_lock<std::mutex>& guard);
    void writePending();

    std::unique_ptr<DefaultsStorage> storage_;
    mutable std::mutex mutex_;
    DefaultsValue::Dictionary values_;
    std::uint64_t generation_ = 0;
    std::uint64_t writtenGeneration_ = 0;
    bool flushRequested_ = false;
    bool stopping_ = false;
    bool lastWriteOk_ = true;
    std::condition_variable wake_;
    std::condition_variable written_;
    WorkQueue writer_{"DefaultsWriter"}; // its thread starts with the first change
};

} // namespace platform
