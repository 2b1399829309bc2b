#include "platform/UserDefaults.h"

#include "platform/Folders.h"
#include "platform/Text.h"
#include "platform/UserDefaultsJson.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace platform {
namespace {

// Leading number of a text, as the customary text-to-number conversions read it: white space,
// an optional sign, digits, a fraction and an exponent; 0 when there is none. The same in every
// locale (a Qt application runs with the user's, where the decimal separator may be a comma).
double leadingDouble(const std::string& text) {
    std::string_view rest = text;
    while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) {
        rest.remove_prefix(1);
    }
    if (rest.starts_with('+')) {
        rest.remove_prefix(1);
        if (rest.starts_with('-')) {
            return 0;
        }
    }
    double value = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (error != std::errc() || !std::isfinite(value)) {
        return 0;
    }
    return value;
}

std::int64_t leadingInteger(const std::string& text) {
    const char* begin = text.c_str();
    while (*begin && std::isspace(static_cast<unsigned char>(*begin))) {
        ++begin;
    }
    char* end = nullptr;
    const long long value = std::strtoll(begin, &end, 10);
    return end == begin ? 0 : value;
}

std::int64_t truncatedToInteger(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    constexpr double limit = 9223372036854775807.0; // 2^63
    if (value >= limit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value <= -limit) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(value);
}

bool textIsTrue(const std::string& text) {
    std::string lowered;
    for (char c : text) {
        if (!std::isspace(static_cast<unsigned char>(c))) {
            lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    if (lowered == "yes" || lowered == "true") {
        return true;
    }
    return leadingInteger(text) != 0;
}

// The shortest decimal form that reads back to the same value, with "." in every locale.
std::string decimalText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

class MemoryDefaultsStorage final : public DefaultsStorage {
public:
    DefaultsValue::Dictionary load() override { return {}; }
    bool save(const DefaultsValue::Dictionary&) override { return true; }
};

template <typename T> T clamped(T value, const std::optional<T>& minimum, const std::optional<T>& maximum) {
    if (minimum && value < *minimum) {
        value = *minimum;
    }
    if (maximum && value > *maximum) {
        value = *maximum;
    }
    return value;
}

std::mutex& standardMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<UserDefaults>& standardStore() {
    static std::shared_ptr<UserDefaults> store;
    return store;
}

} // namespace

bool DefaultsValue::isStorable(int depthLeft) const {
    if (const auto* text = asString()) {
        return platform::isValidUtf8(*text);
    }
    if (const auto* number = asDouble()) {
        return std::isfinite(*number);
    }
    if (const auto* array = asArray()) {
        return depthLeft > 0 && std::all_of(array->begin(), array->end(), [&](const DefaultsValue& v) {
                   return v.isStorable(depthLeft - 1);
               });
    }
    if (const auto* dictionary = asDictionary()) {
        return depthLeft > 0 && std::all_of(dictionary->begin(), dictionary->end(), [&](const auto& entry) {
                   return platform::isValidUtf8(entry.first) && entry.second.isStorable(depthLeft - 1);
               });
    }
    return true;
}

std::shared_ptr<UserDefaults> UserDefaults::inMemory() {
    return std::make_shared<UserDefaults>(std::make_unique<MemoryDefaultsStorage>());
}

std::shared_ptr<UserDefaults> UserDefaults::openFile(const std::filesystem::path& file) {
    return std::make_shared<UserDefaults>(std::make_unique<JsonFileDefaultsStorage>(file));
}

std::filesystem::path UserDefaults::applicationFile(DefaultsDomain domain) {
    return configDirectory() / (domain == DefaultsDomain::studio ? "studio.json" : "engine.json");
}

std::shared_ptr<UserDefaults> UserDefaults::openApplication(DefaultsDomain domain) {
    return openFile(applicationFile(domain));
}

std::shared_ptr<UserDefaults> UserDefaults::standard() {
    std::lock_guard guard(standardMutex());
    auto& store = standardStore();
    if (!store) {
        store = inMemory();
    }
    return store;
}

void UserDefaults::setStandard(std::shared_ptr<UserDefaults> store) {
    std::lock_guard guard(standardMutex());
    standardStore() = std::move(store);
    // What the standard store holds reaches its file before the process exits.
    static const bool flushAtExit = [] {
        return std::atexit([] {
                   std::shared_ptr<UserDefaults> current;
                   {
                       std::lock_guard exitGuard(standardMutex());
                       current = standardStore();
                   }
                   if (current) {
                       current->flush();
                   }
               }) == 0;
    }();
    (void)flushAtExit;
}

UserDefaults::UserDefaults(std::unique_ptr<DefaultsStorage> storage) : storage_(std::move(storage)) {
    if (!storage_) {
        storage_ = std::make_unique<MemoryDefaultsStorage>();
    }
    values_ = storage_->load();
}

std::optional<DefaultsValue> UserDefaults::object(std::string_view key) const {
    std::lock_guard guard(mutex_);
    if (auto found = values_.find(key); found != values_.end()) {
        return found->second;
    }
    return std::nullopt;
}

bool UserDefaults::hasValue(std::string_view key) const {
    std::lock_guard guard(mutex_);
    return values_.find(key) != values_.end();
}

bool UserDefaults::boolValue(std::string_view key) const {
    const auto value = object(key);
    if (!value) {
        return false;
    }
    if (const auto* b = value->asBool()) {
        return *b;
    }
    if (const auto* i = value->asInteger()) {
        return *i != 0;
    }
    if (const auto* d = value->asDouble()) {
        return *d != 0;
    }
    if (const auto* s = value->asString()) {
        return textIsTrue(*s);
    }
    return false;
}

std::int64_t UserDefaults::integerValue(std::string_view key) const {
    const auto value = object(key);
    if (!value) {
        return 0;
    }
    if (const auto* b = value->asBool()) {
        return *b ? 1 : 0;
    }
    if (const auto* i = value->asInteger()) {
        return *i;
    }
    if (const auto* d = value->asDouble()) {
        return truncatedToInteger(*d);
    }
    if (const auto* s = value->asString()) {
        return leadingInteger(*s);
    }
    return 0;
}

double UserDefaults::doubleValue(std::string_view key) const {
    const auto value = object(key);
    if (!value) {
        return 0;
    }
    if (const auto* b = value->asBool()) {
        return *b ? 1 : 0;
    }
    if (const auto* i = value->asInteger()) {
        return static_cast<double>(*i);
    }
    if (const auto* d = value->asDouble()) {
        return *d;
    }
    if (const auto* s = value->asString()) {
        return leadingDouble(*s);
    }
    return 0;
}

std::optional<std::string> UserDefaults::stringValue(std::string_view key) const {
    const auto value = object(key);
    if (!value) {
        return std::nullopt;
    }
    if (const auto* s = value->asString()) {
        return *s;
    }
    if (const auto* b = value->asBool()) {
        return std::string(*b ? "1" : "0");
    }
    if (const auto* i = value->asInteger()) {
        return std::to_string(*i);
    }
    if (const auto* d = value->asDouble()) {
        return decimalText(*d);
    }
    return std::nullopt;
}

std::optional<DefaultsValue::Data> UserDefaults::dataValue(std::string_view key) const {
    const auto value = object(key);
    if (value && value->asData()) {
        return *value->asData();
    }
    return std::nullopt;
}

std::optional<DefaultsValue::Array> UserDefaults::arrayValue(std::string_view key) const {
    const auto value = object(key);
    if (value && value->asArray()) {
        return *value->asArray();
    }
    return std::nullopt;
}

std::optional<DefaultsValue::Dictionary> UserDefaults::dictionaryValue(std::string_view key) const {
    const auto value = object(key);
    if (value && value->asDictionary()) {
        return *value->asDictionary();
    }
    return std::nullopt;
}

DefaultsValue::Dictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard guard(mutex_);
    return values_;
}

bool UserDefaults::set(std::string_view key, DefaultsValue value) {
    if (!platform::isValidUtf8(key) || !value.isStorable()) {
        return false;
    }
    std::unique_lock guard(mutex_);
    if (auto found = values_.find(key); found != values_.end()) {
        found->second = std::move(value);
    } else {
        values_.emplace(std::string(key), std::move(value));
    }
    changed(guard);
    return true;
}

void UserDefaults::remove(std::string_view key) {
    std::unique_lock guard(mutex_);
    auto found = values_.find(key);
    if (found == values_.end()) {
        return;
    }
    values_.erase(found);
    changed(guard);
}

void UserDefaults::changed(std::unique_lock<std::mutex>& guard) {
    const bool wasClean = generation_ == writtenGeneration_;
    ++generation_;
    // A write is queued only when nothing is pending; later changes join that write.
    if (wasClean) {
        guard.unlock();
        writer_.post([this] { writePending(); });
    }
}

void UserDefaults::writePending() {
    std::unique_lock guard(mutex_);
    // Changes made while a write runs are written by this job too, after it.
    while (generation_ != writtenGeneration_) {
        const auto due = std::chrono::steady_clock::now() + writeDelay;
        wake_.wait_until(guard, due, [this] { return stopping_ || flushRequested_; });
        flushRequested_ = false;
        const std::uint64_t generation = generation_;
        const DefaultsValue::Dictionary snapshot = values_;
        guard.unlock();
        const bool ok = storage_->save(snapshot);
        guard.lock();
        writtenGeneration_ = generation;
        lastWriteOk_ = ok;
        written_.notify_all();
    }
}

void UserDefaults::flush() {
    std::unique_lock guard(mutex_);
    const std::uint64_t target = generation_;
    if (writtenGeneration_ >= target) {
        return;
    }
    flushRequested_ = true;
    wake_.notify_one();
    written_.wait(guard, [&] { return writtenGeneration_ >= target; });
}

bool UserDefaults::lastWriteSucceeded() {
    flush();
    std::lock_guard guard(mutex_);
    return lastWriteOk_;
}

UserDefaults::~UserDefaults() {
    {
        std::lock_guard guard(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    writer_.shutdown(WorkQueue::Pending::run); // what is pending is written now, without the delay
}

bool UserDefaults::read(const DefaultsKey<bool>& key) const {
    const auto value = object(key.name);
    if (!value || !(value->asBool() || value->asInteger() || value->asDouble() || value->asString())) {
        return key.defaultValue;
    }
    return boolValue(key.name);
}

std::int64_t UserDefaults::read(const DefaultsKey<std::int64_t>& key) const {
    const auto value = object(key.name);
    if (!value || !(value->asBool() || value->asInteger() || value->asDouble() || value->asString())) {
        return key.defaultValue;
    }
    if (!std::isfinite(doubleValue(key.name))) {
        return key.defaultValue;
    }
    return clamped(integerValue(key.name), key.minimum, key.maximum);
}

double UserDefaults::read(const DefaultsKey<double>& key) const {
    const auto value = object(key.name);
    if (!value || !(value->asBool() || value->asInteger() || value->asDouble() || value->asString())) {
        return key.defaultValue;
    }
    const double number = doubleValue(key.name);
    if (!std::isfinite(number)) {
        return key.defaultValue;
    }
    return clamped(number, key.minimum, key.maximum);
}

std::string UserDefaults::read(const DefaultsKey<std::string>& key) const {
    return stringValue(key.name).value_or(key.defaultValue);
}

} // namespace platform
