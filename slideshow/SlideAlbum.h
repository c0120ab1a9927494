// The slide album: the editor's working set of slides as fixed records and
// four tables of text lines, and the five linked data files that hold it
// beside a script (".ssq") or a slide catalog (".bxc").
//
// The linked data files are untrusted like the script: they are read only
// when they are regular files, no more than their sizes are ever allocated,
// and a records file that is not whole records, a count that differs from
// the script's, or an index outside its table makes the set unusable.
//
// Names keep their case: the names table holds each file's base name as it
// is and the record its extension as it is, so that a slide always names the
// file it was made from on a case-sensitive file system. Case is ignored only
// where a kind is told from an extension.
#pragma once

#include "slideshow/SlideRecord.h"
#include "slideshow/SsqScript.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

class TStream;

// Lines of text in one buffer, addressed by number. A line never holds CR or
// LF (they become blanks when added).
class TStringTable {
public:
    size_t Size() const { return ends_.size(); }
    std::string_view operator[](size_t i) const;
    // Appends line and returns its index. Throws ELumoraError when the table
    // would pass 4 GiB of text.
    size_t Add(std::string_view line);
    void Reserve(size_t lines, size_t bytes);
    // The lines of text (CR LF, LF or CR end a line; a last line end does not
    // begin another line). text's memory is reused.
    static TStringTable FromText(std::string text);
    // Every line followed by CR LF.
    void WriteTo(TStream& out) const;
    size_t TextBytes() const { return text_.size(); }

    friend bool operator==(const TStringTable&, const TStringTable&) = default;

private:
    std::string text_;
    std::vector<uint32_t> ends_; // end offset of each line in text_
};

struct TSlideAlbum {
    std::vector<SlideRecord> records; // in display order
    TStringTable names;               // base names
    TStringTable volumes;             // volume description of each folder
    TStringTable directories;         // folders, as in the directory section
    TStringTable comments;            // captions; line 0 is " " (no caption)

    // The slide's file name: base name and extension ("" for a name index
    // outside the table).
    std::string FileName(const SlideRecord& record) const;
    std::string Caption(const SlideRecord& record) const;
};

// Albums hold up to about a million slides; a records file for more than
// this many is refused.
inline constexpr size_t MaxAlbumSlides = size_t(1) << 22;

// The five linked data files in header order ("@N" "@V" "@R" "@D" "@C").
using TSsqDataPaths = std::array<std::string, 5>;
inline constexpr const char* SsqDataSuffixes[5] = {"._n_", "._v_", "._r_", "._d_", "._c_"};

// Whether path names a slide catalog (".bxc", any case).
bool IsSlideCatalogPath(std::string_view path);

// The data files of the script or catalog at scriptPath, in dataFolder
// (which ends in "/"): its file name with the extension, a dot and the
// CRC-32 of its folder's absolute path in eight hexadecimal digits, and each
// suffix ("/home/ann/trip.ssq" gives "trip.ssq.0A1B2C3D._n_" and so on).
TSsqDataPaths SsqDataPaths(const std::string& scriptPath, const std::string& dataFolder);

// Reads the five files as an album of slideCount slides. Throws
// ELumoraError("Bad SSQ file.") when a file cannot be read or does not hold
// a sound album.
TSlideAlbum LoadSsqDataFiles(const TSsqDataPaths& paths, int64_t slideCount);

// ---- From and to script slides ----

// Facts about a slide's file, found by the caller (0 and absent when missing).
struct TSlideFileFacts {
    bool present = false; // found with a non-zero size
    uint64_t size = 0;
    int64_t modified = 0; // seconds since 1970
};

// Appends a decoded slide to album as the editor does when it decodes a
// script (kind rules, -1 / -2 markers, table entries); sequence is the
// number of slides added so far.
void AddDecodedSlide(TSlideAlbum& album, const DecodedSlide& slide, const TSlideFileFacts& facts,
                     int32_t sequence);

// The slide as the encoder writes it.
SsqSlideEntry EntryFromRecord(const TSlideAlbum& album, const SlideRecord& record);

// MS-DOS date (high word) and time (low word) of a local time; 0 outside the
// years 1980 to 2099. Also the milliseconds since midnight.
uint32_t DosDateTime(int64_t secondsSince1970, int32_t* timeOfDayMs = nullptr);

// ---- Loading and saving ----

struct TAlbumLoadOptions {
    // The folder of the script, where moved slides are looked for.
    std::string scriptFolder;
    // Called once per slide; false cancels (the album is then empty).
    std::function<bool(int64_t done, int64_t count)> progress;
    // Called for the first missing file (1-based slide number and the path
    // looked for): true loads the rest without asking again, false abandons.
    std::function<bool(int64_t k, const std::string& path)> missing;
    // Facts about a file (tests give their own); default: the file system.
    std::function<TSlideFileFacts(const std::string& path)> facts;
};

enum class TAlbumLoadStatus { Loaded, Cancelled, Abandoned };

struct TAlbumLoad {
    TAlbumLoadStatus status = TAlbumLoadStatus::Loaded;
    SsqHeader header;
    TSlideAlbum album;
    bool fromDataFiles = false;
    // Set when the script named linked data files that were all there but
    // could not be used, so the script text was decoded instead.
    std::string dataFilesProblem;
};

// Loads a script or catalog (text is the whole file) as the editor opens
// it: from its linked data files when all five are named and present,
// otherwise (scripts only) by decoding the text. Throws ELumoraError with
// "Bad SSQ file." or the catalog's "Catalog data files are missing." message.
TAlbumLoad LoadSsqAlbum(std::string_view text, bool catalog, const TAlbumLoadOptions& options = {});

struct TAlbumSaveOptions {
    bool catalog = false;
    // A test script: RUN is startSlide and no data files are written.
    bool testScript = false;
    int startSlide = 1;
    int screenW = 0, screenH = 0;
    // Where the data files go (created when missing); ends in "/".
    std::string dataFolder;
    // Called while encoding, when the whole percent changes; false cancels
    // the save before anything is written.
    std::function<bool(int64_t done, int64_t count)> progress;
};

// Writes the script or catalog at path and its five data files. Every file
// is written in full to a temporary file first and only then renamed into
// place, so a failure or a cancel leaves every earlier file as it was.
// Returns false when cancelled; throws on failure.
bool SaveSsqAlbum(const std::string& path, const TSlideAlbum& album,
                  const TAlbumSaveOptions& options);

// ---- What the slide list editor says while it loads and saves ----

// The question asked about the first missing file of a script (OK/Cancel).
std::string SsqMissingFileQuestion(int64_t k, const std::string& path);
// Progress window titles.
std::string SsqDecodingTitle(int64_t count);
std::string SsqEncodingTitle(int64_t count);
// Status while decoding slide k of count: the slides restored and the whole
// percent, and once at least 1.2 s have passed the rate in slides a minute.
std::string SsqRestoredStatus(int64_t k, int64_t count, int64_t elapsedMs);
// Status while encoding slide k of count.
std::string SsqAddedStatus(int64_t k, int64_t count);
// The warning for a save path holding ",", "[" or "]" (which a script
// cannot store), "" when the path is fine.
std::string SsqSaveNameProblem(std::string_view path);
// Scripts of more slides than this are slow to decode without their data
// files; saving one asks SsqManySlidesQuestion first (Yes/No/Ignore).
inline constexpr int64_t SsqRecommendedSlides = 32000;
std::string SsqManySlidesQuestion(int64_t count);

// The slide list editor's Run command: the album as the test script
// "Lumora 6.71_Test.SSQ" in the application folder (RUN is startSlide, the
// "@" lines are empty, no data files), and the empty scratch file
// "Lumora 6.71.tmp" in its data folder. Returns the script's path; throws on
// failure.
std::string WriteSsqTestScript(const TSlideAlbum& album, int startSlide, int screenW = 0,
                               int screenH = 0);

// The album's folder list for the directory section.
std::vector<std::string> AlbumDirectory(const TSlideAlbum& album);

} // namespace lumora
