/*
 * Reads and writes Somnia's one stored value in a line-based settings file, where each value line
 * is "type name=value": names and str values use %XX escapes, bin values are hex and int values
 * decimal. Read loads at most MaxFileSize bytes through ReadContent, splits them with ForEachLine
 * and keeps the last valid line named ValueName. Write builds the new line, creates the folder,
 * follows symbolic links to the real file, rereads it strictly, keeps every other valid line and
 * replaces the file through a temporary file and a rename. EscapeSettingText and ParseSettingLine
 * must agree on the escape rules for a written value to read back.
 */
#include "screensaver/ScriptSetting.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace somnia {

namespace {

// Escapes are written in upper case; HexValue accepts both cases when reading.
constexpr char HexDigits[] = "0123456789ABCDEF";

// Returns -1 for any character that is not a hex digit, which callers treat as invalid.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Decodes text[begin, end) into out, e.g. "a%3Db" gives "a=b". Fails on a raw control byte or on a
// '%' without two hex digits inside the range.
bool Unescape(const std::string& text, size_t begin, size_t end, std::string& out) {
    out.clear();
    for (size_t i = begin; i < end; ++i) {
        const char c = text[i];
        // A raw control character means the line was damaged.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
        if (c != '%') {
            out += c;
            continue;
        }
        // For a '%' at i the digits sit at i+1 and i+2, so i+2 must still be below end.
        if (i + 2 >= end) return false;
        const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
        if (high < 0 || low < 0) return false;
        out += char(high * 16 + low);
        i += 2;
    }
    return true;
}

// A bin value is an even count of hex digits; an empty value passes.
bool ValidHex(const std::string& text) {
    if (text.size() % 2 != 0) return false;
    for (char c : text)
        if (HexValue(c) < 0) return false;
    return true;
}

// Accepts what fits a signed 32-bit int: an optional '-', then 1 to 10 digits, summed in 64 bits
// so "4294967295" is rejected while "-2147483648" passes. A leading '+' is rejected.
bool ValidInteger(std::string text) {
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) text.erase(0, 1);
    if (text.empty() || text.size() > 10) return false;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return negative ? -value >= INT32_MIN : value <= INT32_MAX;
}

// Adds a slash only when missing, so "" becomes "/" and "/a/" stays as it is.
std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// XDG_CONFIG_HOME counts only when absolute; otherwise HOME, then the password entry's home, then
// "/" as the last resort, each followed by ".config/lumora/".
std::string ConfigFolder() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        return WithSlash(config) + "lumora/";
    std::string home;
    if (const char* env = std::getenv("HOME"); env && *env)
        home = env;
    else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir)
        home = pw->pw_dir;
    else
        home = "/";
    return WithSlash(home) + ".config/lumora/";
}

// The key's backslashes become dots: "Software\\Tessaly\\Brix Screen Saver" gives
// "Software.Tessaly.Brix Screen Saver.conf" in folder.
std::string FileOfKey(const std::string& folder) {
    std::string name = ScriptSetting::Key;
    for (char& c : name)
        if (c == '\\') c = '.';
    return folder + name + ".conf";
}

std::string Reason(int error) {
    return std::strerror(error);
}

// The file content, at most MaxFileSize bytes (a line cut there is dropped).
// Only a regular file is read, and opening never waits (a pipe in its place
// would). forWriting: anything that would make a rewrite lose values (an
// unreadable, oversized or odd file) sets error instead.
std::string ReadContent(const std::string& path, bool forWriting, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // A missing file (ENOENT) is no error even for writing: it reads as empty and Write creates
    // it.
    if (fd < 0) {
        if (errno != ENOENT && forWriting)
            error = "Cannot read \"" + path + "\": " + Reason(errno) + ".";
        return {};
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        const std::string text = "The settings file \"" + path + "\" is not a regular file";
        if (forWriting)
            error = text + "; it is left as it is.";
        else
            std::fprintf(stderr, "Somnia: %s; it is not used.\n", text.c_str());
        return {};
    }
    // Only the writer refuses an oversized file up front; the reader reads the first MaxFileSize
    // bytes instead.
    if (forWriting && uint64_t(st.st_size) > ScriptSetting::MaxFileSize) {
        ::close(fd);
        error = "The settings file \"" + path + "\" is larger than 4 MiB; it is left as it is.";
        return {};
    }
    std::string content;
    char buffer[16384];
    bool cut = false;
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && forWriting) error = "Cannot read \"" + path + "\": " + Reason(errno) + ".";
        if (n <= 0) break;
        size_t count = size_t(n);
        // The buffer that crosses MaxFileSize is trimmed to fit, and cut ends the loop after it.
        if (content.size() + count > ScriptSetting::MaxFileSize) {
            count = ScriptSetting::MaxFileSize - content.size();
            cut = true;
        }
        content.append(buffer, count);
        if (cut) break;
    }
    ::close(fd);
    // The writer saw st_size within the limit, so reaching the limit means the file grew meanwhile
    // and the rewrite is refused.
    if (cut && forWriting) error = "The settings file \"" + path + "\" grew while it was read.";
    if (cut) {
        // Drops everything after the last LF, so a line cut at the limit is never parsed; with no
        // LF at all the content becomes empty.
        const size_t lastFeed = content.rfind('\n');
        content.erase(lastFeed == std::string::npos ? 0 : lastFeed + 1);
    }
    return content;
}

// Calls take(line) for every line of content, without its LF and CR.
template <typename Take> void ForEachLine(const std::string& content, Take take) {
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(start, end - start);
        start = end + 1;
        // A CR before the LF is removed, so files with CRLF endings parse the same.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Lines over MaxLineLength are skipped; in Write this drops them from the rewritten file.
        if (line.size() <= ScriptSetting::MaxLineLength) take(line);
    }
}

// The file that a write to path replaces: path with the symbolic links of its
// last component followed.
std::optional<std::string> WriteTarget(std::string path) {
    // At most 40 links are followed; more is treated as a loop and gives nullopt. A relative
    // target is resolved against the folder of the link itself.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        // A path that does not exist yet is the target itself, so Write can create it.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        char link[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), link, sizeof link - 1);
        // readlink does not terminate the text, so n is used as its length; n <= 0 counts as
        // failure.
        if (n <= 0) return std::nullopt;
        const std::string target(link, size_t(n));
        if (target[0] == '/')
            path = target;
        else
            path = path.substr(0, path.rfind('/') + 1) + target;
    }
    return std::nullopt;
}

// Creates every prefix that ends before a '/', starting after a leading slash, and ignores EEXIST:
// "/h/u/.config/lumora/" makes "/h", "/h/u", "/h/u/.config" and "/h/u/.config/lumora". The final
// stat decides success, so the folder must end up a directory.
bool MakeFolders(const std::string& folder) {
    for (size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Writes content to a temporary file beside target and renames it over target.
std::string ReplaceFile(const std::string& target, const std::string& content) {
    const size_t slash = target.rfind('/');
    const std::string folder = target.substr(0, slash + 1);
    // The temporary name follows Lumora's pattern, so that Lumora clears one
    // left behind by a Somnia that was killed half-way.
    std::string temporary = folder + "." + target.substr(slash + 1) + ".lumora-" +
                            std::to_string(::getpid()) + "-XXXXXX";
    // mkostemp fills in the XXXXXX and creates the file exclusively; O_CLOEXEC keeps the
    // descriptor out of started programs.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return "Cannot write in \"" + folder + "\": " + Reason(errno) + ".";
    mode_t mode;
    struct stat old {};
    // An existing file keeps its permission bits; a new one gets 0666 minus the umask, e.g. umask
    // 022 gives 0644. The umask can only be read by setting it, so it is set back at once.
    if (::stat(target.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    int error = 0;
    // Loops over short writes; a write of zero bytes is taken as EIO so the loop cannot spin.
    for (size_t done = 0; done < content.size() && !error;) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            error = n < 0 ? errno : EIO;
        else
            done += size_t(n);
    }
    if (!error && ::fchmod(fd, mode) != 0) error = errno;
    // fsync before the rename puts the content on disk before the name points at it.
    if (!error && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    // rename replaces target in one step, so readers see the whole old file or the whole new one.
    if (!error && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    if (error) {
        ::unlink(temporary.c_str());
        return "Cannot write \"" + target + "\": " + Reason(error) + ".";
    }
    return {};
}

} // namespace

// Escapes to %XX with upper-case digits: "50%=x" gives "50%25%3Dx". Bytes from 0x80 up pass
// unchanged.
std::string EscapeSettingText(const std::string& text) {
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

// A value line is "type name=value": type ends at the first space, name runs from there to the
// first '=', which must come after that space. Empty and '#' lines are no values. Only str, bin
// and int are accepted; str text is unescaped, bin and int text is kept raw after validation.
bool ParseSettingLine(const std::string& line, std::string& type, std::string& name,
                      std::string& text) {
    if (line.empty() || line[0] == '#') return false;
    const size_t space = line.find(' ');
    const size_t equals = line.find('=');
    if (space == std::string::npos || equals == std::string::npos || equals < space) return false;
    type = line.substr(0, space);
    if (!Unescape(line, space + 1, equals, name)) return false;
    const std::string value = line.substr(equals + 1);
    if (type == "str") return Unescape(value, 0, value.size(), text);
    text = value;
    if (type == "bin") return ValidHex(value);
    if (type == "int") return ValidInteger(value);
    return false;
}

// The default constructor delegates with the folder ConfigFolder picks.
ScriptSetting::ScriptSetting() : ScriptSetting(ConfigFolder()) {}

ScriptSetting::ScriptSetting(std::string folder) : folder_(WithSlash(std::move(folder))) {
    file_ = FileOfKey(folder_);
}

std::string ScriptSetting::Read() const {
    std::string error;
    std::string found;
    bool isText = false;
    // Read passes forWriting false, so errors are dropped and a missing or odd file just gives "".
    ForEachLine(ReadContent(file_, false, error), [&](const std::string& line) {
        std::string type, name, text;
        if (!ParseSettingLine(line, type, name, text) || name != ValueName) return;
        // The last valid line wins, whatever its type.
        isText = type == "str";
        found = std::move(text);
    });
    // A last line of type bin or int makes the result empty even if an earlier str line matched.
    return isText ? found : std::string();
}

std::string ScriptSetting::Write(const std::string& path) const {
    const std::string newLine = std::string("str ") + ValueName + "=" + EscapeSettingText(path);
    // A longer line would be skipped by ForEachLine on the next Read, so it is refused before
    // anything is touched.
    if (newLine.size() > MaxLineLength) return "The script path is too long to be stored.";
    if (!MakeFolders(folder_)) return "Cannot create the folder \"" + folder_ + "\".";
    const auto target = WriteTarget(file_);
    if (!target) return "The settings file \"" + file_ + "\" is a loop of symbolic links.";

    std::string error;
    // The strict read stops the rewrite on any problem that would lose existing values.
    const std::string old = ReadContent(*target, true, error);
    if (!error.empty()) return error;
    // The header is written anew each time; old '#' lines are dropped because ParseSettingLine
    // rejects them.
    std::string content = std::string("# Somnia settings: ") + Key + "\n";
    ForEachLine(old, [&](const std::string& line) {
        std::string type, name, text;
        // Broken lines go; valid values of other names stay as they were.
        if (ParseSettingLine(line, type, name, text) && name != ValueName) content += line + "\n";
    });
    // Earlier lines of ValueName were left out above, so the file holds exactly one, last.
    content += newLine + "\n";
    if (content.size() > MaxFileSize)
        return "The settings file \"" + *target + "\" would grow past 4 MiB; it is left as it is.";
    return ReplaceFile(*target, content);
}

} // namespace somnia
