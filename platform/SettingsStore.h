// The per-user settings store: named, typed values grouped under keys such as
// "Software\Tessaly\Brix Explorer". A value that is missing, or stored with
// another type than the one asked for, reads as std::nullopt and the caller
// uses its default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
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
};

} // namespace lumora::platform
