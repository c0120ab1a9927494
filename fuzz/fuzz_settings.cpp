// Feeds arbitrary bytes to the settings file parser, as a file damaged by a
// crash or edited by hand would reach it. Every value it keeps must write
// back as one line that parses to the same value.
#include "platform/FileSettingsStore.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using lumora::platform::FileSettingsStore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string content(reinterpret_cast<const char*>(data), size);
    for (const auto& value : FileSettingsStore::Parse(content)) {
        const std::string line = FileSettingsStore::FormatLine(value);
        if (line.find('\n') != std::string::npos) std::abort();
        const auto again = FileSettingsStore::Parse(line);
        if (again.size() != 1) std::abort();
        const auto& back = again.front();
        if (back.type != value.type || back.name != value.name || back.text != value.text ||
            back.data != value.data || back.number != value.number)
            std::abort();
    }
    return 0;
}
