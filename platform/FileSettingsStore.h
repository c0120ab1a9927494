// Settings kept as plain text files, one file per key, one value per line.
// The format is described in docs/settings-format.md; other programs (the
// screen saver) read and write it with a few lines of their own, so any change
// here must keep that document true.
#pragma once

#include "platform/SettingsStore.h"

#include <map>
#include <string>
#include <vector>

namespace lumora::platform {

class FileSettingsStore : public SettingsStore {
public:
    // Lines longer than this are skipped on reading and refused on writing.
    static constexpr size_t MaxLineLength = 65536;
    // Reading stops after this many bytes of one file. A larger file is never
    // rewritten (its tail would be lost), and no write makes a file larger.
    static constexpr size_t MaxFileSize = 4 * 1024 * 1024;

    // Files in $XDG_CONFIG_HOME/lumora/ (~/.config/lumora/ when unset).
    FileSettingsStore();
    // Files in folder (created on the first write).
    explicit FileSettingsStore(std::string folder);

    // "Software\Tessaly\Brix Explorer" -> <folder>/Software.Tessaly.Brix Explorer.conf.
    // Throws std::invalid_argument for a key with an empty part or a part
    // holding '/', '.' or a control character.
    std::string FileOfKey(const std::string& key) const;
    const std::string& Folder() const { return folder_; }

    std::optional<std::string> ReadString(const std::string& key, const std::string& name) override;
    std::optional<std::vector<uint8_t>> ReadBinary(const std::string& key,
                                                   const std::string& name) override;
    std::optional<int32_t> ReadInteger(const std::string& key, const std::string& name) override;
    void WriteString(const std::string& key, const std::string& name,
                     const std::string& value) override;
    void WriteBinary(const std::string& key, const std::string& name,
                     const std::vector<uint8_t>& value) override;
    void WriteInteger(const std::string& key, const std::string& name, int32_t value) override;
    bool DeleteValue(const std::string& key, const std::string& name) override;
    using SettingsStore::ReadString;

    // Within a batch every check a write makes (the file can be read back,
    // the line and the file stay under their limits) still happens at the
    // write, which throws as it would otherwise; only the rewrite of the
    // file waits for the end. A file that cannot be written then is named
    // on stderr and keeps its earlier content.
    void BeginBatch() override;
    bool EndBatch() override;

    enum class ValueType { String, Binary, Integer };
    struct Value {
        ValueType type;
        std::string name;
        std::string text;          // String
        std::vector<uint8_t> data; // Binary
        int32_t number = 0;        // Integer
    };

    // The format itself, for tests and tools. Parse skips every line that is
    // not a well-formed value; a later line of the same name replaces an
    // earlier one.
    static std::vector<Value> Parse(const std::string& content);
    static std::string FormatLine(const Value& value);
    static std::string Escape(const std::string& text);

private:
    // Only regular files are read; anything else (a pipe, a folder) holds no
    // values and is reported once on stderr. forWriting: a file that exists
    // but cannot be read in full throws instead, so a rewrite never drops values.
    // Within a batch, the values written so far.
    std::vector<Value> Load(const std::string& key, bool forWriting = false) const;
    void Store(const std::string& key, Value value);
    // Replaces the file of key with values, at once or at the batch's end.
    void Save(const std::string& key, std::vector<Value> values, std::string content);
    const Value* Find(const std::vector<Value>& values, const std::string& name,
                      ValueType type) const;

    std::string folder_;
    int batchDepth_ = 0;
    // Within a batch: every file written to, with its values and content.
    struct Pending {
        std::vector<Value> values;
        std::string content;
    };
    std::map<std::string, Pending> pending_;
};

} // namespace lumora::platform
