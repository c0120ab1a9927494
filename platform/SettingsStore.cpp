/*
 * Fixed-size records are built on the store's virtual binary reader and writer, copying the raw
 * bytes either way, so every store gets them without code of its own.
 */
#include "platform/SettingsStore.h"

#include <cstring>

namespace lumora::platform {

bool SettingsStore::ReadRecord(const std::string& key, const std::string& name, void* record,
                               size_t size) {
    auto data = ReadBinary(key, name);
    // Example: 12 stored bytes asked for as a 16-byte record return false and leave record
    // untouched.
    if (!data || data->size() != size) return false;
    if (size) std::memcpy(record, data->data(), size);
    return true;
}

void SettingsStore::WriteRecord(const std::string& key, const std::string& name, const void* record,
                                size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(record);
    WriteBinary(key, name, std::vector<uint8_t>(bytes, bytes + size));
}

} // namespace lumora::platform
