/*
 * Reads and writes the text of SSQ slideshow scripts. Decoding works on views into the whole file:
 * DecodeSsqHeader collects the first value of each header key and the numbered directory entries,
 * FindFirstSsqSlide and SeekSsqSlide find "[n]" marks, and DecodeSsqSlide parses the section at a
 * cursor and moves the cursor to the next "[". LocateSsqFolder turns a stored folder entry into an
 * existing local folder, trying exact and case-blind walks from the root and then from the
 * script's folder. Encoding appends CR LF lines: AppendSsqHead writes the header and directory,
 * and AppendSsqSlide writes one section with default values left out. SsqEntryFromSlide converts a
 * decoded slide into the −1/−2 conventions the encoder tests.
 */
#include "slideshow/SsqScript.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <dirent.h>
#include <limits>
#include <sys/stat.h>

namespace lumora {

namespace {

// ASCII only: bytes outside a–z, including those of multi-byte UTF-8 characters, pass unchanged,
// so SameText ignores case only for ASCII letters.
char Upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i])) return false;
    return true;
}

// Walks the lines of text from pos; CR, LF and CR LF all end a line, and a
// final line end does not start another (empty) line.
class LineReader {
public:
    LineReader(std::string_view text, size_t pos = 0) : text_(text), pos_(pos) {}
    // Example: "a\r\nb\n" yields "a", then "b", then false; "a\n\nb" yields "a", "", "b". pos_ =
    // end + 1 steps over the CR or LF, and the check below also steps over the LF of a CR LF pair.
    // When no line end remains, end is text_.size(), so pos_ passes the end and the next call
    // returns false.
    bool Next(std::string_view& line) {
        if (pos_ >= text_.size()) return false;
        size_t end = text_.find_first_of("\r\n", pos_);
        if (end == std::string_view::npos) end = text_.size();
        line = text_.substr(pos_, end - pos_);
        pos_ = end + 1;
        if (end < text_.size() && text_[end] == '\r' && pos_ < text_.size() && text_[pos_] == '\n')
            ++pos_;
        return true;
    }

private:
    std::string_view text_;
    size_t pos_;
};

// A whole decimal integer with an optional sign that fits in int32.
std::optional<int> ParseDecimal(std::string_view s) {
    // The sign is taken once, so "-" alone or "" gives nullopt. "+7" and "007" both give 7. Spaces
    // are rejected.
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    if (i == s.size()) return std::nullopt;
    int64_t value = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        value = value * 10 + (s[i] - '0');
        // The bound is INT_MAX + 1 so that "-2147483648" can pass. Stopping here also keeps a long
        // run of digits from overflowing int64. "2147483648" passes this loop and is rejected
        // below because it is positive.
        if (value > int64_t(std::numeric_limits<int>::max()) + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return std::nullopt;
    return int(value);
}

// Hexadecimal digits of either case, any number of them (leading zeros
// included), up to the value limit.
std::optional<uint32_t> ParseHex(std::string_view s, uint32_t limit) {
    // The check after each digit keeps value at or below limit, so the uint64 never overflows.
    // Leading zeros add nothing: "0000FF" passes a 0xFFFFFF limit, but "1000000" fails at its
    // seventh digit.
    if (s.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : s) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (Upper(c) >= 'A' && Upper(c) <= 'F')
            digit = Upper(c) - 'A' + 10;
        else
            return std::nullopt;
        value = value * 16 + digit;
        if (value > limit) return std::nullopt;
    }
    return uint32_t(value);
}

// "x,y", split at the first comma.
bool ParsePair(std::string_view s, int& a, int& b) {
    // "10,20" gives 10 and 20. "10,20,30" fails because "20,30" is not a number. On failure a and
    // b are left untouched, so callers reset them.
    const size_t comma = s.find(',');
    if (comma == std::string_view::npos) return false;
    const auto first = ParseDecimal(s.substr(0, comma));
    const auto second = ParseDecimal(s.substr(comma + 1));
    if (!first || !second) return false;
    a = *first;
    b = *second;
    return true;
}

// The header keys that are read; the first line of each wins. Other lines
// are passed over without being kept, however many there are.
const char* const HeaderKeys[7] = {"N", "RUN", "@N", "@V", "@R", "@D", "@C"};

} // namespace

std::string SsqUnescape(std::string_view value) {
    std::string out(value);
    for (char& c : out) {
        if (c == '?')
            c = ',';
        else if (c == '<')
            c = '[';
        else if (c == '>')
            c = ']';
    }
    return out;
}

std::string SsqEscape(std::string_view value) {
    std::string out(value);
    for (char& c : out) {
        if (c == ',')
            c = '?';
        else if (c == '[')
            c = '<';
        else if (c == ']')
            c = '>';
    }
    return out;
}

// Examples: "C:\PICS\2001" becomes "/PICS/2001/"; "" becomes "/"; "/home/pics/" stays as it is.
// The insert before the back() check guarantees the string is not empty.
std::string MapSsqFolder(std::string_view entry) {
    std::string folder(entry);
    // Drive paths lose their drive; backslashes become slashes.
    if (folder.size() >= 2 && folder[1] == ':' &&
        ((folder[0] >= 'A' && folder[0] <= 'Z') || (folder[0] >= 'a' && folder[0] <= 'z')))
        folder.erase(0, 2);
    std::replace(folder.begin(), folder.end(), '\\', '/');
    if (folder.empty() || folder.front() != '/') folder.insert(folder.begin(), '/');
    if (folder.back() != '/') folder.push_back('/');
    return folder;
}

namespace {

// stat follows symbolic links, so a link to a folder counts as a folder. Any stat failure counts
// as no folder.
bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entry of folder whose name is name regardless of ASCII case; the exact
// name when it exists. "" when there is none.
std::string MatchEntry(const std::string& folder, const std::string& name) {
    // "." and ".." exist in every folder, so they are returned without a check.
    if (name == "." || name == "..") return name;
    // Trying the exact name first avoids reading the directory when the name already exists.
    if (IsFolder(folder + name)) return name;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return "";
    std::string found;
    int seen = 0;
    // A huge folder is not read to its end for one relocation guess.
    while (const dirent* entry = ::readdir(dir)) {
        // After 100000 entries the search gives up and returns "", the same as no match.
        if (++seen > 100000) break;
        // Takes the first entry in readdir order that matches case-blind and is a folder. Files
        // with a matching name are passed over.
        if (SameText(entry->d_name, name) && IsFolder(folder + entry->d_name)) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// base joined with parts, each matched by MatchEntry; "" when one is missing.
std::string Walk(std::string base, const std::vector<std::string>& parts, size_t from) {
    // base must end in "/" because names are appended to it directly. Example: base "/srv/", parts
    // {"PICS","2001"}, from 1 gives "/srv/2001/" when that exists. With no parts left, base itself
    // is the result.
    if (!IsFolder(base)) return "";
    for (size_t i = from; i < parts.size(); ++i) {
        const std::string name = MatchEntry(base, parts[i]);
        if (name.empty()) return "";
        base += name + "/";
    }
    return base;
}

} // namespace

std::string LocateSsqFolder(std::string_view entry, const std::string& scriptFolder) {
    const std::string mapped = MapSsqFolder(entry);
    if (IsFolder(mapped)) return mapped;
    std::vector<std::string> parts;
    // mapped starts and ends with "/", so each find succeeds and the loop ends at the final slash.
    // Empty parts from "//" are skipped by slash > at. Example: "/PICS/2001/" gives
    // {"PICS","2001"}.
    for (size_t at = 1; at < mapped.size();) {
        const size_t slash = mapped.find('/', at);
        if (slash > at) parts.push_back(mapped.substr(at, slash - at));
        at = slash + 1;
    }
    if (std::string found = Walk("/", parts, 0); !found.empty()) return found;
    if (scriptFolder.empty()) return "";
    const std::string base = scriptFolder.back() == '/' ? scriptFolder : scriptFolder + "/";
    // from = 0 joins all parts; each later value drops one more leading part.
    for (size_t from = 0; from < parts.size(); ++from)
        if (std::string found = Walk(base, parts, from); !found.empty()) return found;
    return IsFolder(base) ? base : "";
}

SsqHeader DecodeSsqHeader(std::string_view text) {
    SsqHeader header;
    LineReader lines(text);
    std::string_view line;
    // The header: from "[Header]" to the next line with "[".
    bool inHeader = false;
    // Views into text. The !values[i] test below keeps the first line for each key.
    std::optional<std::string_view> values[7];
    bool headerSeen = false;
    bool sawDirectory = false;
    while (lines.Next(line)) {
        if (inHeader) {
            // Any line holding "[" ends the header and then falls through to the checks below, so
            // a "[Directory]" line right after the header is still recognised.
            if (line.find('[') != std::string_view::npos) {
                inHeader = false;
            } else {
                const size_t eq = line.find('=');
                if (eq != std::string_view::npos)
                    for (int i = 0; i < 7; ++i)
                        if (!values[i] && SameText(line.substr(0, eq), HeaderKeys[i]))
                            values[i] = line.substr(eq + 1);
                continue;
            }
        }
        // Only the first "[Header]" opens the header; a later one is ignored, like any other
        // unrecognised line.
        if (!headerSeen && SameText(line, "[Header]")) {
            inHeader = headerSeen = true;
        } else if (SameText(line, "[Directory]")) {
            sawDirectory = true;
            break;
        } else if (line.size() >= 3 && line.substr(0, 3) == "[1]") {
            break; // slides follow; there is no directory
        }
    }
    // Negative N values clamp to 0 before the subtraction: N=5 gives count 4, while N=0 and N=-3
    // both give -1. An unreadable N leaves -1.
    if (values[0])
        if (auto v = ParseDecimal(*values[0])) header.count = std::max(*v, 0) - 1;
    if (values[1])
        if (auto v = ParseDecimal(*values[1])) header.run = *v;
    // Data file paths are kept as stored, without unescaping.
    for (int i = 0; i < 5; ++i)
        if (values[2 + i]) header.dataFiles[i] = std::string(*values[2 + i]);
    if (!sawDirectory) return header;

    // Every line up to the first one holding "[" is an entry, the empty line
    // that closes the section included.
    while (lines.Next(line)) {
        if (line.find('[') != std::string_view::npos) break;
        std::string_view folder = line;
        const size_t eq = line.find('=');
        if (eq != std::string_view::npos) {
            const auto number = ParseDecimal(line.substr(0, eq));
            // digitsOnly rejects keys such as "+1" that ParseDecimal would accept. The number must
            // equal the count read so far, so entries must run 0, 1, 2, … in order. "0=…" followed
            // by "2=…" marks the directory invalid at the second entry.
            const bool digitsOnly = eq > 0 && line.substr(0, eq).find_first_not_of("0123456789") ==
                                                  std::string_view::npos;
            if (!number || !digitsOnly || size_t(*number) != header.directory.size()) {
                header.directoryValid = false;
                break;
            }
            folder = line.substr(eq + 1);
        }
        if (header.directory.size() == MaxSsqFolders) {
            header.directoryValid = false;
            break;
        }
        // A line without "=" is taken whole as the folder. An empty one, such as the closing line,
        // is stored as "c:\".
        header.directory.push_back(folder.empty() ? std::string("c:\\") : SsqUnescape(folder));
        // Only the last entry read decides this flag; a later non-empty entry clears it again.
        header.directoryClosed = line.empty();
    }
    return header;
}

// The closing bracket keeps "[1]" from matching "[10]" or "[12]".
int64_t FindFirstSsqSlide(std::string_view text) {
    const size_t at = text.find("[1]");
    return at == std::string_view::npos ? -1 : int64_t(at);
}

// The search starts one past cursor, so a cursor sitting on "[2]" finds the next "[3]" and not a
// mark at the cursor itself.
int64_t SeekSsqSlide(std::string_view text, int64_t cursor, int n) {
    if (cursor < 0 || uint64_t(cursor) >= text.size()) return -1;
    const std::string mark = "[" + std::to_string(n) + "]";
    const size_t at = text.find(mark, size_t(cursor) + 1);
    return at == std::string_view::npos ? -1 : int64_t(at);
}

DecodedSlide DecodeSsqSlide(std::string_view text, int64_t& cursor, int k) {
    DecodedSlide slide;
    if (cursor < 0 || uint64_t(cursor) >= text.size()) {
        cursor = int64_t(text.size());
        return slide;
    }
    const size_t start = size_t(cursor);
    // The cursor moves to the next "[" even when the section is longer than SsqSectionLimit, so
    // the following call still starts at a section boundary.
    size_t next = text.find('[', start + 1);
    if (next == std::string_view::npos) next = text.size();
    cursor = int64_t(next);
    // Only the first 1024 bytes of the section are decoded. Example: in a 3000-byte section, keys
    // after byte 1024 are dropped. Any raw "[" in a value would end the section early, which is
    // why values are escaped.
    const std::string_view section = text.substr(start, std::min(next - start, SsqSectionLimit));

    LineReader lines(section);
    std::string_view line;
    const std::string mark = "[" + std::to_string(k) + "]";
    // The section ends at the next "[", so its "[k]" line can only be the first.
    if (!lines.Next(line) || line.substr(0, mark.size()) != mark) return slide;
    slide.found = true;

    while (lines.Next(line)) {
        if (!line.empty() && line[0] == '[') break;
        // Keys are one letter followed by "=" and a non-empty value; "W=" alone keeps the default.
        // A later line for the same key overwrites an earlier one.
        if (line.size() <= 2 || line[1] != '=') continue;
        const std::string_view value = line.substr(2);
        switch (Upper(line[0])) {
        case 'F': {
            slide.hasFile = true;
            const size_t comma = value.find(',');
            if (comma == std::string_view::npos) {
                // Clears any file and folder set by an earlier F line.
                slide.cd = true;
                slide.fileName.clear();
                slide.folder = 0;
                break;
            }
            slide.cd = false;
            slide.fileName = SsqUnescape(value.substr(0, comma));
            // Example: "photo" becomes "photo.JPG". A dot anywhere in the name counts as an
            // extension.
            if (slide.fileName.find('.') == std::string::npos) slide.fileName += ".JPG";
            const std::string_view index = value.substr(comma + 1);
            const auto folder = ParseDecimal(index);
            // A negative or unreadable folder index becomes 0.
            slide.folder = folder && *folder >= 0 ? *folder : 0;
            break;
        }
        case 'B':
            // A value above 0xFFFFFF or an unreadable one leaves the colour unset, even if an
            // earlier B line had set it.
            slide.colour = ParseHex(value, 0xFFFFFF);
            break;
        case 'E': {
            const auto v = ParseHex(value, uint32_t(std::numeric_limits<int>::max()));
            slide.effect = v ? int(*v) : 0;
            break;
        }
        case 'X': {
            const auto v = ParseDecimal(value);
            // An unreadable X value gives 1, while a slide with no X line keeps the struct default
            // of 0.
            slide.legacyEffect = v ? *v : 1;
            break;
        }
        case 'W': {
            const auto v = ParseDecimal(value);
            // The multiplication is done in int64, so INT_MAX seconds does not overflow.
            slide.waitMs = v ? int64_t(*v) * 1000 : 0;
            break;
        }
        case 'Z':
            slide.zoom = ParseDecimal(value).value_or(100);
            break;
        case 'G': {
            // The value is hexadecimal: "G=96" gives gamma 150, the value AppendHex writes for
            // 150.
            const auto v = ParseHex(value, uint32_t(std::numeric_limits<int>::max()));
            slide.gamma = v ? int(*v) : 100;
            break;
        }
        case 'Y':
            slide.rotation = ParseDecimal(value).value_or(0);
            break;
        case 'P':
            // A failed pair resets both coordinates to −1 (automatic), not just one of them.
            if (!ParsePair(value, slide.posX, slide.posY)) slide.posX = slide.posY = -1;
            break;
        case 'U':
            if (!ParsePair(value, slide.panelW, slide.panelH)) slide.panelW = slide.panelH = 0;
            break;
        case 'S':
            slide.caption = SsqUnescape(value);
            break;
        default:
            break;
        }
    }
    return slide;
}

namespace {

// Extension with its dot ("" when there is none).
std::string_view ExtensionOf(std::string_view name) {
    // Uses the last dot: "a.b.jpg" gives ".jpg"; "name" gives "".
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

const char* const AudioKinds = ".WAV.MP2.MP3.MPA.AIF.AIFF.AIFX.MID.RMI.AU.SND.RA.WMA.SSQ";
const char* const PictureKinds = ".JPG.JPEG.PNG.DCX.PCX.BMP.DIB.TIF.TGA.PCD.PSD.FPX.WMF.EMF";

} // namespace

// Upper-cases the extension and looks it up in the dot-separated lists, checking audio first, so
// ".SSQ" counts as audio. Example: ".jpeg" becomes ".JPEG", which is found among the pictures.
SlideKind SlideKindOf(std::string_view extension) {
    if (extension.size() < 2 || extension.size() > 5 || extension[0] != '.')
        return SlideKind::Other;
    std::string upper(extension);
    for (char& c : upper)
        c = Upper(c);
    const std::string_view audio = AudioKinds, pictures = PictureKinds;
    if (audio.find(upper) != std::string_view::npos) return SlideKind::Audio;
    if (pictures.find(upper) != std::string_view::npos) return SlideKind::Picture;
    return SlideKind::Other;
}

SsqSlideEntry SsqEntryFromSlide(const DecodedSlide& slide) {
    SsqSlideEntry e;
    e.caption = slide.caption;
    // Whole seconds by truncating division, clamped into int.
    e.waitSeconds = int(std::clamp<int64_t>(slide.waitMs / 1000, std::numeric_limits<int>::min(),
                                            std::numeric_limits<int>::max()));
    if (slide.cd) {
        e.cd = true;
        // A CD slide's track comes from X, with a minimum of 1.
        e.track = std::max(slide.legacyEffect, 1);
        e.colour = -1;
        e.effect = e.zoom = e.gamma = e.rotation = e.posX = e.posY = e.panelW = e.panelH = -1;
        return e;
    }
    e.fileName = slide.fileName;
    e.folder = slide.folder;
    const SlideKind kind = SlideKindOf(ExtensionOf(slide.fileName));
    if (kind == SlideKind::Audio) {
        e.colour = -1;
        e.effect = e.zoom = e.gamma = e.rotation = e.posX = e.posY = e.panelW = e.panelH = -1;
        return e;
    }
    // −2 means no colour was set; the encoder writes a B line only for values ≥ 0.
    e.colour = slide.colour ? int32_t(*slide.colour) : -2;
    if (kind == SlideKind::Picture) {
        e.effect = slide.effect;
        e.gamma = slide.gamma;
        e.rotation = slide.rotation;
    } else {
        // Video and text slides get −1 here, so no E, G or Y line is written for them.
        e.effect = e.gamma = e.rotation = -1;
    }
    e.zoom = slide.zoom;
    e.posX = slide.posX < 0 ? -2 : slide.posX;
    e.posY = slide.posY < 0 ? -2 : slide.posY;
    // Otherwise the panel keeps the −2 default and no U line is written.
    if (slide.panelW >= 1 && slide.panelH >= 1) {
        e.panelW = slide.panelW;
        e.panelH = slide.panelH;
    }
    return e;
}

namespace {

void AppendLine(std::string& out, std::string_view text) {
    out.append(text);
    out.append("\r\n");
}

} // namespace

void AppendSsqHead(std::string& out, const SsqScriptText& script, int64_t slideCount) {
    const char* const keys[5] = {"@N=", "@V=", "@R=", "@D=", "@C="};
    AppendLine(out, "[Header]");
    AppendLine(out, "Ver=11");
    AppendLine(out, "ScreenW=" + std::to_string(script.screenW));
    AppendLine(out, "ScreenH=" + std::to_string(script.screenH));
    for (int i = 0; i < 5; ++i)
        AppendLine(out, keys[i] + script.dataFiles[i]);
    AppendLine(out, "RUN=" + std::to_string(script.run));
    AppendLine(out, "THMREC=");
    // Writes N = slideCount + 1, so DecodeSsqHeader's N − 1 gives back slideCount.
    AppendLine(out, "N=" + std::to_string(slideCount + 1));
    AppendLine(out, "");
    AppendLine(out, "[Directory]");
    // A catalog's directory is the single "c:\" line, with no closing empty line.
    if (script.catalog) {
        AppendLine(out, "c:\\");
        return;
    }
    // Entries are numbered from 0, matching the index check in DecodeSsqHeader.
    for (size_t i = 0; i < script.directory.size(); ++i)
        AppendLine(out, std::to_string(i) + "=" + SsqEscape(script.directory[i]));
    // This closing empty line decodes as a "c:\" entry with directoryClosed set.
    AppendLine(out, "");
}

namespace {

// Key lines built in place: albums of a million slides are encoded with no
// temporary strings per value.
void AppendDecimal(std::string& out, int64_t value) {
    // An int64 takes at most 20 characters, so 24 bytes are enough.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, size_t(end - digits));
}

// Digits are built least significant first and pushed out in reverse, padded with zeros to
// minDigits. A uint32 needs at most 8 digits, which is the buffer's size. Example: 0xFF with
// minDigits 6 gives "0000FF".
void AppendHex(std::string& out, uint32_t value, int minDigits) {
    char digits[8];
    int n = 0;
    do {
        digits[n++] = "0123456789ABCDEF"[value & 15];
        value >>= 4;
    } while (value != 0);
    for (; n < minDigits; ++n)
        digits[n] = '0';
    while (n > 0)
        out.push_back(digits[--n]);
}

void AppendEscaped(std::string& out, std::string_view value) {
    // Only the newly appended part is escaped.
    const size_t start = out.size();
    out.append(value);
    for (size_t i = start; i < out.size(); ++i) {
        char& c = out[i];
        if (c == ',')
            c = '?';
        else if (c == '[')
            c = '<';
        else if (c == ']')
            c = '>';
    }
}

void AppendKey(std::string& out, const char* key, int64_t value) {
    out.append(key);
    AppendDecimal(out, value);
    out.append("\r\n");
}

void AppendPair(std::string& out, const char* key, int a, int b) {
    out.append(key);
    AppendDecimal(out, a);
    out.push_back(',');
    AppendDecimal(out, b);
    out.append("\r\n");
}

} // namespace

void AppendSsqSlide(std::string& out, int64_t k, const SsqSlideEntry& s) {
    out.push_back('[');
    AppendDecimal(out, k);
    out.append("]\r\n");
    if (s.cd) {
        // An F value with no comma is what DecodeSsqSlide reads as a CD slide; the track goes into
        // X.
        out.append("F=------------------------------\r\n");
        AppendKey(out, "X=", s.track);
    } else {
        out.append("F=");
        AppendEscaped(out, s.fileName);
        // The comma separates the name from the folder index; a comma inside the name has already
        // been escaped to "?".
        AppendKey(out, ",", s.folder);
        if (s.colour >= 0) {
            out.append("B=");
            AppendHex(out, uint32_t(s.colour), 6);
            out.append("\r\n");
        }
        if (s.effect > 0) {
            out.append("E=");
            AppendHex(out, uint32_t(s.effect), 1);
            out.append("\r\n");
        }
    }
    if (s.waitSeconds > 0) AppendKey(out, "W=", s.waitSeconds);
    // A zoom of 100 is the decoder's default, so it is not written.
    if (s.zoom > 0 && s.zoom != 100) AppendKey(out, "Z=", s.zoom);
    if (s.gamma > 0 && s.gamma != 100) {
        out.append("G=");
        AppendHex(out, uint32_t(s.gamma), 2);
        out.append("\r\n");
    }
    if (s.rotation > 0) AppendKey(out, "Y=", s.rotation);
    if (s.posX >= 0 && s.posY >= 0) AppendPair(out, "P=", s.posX, s.posY);
    if (s.panelW >= 0 && s.panelH >= 0) AppendPair(out, "U=", s.panelW, s.panelH);
    // Leading spaces are dropped, and an empty or all-space caption writes no S line.
    const size_t start = s.caption.find_first_not_of(' ');
    if (start != std::string::npos) {
        out.append("S=");
        AppendEscaped(out, std::string_view(s.caption).substr(start));
        out.append("\r\n");
    }
    // An empty line ends each slide section.
    out.append("\r\n");
}

std::string EncodeSsqScript(const SsqScriptText& script) {
    std::string out;
    AppendSsqHead(out, script, int64_t(script.slides.size()));
    if (script.catalog) return out;
    // Slides are numbered from 1, the number FindFirstSsqSlide looks for first.
    for (size_t k = 0; k < script.slides.size(); ++k)
        AppendSsqSlide(out, int64_t(k + 1), script.slides[k]);
    return out;
}

} // namespace lumora
