// The per-user settings store: named, typed values grouped under keys such as
// "Software\Tessaly\Brix Explorer". A value that is missing, or stored with
// another type than the one asked for, reads as std::nullopt and the caller
// uses its default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumora::platform {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    virtual std::optional<std::string> ReadString(const std::string& key,
                                                  const std::string& name) = 0;
    virtual std::optional<std::vector<uint8_t>> ReadBinary(const std::string& key,
                                                           const std::string& name) = 0;
    virtual std::optional<int32_t> ReadInteger(const std::string& key, const std::string& name) = 0;

    // Writers create the key when it is missing and replace a value of the same
    // name whatever its type. Failures throw (ELumoraError and its subclasses).
    virtual void WriteString(const std::string& key, const std::string& name,
                             const std::string& value) = 0;
    virtual void WriteBinary(const std::string& key, const std::string& name,
                             const std::vector<uint8_t>& value) = 0;
    virtual void WriteInteger(const std::string& key, const std::string& name, int32_t value) = 0;

    // Returns whether a value was removed.
    virtual bool DeleteValue(const std::string& key, const std::string& name) = 0;

    // Fixed-size binary records ("VControls6014" and friends): copies the stored
    // bytes over record only when the value exists with exactly size bytes, so a
    // short or overlong value never leaves a half-filled record. Returns whether
    // it copied.
    bool ReadRecord(const std::string& key, const std::string& name, void* record, size_t size);
    void WriteRecord(const std::string& key, const std::string& name, const void* record,
                     size_t size);

    std::string ReadString(const std::string& key, const std::string& name,
                           const std::string& fallback) {
        return ReadString(key, name).value_or(fallback);
    }

    // Several writes that belong together (the settings saved at close):
    // between BeginBatch and the matching EndBatch a store may keep what is
    // written and write each changed file once, at the end. Reads see the
    // values written so far. Batches nest; the outermost EndBatch writes.
    // EndBatch returns false when a file could not be written (that file
    // keeps its earlier content); it never throws.
    virtual void BeginBatch() {}
    virtual bool EndBatch() { return true; }
};

// Keeps a batch open for its lifetime.
class SettingsBatch {
public:
    explicit SettingsBatch(SettingsStore& store) : store_(&store) { store_->BeginBatch(); }
    ~SettingsBatch() { End(); }
    SettingsBatch(const SettingsBatch&) = delete;
    SettingsBatch& operator=(const SettingsBatch&) = delete;

    // Ends the batch now; later calls return true and do nothing.
    bool End() {
        if (!store_) return true;
        return std::exchange(store_, nullptr)->EndBatch();
    }

private:
    SettingsStore* store_;
};

} // namespace lumora::platform
