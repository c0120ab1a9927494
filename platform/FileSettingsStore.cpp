/*
 * Stores each settings key as one text file of lines "type name=value", where type is str, bin or
 * int. A write goes through Store or DeleteValue: they load the key's current values (inside a
 * batch, the pending ones), change one, format the whole file again and hand it to Save, which
 * writes at once or at the outermost EndBatch. A read parses the file anew on every call unless
 * the key is pending in a batch. Escaping of names and strings and hex for binary keep each value
 * on one line.
 */
#include "platform/FileSettingsStore.h"

#include "common/AtomicFile.h"
#include "common/Stream.h"
#include "platform/AppFolders.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace lumora::platform {

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reverses Escape: "50%25" gives "50%". A '%' without two following characters, or followed by
// non-hex characters, rejects the whole line. Lower-case hex digits are accepted, though Escape
// writes upper case.
std::optional<std::string> Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // The writer escapes every control character; a raw one means damage.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
        if (c != '%') {
            out += c;
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += char(high * 16 + low);
        i += 2;
    }
    return out;
}

// An odd length or any non-hex character rejects the line; "0aFF" gives {0x0A, 0xFF}. Empty text
// gives an empty vector, so an empty binary value reads back.
std::optional<std::vector<uint8_t>> DecodeHex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        int high = HexValue(text[i]), low = HexValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(uint8_t(high * 16 + low));
    }
    return out;
}

// Accepts an optional '-' and one to ten digits, with no '+' or spaces. Ten digits can't overflow
// the 64-bit sum, so the range check afterwards refuses "2147483648" while "-2147483648" passes. A
// lone "-" is refused.
std::optional<int32_t> DecodeInteger(std::string_view text) {
    bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    if (text.empty() || text.size() > 10) return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return int32_t(value);
}

// Only the first space and the first '=' split the line, so a name may hold spaces but never a raw
// '=', which Escape always escapes. For example, "int Left=-5" gives an Integer named "Left"
// holding -5. A trailing '\r' is dropped first. On any failure the caller skips the line.
std::optional<FileSettingsStore::Value> ParseLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') return std::nullopt;
    size_t space = line.find(' ');
    size_t equals = line.find('=');
    if (space == std::string_view::npos || equals == std::string_view::npos || equals < space)
        return std::nullopt;
    std::string_view type = line.substr(0, space);
    auto name = Unescape(line.substr(space + 1, equals - space - 1));
    if (!name) return std::nullopt;
    std::string_view text = line.substr(equals + 1);
    FileSettingsStore::Value value{
        FileSettingsStore::ValueType::String, std::move(*name), {}, {}, 0};
    if (type == "str") {
        auto decoded = Unescape(text);
        if (!decoded) return std::nullopt;
        value.text = std::move(*decoded);
    } else if (type == "bin") {
        auto decoded = DecodeHex(text);
        if (!decoded) return std::nullopt;
        value.type = FileSettingsStore::ValueType::Binary;
        value.data = std::move(*decoded);
    } else if (type == "int") {
        auto decoded = DecodeInteger(text);
        if (!decoded) return std::nullopt;
        value.type = FileSettingsStore::ValueType::Integer;
        value.number = *decoded;
    } else {
        return std::nullopt;
    }
    return value;
}

// Says once per file and run, on stderr, why its values are not used or not saved.
void TellOnce(const std::string& path, const std::string& text) {
    static std::mutex mutex;
    static std::set<std::string> told;
    std::lock_guard lock(mutex);
    // The set stops growing at 256 paths; after that, new paths print nothing. A path already told
    // prints no second message, even when the text differs.
    if (told.size() < 256 && told.insert(path).second) std::fprintf(stderr, "%s\n", text.c_str());
}

// Reads at most limit bytes of the file; a missing file is empty. When the
// file is longer, the line cut at the limit is dropped.
// Only a regular file is read, and opening never blocks (a pipe put in the
// file's place would otherwise wait for a writer for ever); anything else
// reads as empty. forWriting: a file that exists but cannot be read in full
// throws instead, so a rewrite never drops values.
std::string ReadFilePrefix(const std::string& path, size_t limit, bool forWriting) {
    // O_NONBLOCK keeps open from waiting on a FIFO; the S_ISREG check below then refuses it.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // Rewriting a file that exists but cannot be read would lose its
        // other values; only a missing file counts as empty.
        if (errno != ENOENT && errno != ENOTDIR && forWriting)
            throw EFOpenError("Cannot open file \"" + path + "\". " + std::strerror(errno));
        return {};
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        const std::string text =
            "Settings file \"" + path + "\" is not a regular file; it is left as it is.";
        if (forWriting) throw EFOpenError(text);
        TellOnce(path, text + " Lumora uses its default settings.");
        return {};
    }
    // This is checked before reading: a file past the limit would be cut, and rewriting the cut
    // content would drop its tail.
    if (forWriting && uint64_t(st.st_size) > limit) {
        ::close(fd);
        // Only the first part is ever read; rewriting from it would cut the rest.
        const std::string text = "Settings file \"" + path + "\" is larger than " +
                                 std::to_string(limit / (1024 * 1024)) +
                                 " MiB; it is left as it is and settings are not saved to it.";
        TellOnce(path, text);
        throw ELumoraError(text);
    }
    std::string content;
    char buffer[16384];
    bool more = true;
    bool failed = false;
    // Reads in 16 KiB chunks and retries on EINTR; a read error or end of file ends the loop. When
    // a chunk would pass limit, only the bytes up to limit are kept and more turns false.
    while (more) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) break;
        size_t count = size_t(n);
        if (content.size() + count > limit) {
            count = limit - content.size();
            more = false;
        }
        content.append(buffer, count);
    }
    ::close(fd);
    if (failed && forWriting) throw EFOpenError("Cannot read file \"" + path + "\".");
    // For a write, fstat already showed a size of at most limit, so reaching the limit here means
    // the file grew between fstat and the reads.
    if (!more && forWriting) throw ELumoraError("Settings file \"" + path + "\" grew while read.");
    // For a plain read, drops the partial last line. With limit 10 and a file "a\nbbbbbbbbbbbb",
    // only "a\n" stays; text with no newline at all becomes empty.
    if (!more)
        content.erase(content.rfind('\n') == std::string::npos ? 0 : content.rfind('\n') + 1);
    return content;
}

std::string FileContent(const std::string& key,
                        const std::vector<FileSettingsStore::Value>& values) {
    // Parse skips this comment line. The key has already passed FileOfKey, which refuses control
    // characters, so the header stays on one line.
    std::string content = "# Lumora settings: " + key + "\n";
    for (const auto& v : values)
        content += FileSettingsStore::FormatLine(v) + "\n";
    return content;
}

void WriteFile(const std::string& path, const std::string& content) {
    WriteFileAtomically(path,
                        [&](TStream& out) { out.WriteBuffer(content.data(), content.size()); });
}

} // namespace

FileSettingsStore::FileSettingsStore() : FileSettingsStore(AppFolders::ConfigFolder()) {}

FileSettingsStore::FileSettingsStore(std::string folder) : folder_(std::move(folder)) {
    // An empty folder becomes "/", so every file name is folder_ + name.
    if (folder_.empty() || folder_.back() != '/') folder_ += '/';
}

// Parts split at '\\' are joined with '.'. Refusing '.' inside a part keeps two keys from naming
// one file and rules out "..". Refusing '/' keeps the file inside folder_. An empty key, or a
// leading, trailing or doubled '\\', gives an empty part and throws.
std::string FileSettingsStore::FileOfKey(const std::string& key) const {
    std::string name;
    size_t start = 0;
    while (true) {
        size_t end = key.find('\\', start);
        std::string_view part = std::string_view(key).substr(
            start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty()) throw std::invalid_argument("Invalid settings key \"" + key + "\"");
        for (unsigned char c : part)
            if (c == '/' || c == '.' || c < 0x20 || c == 0x7F)
                throw std::invalid_argument("Invalid settings key \"" + key + "\"");
        if (!name.empty()) name += '.';
        name += part;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return folder_ + name + ".conf";
}

// Bytes 0x80 and above pass unchanged, so UTF-8 text stays readable. '%' is escaped so Unescape
// never misreads a literal percent sign, and '=' so a name can't end early: "a=b" becomes "a%3Db".
std::string FileSettingsStore::Escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c == '%' || c == '=' || c < 0x20 || c == 0x7F) {
            out += '%';
            out += HexDigits[c >> 4];
            out += HexDigits[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

std::string FileSettingsStore::FormatLine(const Value& value) {
    std::string line;
    switch (value.type) {
    case ValueType::String:
        line = "str " + Escape(value.name) + "=" + Escape(value.text);
        break;
    // Writes two upper-case hex digits per byte, which DecodeHex reads back: {0x0A, 0xFF} becomes
    // "0AFF".
    case ValueType::Binary:
        line = "bin " + Escape(value.name) + "=";
        line.reserve(line.size() + value.data.size() * 2);
        for (uint8_t b : value.data) {
            line += HexDigits[b >> 4];
            line += HexDigits[b & 15];
        }
        break;
    case ValueType::Integer:
        line = "int " + Escape(value.name) + "=" + std::to_string(value.number);
        break;
    }
    return line;
}

std::vector<FileSettingsStore::Value> FileSettingsStore::Parse(const std::string& content) {
    std::vector<Value> values;
    std::unordered_map<std::string, size_t> index;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        std::string_view line(content.data() + start, end - start);
        start = end + 1;
        // An over-long line is skipped whole. Lines split at '\n' only; ParseLine strips a '\r'.
        if (line.size() > MaxLineLength) continue;
        auto value = ParseLine(line);
        if (!value) continue;
        // A later line of a known name overwrites the earlier entry at its first position. Names
        // are therefore unique in the result, which Find and Store rely on.
        if (auto it = index.find(value->name); it != index.end()) {
            values[it->second] = std::move(*value);
        } else {
            index.emplace(value->name, values.size());
            values.push_back(std::move(*value));
        }
    }
    return values;
}

std::vector<FileSettingsStore::Value> FileSettingsStore::Load(const std::string& key,
                                                              bool forWriting) const {
    // Inside a batch, reads and rewrites of a key see the values written so far, not the file
    // still on disk.
    if (auto it = pending_.find(key); it != pending_.end()) return it->second.values;
    return Parse(ReadFilePrefix(FileOfKey(key), MaxFileSize, forWriting));
}

// Returns null when the first value of that name has another type, so a value written as int reads
// as absent through ReadString.
const FileSettingsStore::Value* FileSettingsStore::Find(const std::vector<Value>& values,
                                                        const std::string& name,
                                                        ValueType type) const {
    for (const auto& value : values)
        if (value.name == name) return value.type == type ? &value : nullptr;
    return nullptr;
}

void FileSettingsStore::Store(const std::string& key, Value value) {
    std::string path = FileOfKey(key);
    const std::string name = value.name;
    // The line is formatted and measured before the file is touched, so a too-long value throws
    // without reading or writing anything.
    std::string newLine = FormatLine(value);
    if (newLine.size() > MaxLineLength)
        throw ELumoraError("Settings value \"" + value.name + "\" is too long.");
    // forWriting makes an existing file that can't be read in full, or that is oversized, throw
    // here rather than look empty and be overwritten.
    auto values = Load(key, true);
    bool replaced = false;
    for (auto& old : values)
        if (old.name == value.name) {
            old = std::move(value);
            replaced = true;
            break;
        }
    if (!replaced) values.push_back(std::move(value));

    std::string content = FileContent(key, values);
    // Readers stop at the limit: a value written past it would be lost.
    if (content.size() > MaxFileSize) {
        const std::string text = "Settings file \"" + path + "\" would grow past " +
                                 std::to_string(MaxFileSize / (1024 * 1024)) + " MiB; \"" + name +
                                 "\" is not saved.";
        TellOnce(path, text);
        throw ELumoraError(text);
    }
    Save(key, std::move(values), std::move(content));
}

void FileSettingsStore::Save(const std::string& key, std::vector<Value> values,
                             std::string content) {
    // The folder is created even inside a batch, so failing to create it throws at the write and
    // not at EndBatch.
    if (!AppFolders::EnsureFolder(folder_))
        throw EFOpenError("Cannot create folder \"" + folder_ + "\".");
    if (batchDepth_ > 0) {
        // A later write to the same key replaces the earlier pending entry; its values already
        // include the earlier ones, because Load returned them.
        pending_[key] = Pending{std::move(values), std::move(content)};
        return;
    }
    WriteFile(FileOfKey(key), content);
}

void FileSettingsStore::BeginBatch() {
    ++batchDepth_;
}

bool FileSettingsStore::EndBatch() {
    // An EndBatch without a matching BeginBatch returns true and does nothing; only the outermost
    // one writes.
    if (batchDepth_ == 0 || --batchDepth_ > 0) return true;
    bool written = true;
    // std::exchange empties pending_ before any write, so after a failure reads go back to the
    // file on disk and nothing stays queued.
    for (const auto& [key, pending] : std::exchange(pending_, {})) {
        const std::string path = FileOfKey(key);
        // Each file is written on its own. A failure is reported, the remaining files are still
        // written, and false is returned at the end.
        try {
            WriteFile(path, pending.content);
        } catch (const std::exception& e) {
            written = false;
            TellOnce(path, "Settings file \"" + path + "\" is not saved: " + e.what());
        }
    }
    return written;
}

std::optional<std::string> FileSettingsStore::ReadString(const std::string& key,
                                                         const std::string& name) {
    // A missing or non-regular file reads as having no values, and a value of another type reads
    // as absent.
    auto values = Load(key);
    if (const Value* v = Find(values, name, ValueType::String)) return v->text;
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> FileSettingsStore::ReadBinary(const std::string& key,
                                                                  const std::string& name) {
    auto values = Load(key);
    if (const Value* v = Find(values, name, ValueType::Binary)) return v->data;
    return std::nullopt;
}

std::optional<int32_t> FileSettingsStore::ReadInteger(const std::string& key,
                                                      const std::string& name) {
    auto values = Load(key);
    if (const Value* v = Find(values, name, ValueType::Integer)) return v->number;
    return std::nullopt;
}

void FileSettingsStore::WriteString(const std::string& key, const std::string& name,
                                    const std::string& value) {
    Store(key, Value{ValueType::String, name, value, {}, 0});
}

void FileSettingsStore::WriteBinary(const std::string& key, const std::string& name,
                                    const std::vector<uint8_t>& value) {
    Store(key, Value{ValueType::Binary, name, {}, value, 0});
}

void FileSettingsStore::WriteInteger(const std::string& key, const std::string& name,
                                     int32_t value) {
    Store(key, Value{ValueType::Integer, name, {}, {}, value});
}

// Removes every value of the name. When there is none, nothing is written and the folder is not
// created.
bool FileSettingsStore::DeleteValue(const std::string& key, const std::string& name) {
    auto values = Load(key, true);
    size_t before = values.size();
    std::erase_if(values, [&](const Value& v) { return v.name == name; });
    if (values.size() == before) return false;
    std::string content = FileContent(key, values);
    Save(key, std::move(values), std::move(content));
    return true;
}

} // namespace lumora::platform
