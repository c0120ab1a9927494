// Decoding of slideshow scripts (".ssq"): the header, the directory section
// and the slide sections, as shared by the slide list editor and the player.
//
// A script is untrusted text. Every function here works on a view of the
// whole file, keeps no copies beyond the values it returns, and never loops
// more often than the file has bytes.
//
// Folder entries are kept exactly as stored (unescaped only). Scripts made on
// other systems store drive paths ("C:\PICS\2001\"); MapSsqFolder turns such
// an entry into a local folder path. Scripts written here store local folders
// ("/home/ann/pics/") with their case kept, and MapSsqFolder leaves those as
// they are, so a script written here decodes and re-encodes byte for byte.
// Case and drive are never changed in what is stored; LocateSsqFolder finds
// the files of an entry whose folder was renamed in case or moved with the
// script, without the stored entry changing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

// What the header and the directory section of a script say.
struct SsqHeader {
    int count = -1; // slides: N − 1; −1 without an N line
    int run = 1;    // 1-based slide at which playing starts
    // Paths of the linked data files "@N", "@V", "@R", "@D", "@C" (empty in test scripts).
    std::string dataFiles[5];
    std::vector<std::string> directory; // folder entries, unescaped, in index order
    // False when an entry's number is not its index or the section holds more
    // than MaxSsqFolders entries; the directory stops there.
    bool directoryValid = true;
    // The last entry is the empty line that closes the section (it reads as
    // "c:\"); an album built from the script leaves it out, so that saving
    // again writes the section as it was.
    bool directoryClosed = false;
};

// Albums hold up to about a million slides, so no more folders than that.
inline constexpr size_t MaxSsqFolders = size_t(1) << 20;

// One slide section with every missing or unreadable value at its default.
struct DecodedSlide {
    bool found = false;             // the section carries its "[k]" line
    bool hasFile = false;           // an "F" line was read
    bool cd = false;                // an audio CD track (an "F" value without a comma)
    std::string fileName;           // unescaped; ".JPG" added when it has no extension
    int folder = 0;                 // index into the directory section
    std::optional<uint32_t> colour; // Windows colour value 0x00BBGGRR
    int effect = 0;                 // "E"
    int legacyEffect = 0;           // "X": legacy effect or CD track
    int64_t waitMs = 0;             // "W" seconds × 1000
    int zoom = 100;                 // percent
    int gamma = 100;                // gamma × 100
    int rotation = 0;               // clockwise degrees
    int posX = -1, posY = -1;       // −1,−1: automatic
    int panelW = 0, panelH = 0;     // 0,0: none
    std::string caption;            // unescaped
};

// Only this many bytes of a slide section are read.
inline constexpr size_t SsqSectionLimit = 1024;

// The header values and the directory section of text.
SsqHeader DecodeSsqHeader(std::string_view text);

// Offset of the first "[1]" in text, −1 when there is none.
int64_t FindFirstSsqSlide(std::string_view text);

// Offset of the first "[n]" after cursor, −1 when there is none.
int64_t SeekSsqSlide(std::string_view text, int64_t cursor, int n);

// Decodes the section of slide k at cursor and moves cursor to the next "["
// (to text.size() at the end). A cursor outside text gives a slide that is
// not found and leaves the cursor at text.size().
DecodedSlide DecodeSsqSlide(std::string_view text, int64_t& cursor, int k);

// What a slide is, told by its extension (with the dot, any case): audio
// and nested scripts, pictures, or anything else (video, text).
enum class SlideKind { Audio, Picture, Other };
SlideKind SlideKindOf(std::string_view extension);

// A slide as the encoder writes it, in the album's terms: −1 marks a value
// that does not apply to the slide's kind, −2 one that is not set.
struct SsqSlideEntry {
    bool cd = false;
    std::string fileName; // with extension
    int folder = 0;
    int track = 0;       // CD slides
    int32_t colour = -2; // Windows colour value 0x00BBGGRR
    int effect = 0;
    int waitSeconds = 0;
    int zoom = -2, gamma = -2, rotation = -2;
    int posX = -2, posY = -2;
    int panelW = -2, panelH = -2;
    std::string caption;
};

// What an album keeps of a decoded slide: audio and nested scripts carry no
// picture properties, other files no effect, gamma or rotation; a panel is
// kept only when both sides are at least 1, a negative position means not set.
SsqSlideEntry SsqEntryFromSlide(const DecodedSlide& slide);

struct SsqScriptText {
    int screenW = 0, screenH = 0;
    std::string dataFiles[5]; // empty for test scripts
    int run = 1;
    bool catalog = false; // the directory is the single line "c:\" and nothing follows
    std::vector<std::string> directory;
    std::vector<SsqSlideEntry> slides;
};

// The script text, every line ended by CR LF.
std::string EncodeSsqScript(const SsqScriptText& script);
// Its parts, for writers that walk their own slides: the header and the
// directory section (script.slides is not looked at; N is slideCount + 1),
// and the section of slide k (1-based).
void AppendSsqHead(std::string& out, const SsqScriptText& script, int64_t slideCount);
void AppendSsqSlide(std::string& out, int64_t k, const SsqSlideEntry& slide);

// "?" → ",", "<" → "[", ">" → "]" and back.
std::string SsqUnescape(std::string_view value);
std::string SsqEscape(std::string_view value);

// A stored folder entry as a local folder ending in "/": a drive path
// ("C:\PICS\") loses its drive and gets "/" separators ("/PICS/"), which the
// player then looks for under the script's folder and the mount points; an
// empty entry is the root "/"; a local path stays as it is.
std::string MapSsqFolder(std::string_view entry);

// Where the files of a stored folder entry are now, ending in "/"; "" when
// no candidate exists. In order:
// 1. the mapped folder (MapSsqFolder) itself;
// 2. the mapped folder with each part matched regardless of case (scripts
//    from other systems store folders upper-cased);
// 3. for a script moved together with its pictures: scriptFolder joined with
//    the trailing parts of the mapped folder, the longest first ("/PICS/2001/"
//    is looked for as scriptFolder + "PICS/2001/", then + "2001/"), each
//    part matched as in 2, and at last scriptFolder itself.
std::string LocateSsqFolder(std::string_view entry, const std::string& scriptFolder);

} // namespace lumora
