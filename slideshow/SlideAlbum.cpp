/*
 * Loads and saves slide albums kept as an SSQ script plus five data files: tables of names,
 * volumes, folders and captions, and a file of fixed-size binary slide records. Loading uses the
 * data files when the script names all five and their record count matches; otherwise it decodes
 * the script's slide sections and looks up each source file on disk. Saving builds the whole
 * script text first, then prepares the data files and commits them with the script last.
 * TStringTable keeps each table as one string plus end offsets.
 */
#include "slideshow/SlideAlbum.h"

#include "common/AtomicFile.h"
#include "common/Crc32.h"
#include "common/Stream.h"
#include "platform/AppFolders.h"
#include "platform/VolumeInfo.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora {

namespace {

const char* const BadSsqFile = "Bad SSQ file.";

// Every malformed or unreadable input ends here, with the same message.
[[noreturn]] void Bad() {
    throw ELumoraError(BadSsqFile);
}

// ASCII only, so the result does not depend on the locale.
char Upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// Saturates instead of wrapping: 40000 becomes 32767 and -40000 becomes -32768.
int16_t Clamp16(int64_t v) {
    return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

// Closes a file descriptor on every path.
struct FileDescriptor {
    int fd = -1;
    // Closes only a descriptor that was opened; -1 means none.
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// Opens path for reading when it is a regular file of at most maxBytes;
// returns its size.
uint64_t OpenRegular(FileDescriptor& file, const std::string& path, uint64_t maxBytes) {
    // O_NONBLOCK keeps the open from waiting on a FIFO or device; the fstat below then rejects
    // anything that is not a regular file.
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (file.fd < 0) Bad();
    struct stat st {};
    // The checks use the opened descriptor, so the size tested is that of the file then read, and
    // a size above maxBytes is refused before any memory is taken.
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        uint64_t(st.st_size) > maxBytes)
        Bad();
    return uint64_t(st.st_size);
}

// Exactly count bytes, or Bad() (the file shrank meanwhile).
void ReadExactly(int fd, void* buffer, size_t count) {
    auto* p = static_cast<char*>(buffer);
    while (count > 0) {
        // One read may return fewer bytes than asked, so the loop continues. Each call asks for at
        // most 1 GiB, an interrupted call is retried, and an early end of file or an error calls
        // Bad().
        const ssize_t n = ::read(fd, p, std::min<size_t>(count, size_t(1) << 30));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) Bad();
        p += n;
        count -= size_t(n);
    }
}

TStringTable ReadTable(const std::string& path) {
    FileDescriptor file;
    // Table offsets are 32-bit, so a table file may be no larger than the largest 32-bit value in
    // bytes.
    const uint64_t size = OpenRegular(file, path, std::numeric_limits<uint32_t>::max());
    std::string text(size_t(size), '\0');
    ReadExactly(file.fd, text.data(), text.size());
    return TStringTable::FromText(std::move(text));
}

bool IsFile(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts as a file.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& path) {
    // stat follows symbolic links, so a link to a folder counts as a folder.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TSlideFileFacts FactsOf(const std::string& path) {
    TSlideFileFacts facts;
    struct stat st {};
    // Only a regular file sets the facts, and only a non-empty one counts as present; otherwise
    // the default facts come back.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        facts.size = uint64_t(st.st_size);
        facts.modified = int64_t(st.st_mtime);
        facts.present = st.st_size > 0;
    }
    return facts;
}

// Records are read and written this many at a time.
constexpr size_t RecordChunk = 4096;

} // namespace

// ---- TStringTable ----

std::string_view TStringTable::operator[](size_t i) const {
    const size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_).substr(begin, ends_[i] - begin);
}

size_t TStringTable::Add(std::string_view line) {
    // The check comes before appending, so the table is unchanged when it throws and every end
    // still fits in 32 bits.
    if (text_.size() + line.size() > std::numeric_limits<uint32_t>::max())
        throw ELumoraError("The album's text tables are full.");
    const size_t start = text_.size();
    text_.append(line);
    // Line breaks become spaces so the line stays one line when written with CRLF and read back by
    // FromText.
    for (size_t i = start; i < text_.size(); ++i)
        if (text_[i] == '\r' || text_[i] == '\n') text_[i] = ' ';
    ends_.push_back(uint32_t(text_.size()));
    // The index of the new line is one less than the count of ends.
    return ends_.size() - 1;
}

void TStringTable::Reserve(size_t lines, size_t bytes) {
    ends_.reserve(lines);
    text_.reserve(bytes);
}

TStringTable TStringTable::FromText(std::string text) {
    if (text.size() > std::numeric_limits<uint32_t>::max()) Bad();
    TStringTable table;
    table.ends_.reserve(size_t(std::count(text.begin(), text.end(), '\n')) + 1);
    // The line ends are squeezed out in place.
    size_t out = 0;
    bool open = false;
    // Each CR, LF or CRLF closes one line, empty lines included, and a last line without a
    // terminator is kept. The text a, CR, LF, LF, b becomes "ab" with ends {1, 1, 2}, that is the
    // lines "a", "" and "b". Writing at out never overtakes reading at i, so the squeeze works in
    // place.
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            table.ends_.push_back(uint32_t(out));
            open = false;
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            text[out++] = c;
            open = true;
        }
    }
    if (open) table.ends_.push_back(uint32_t(out));
    text.resize(out);
    table.text_ = std::move(text);
    return table;
}

void TStringTable::WriteTo(TStream& out) const {
    std::string buffer;
    buffer.reserve(1 << 20);
    // Lines are gathered in a buffer of about 1 MiB and written when it nears full, so the stream
    // sees few large writes; the final write may be empty.
    for (size_t i = 0; i < Size(); ++i) {
        buffer.append((*this)[i]);
        buffer.append("\r\n");
        if (buffer.size() >= (1 << 20) - 4096) {
            out.WriteBuffer(buffer.data(), buffer.size());
            buffer.clear();
        }
    }
    out.WriteBuffer(buffer.data(), buffer.size());
}

// ---- TSlideAlbum ----

std::string TSlideAlbum::FileName(const SlideRecord& record) const {
    // An index outside the names table gives an empty name instead of throwing.
    if (record.nameIndex < 0 || size_t(record.nameIndex) >= names.Size()) return "";
    std::string name(names[size_t(record.nameIndex)]);
    name.append(record.Extension());
    return name;
}

std::string TSlideAlbum::Caption(const SlideRecord& record) const {
    // Index 0 is the placeholder line that AddCaption puts first, so it and any index out of range
    // mean no caption.
    if (record.commentIndex <= 0 || size_t(record.commentIndex) >= comments.Size()) return "";
    return std::string(comments[size_t(record.commentIndex)]);
}

bool IsSlideCatalogPath(std::string_view path) {
    // The .BXC suffix is matched without regard to case; paths shorter than four characters never
    // match.
    if (path.size() < 4) return false;
    std::string ext(path.substr(path.size() - 4));
    for (char& c : ext)
        c = Upper(c);
    return ext == ".BXC";
}

TSsqDataPaths SsqDataPaths(const std::string& scriptPath, const std::string& dataFolder) {
    // The path is made absolute and normalised first, so spellings such as a/./b and a/b give one
    // checksum.
    const std::string full = std::filesystem::absolute(scriptPath).lexically_normal().string();
    // The checksum covers the folder part up to and including the last slash, and the file name
    // keeps its own extension.
    const size_t slash = full.find_last_of('/');
    // Albums of the same name in different folders must not share (and
    // overwrite) one set of data files: the folder's checksum tells them apart.
    const std::string name =
        full.substr(slash + 1) + "." + Hex8(CrcOfText(std::string_view(full).substr(0, slash + 1)));
    TSsqDataPaths paths;
    // One path per data file, in the order of SsqDataSuffixes; slot 3 is the record file.
    for (int i = 0; i < 5; ++i)
        paths[size_t(i)] = dataFolder + name + SsqDataSuffixes[i];
    return paths;
}

namespace {

// Whether every index of r names a line of album's tables (a CD slide has
// folder 0 whether or not there are folders; caption 0 is no caption).
bool RecordFits(const SlideRecord& r, const TSlideAlbum& album) {
    if (r.nameIndex < 0 || size_t(r.nameIndex) >= album.names.Size()) return false;
    // A negative caption index fails; 0 passes with or without a captions table.
    if (r.commentIndex < 0 ||
        (r.commentIndex > 0 && size_t(r.commentIndex) >= album.comments.Size()))
        return false;
    if (r.IsCd() && r.directoryIndex == 0) return true;
    return r.directoryIndex >= 0 && size_t(r.directoryIndex) < album.directories.Size();
}

} // namespace

TSlideAlbum LoadSsqDataFiles(const TSsqDataPaths& paths, int64_t slideCount) {
    TSlideAlbum album;
    // The records first: their count must be the script's before anything
    // else is read.
    FileDescriptor records;
    // The open refuses a file larger than MaxAlbumSlides records. Its size must be a whole number
    // of records equal to slideCount, so a mismatched set fails before any table is read.
    const uint64_t size =
        OpenRegular(records, paths[3], uint64_t(MaxAlbumSlides) * SlideRecordSize);
    if (size % SlideRecordSize != 0 || int64_t(size / SlideRecordSize) != slideCount) Bad();
    // The tables are read before any record because RecordFits checks each record's indices
    // against them.
    album.names = ReadTable(paths[0]);
    album.volumes = ReadTable(paths[1]);
    album.directories = ReadTable(paths[2]);
    album.comments = ReadTable(paths[4]);

    const size_t count = size_t(size / SlideRecordSize);
    album.records.reserve(count);
    std::vector<uint8_t> chunk(RecordChunk * SlideRecordSize);
    // Records are decoded RecordChunk at a time from one reused buffer; a single record that fits
    // no table fails the whole load.
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(RecordChunk, count - done);
        ReadExactly(records.fd, chunk.data(), n * SlideRecordSize);
        for (size_t i = 0; i < n; ++i) {
            const SlideRecord r = LoadSlideRecord(chunk.data() + i * SlideRecordSize);
            if (!RecordFits(r, album)) Bad();
            album.records.push_back(r);
        }
        done += n;
    }
    return album;
}

// ---- From and to script slides ----

uint32_t DosDateTime(int64_t secondsSince1970, int32_t* timeOfDayMs) {
    // The time of day is zeroed first, so every failing path leaves it at 0.
    if (timeOfDayMs) *timeOfDayMs = 0;
    const time_t t = time_t(secondsSince1970);
    struct tm local {};
    if (!::localtime_r(&t, &local)) return 0;
    const int year = local.tm_year + 1900;
    // Years outside 1980 to 2099 give 0.
    if (year < 1980 || year > 2099) return 0;
    if (timeOfDayMs)
        *timeOfDayMs = ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000;
    // DOS packing: year - 1980 from bit 9, month from bit 5 and day in bits 0–4. Hours start at
    // bit 11, minutes at bit 5 and halved seconds sit in bits 0–4. The date takes the upper 16
    // bits, so the packed time has 2-second steps while timeOfDayMs keeps whole seconds.
    const uint32_t date = uint32_t((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    const uint32_t time = uint32_t(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
    return date << 16 | time;
}

namespace {

int32_t AddCaption(TSlideAlbum& album, const std::string& caption) {
    // An empty or all-space caption is stored as 0, no caption.
    if (caption.find_first_not_of(' ') == std::string::npos) return 0;
    // The first real caption puts a placeholder line at 0, so every stored caption has an index of
    // at least 1.
    if (album.comments.Size() == 0) album.comments.Add(" ");
    return int32_t(album.comments.Add(caption));
}

} // namespace

void AddDecodedSlide(TSlideAlbum& album, const DecodedSlide& slide, const TSlideFileFacts& facts,
                     int32_t sequence) {
    const SsqSlideEntry e = SsqEntryFromSlide(slide);
    SlideRecord r;
    r.sourceSequence = sequence;
    r.dosDateTime = DosDateTime(facts.modified, &r.timeOfDayMs);
    r.wait = Clamp16(e.waitSeconds);
    r.colour = e.colour;
    // A CD slide has no file: its name is the track text, the track number is kept in effect, and
    // the picture settings are all -1.
    if (e.cd) {
        r.SetExtension(".CDA");
        r.nameIndex = int32_t(album.names.Add("CD Track " + std::to_string(e.track)));
        r.effect = Clamp16(e.track);
        r.dosDateTime &= 0xFFFF0000; // the date alone
        r.timeOfDayMs = 0;
        r.gamma = r.zoom = r.posX = r.posY = r.panelW = r.panelH = r.rotation = -1;
    } else {
        // A name keeps its whole text in the names table when its extension
        // does not fit the record.
        const size_t dot = e.fileName.rfind('.');
        // The extension, dot included, is split off when it is at most 12 characters long:
        // photo.jpeg gives the name photo and the extension .jpeg.
        const bool split = dot != std::string::npos && e.fileName.size() - dot <= 12;
        r.SetExtension(split ? std::string_view(e.fileName).substr(dot) : std::string_view());
        r.nameIndex = int32_t(album.names.Add(split ? std::string_view(e.fileName).substr(0, dot)
                                                    : std::string_view(e.fileName)));
        r.directoryIndex = e.folder;
        r.fileSize = uint32_t(facts.size);
        r.effect = Clamp16(e.effect);
        r.gamma = Clamp16(e.gamma);
        r.zoom = Clamp16(e.zoom);
        r.posX = Clamp16(e.posX);
        r.posY = Clamp16(e.posY);
        r.panelW = Clamp16(e.panelW);
        r.panelH = Clamp16(e.panelH);
        r.rotation = Clamp16(e.rotation);
    }
    // The caption index is added last, after the name, so captions and names grow in separate
    // tables.
    r.commentIndex = AddCaption(album, e.caption);
    album.records.push_back(r);
}

// Reverses AddDecodedSlide. A CD record gives back its track from effect and an effect of -1;
// other records give their joined file name and folder index.
SsqSlideEntry EntryFromRecord(const TSlideAlbum& album, const SlideRecord& r) {
    SsqSlideEntry e;
    e.cd = r.IsCd();
    e.waitSeconds = r.wait;
    e.caption = album.Caption(r);
    e.zoom = r.zoom;
    e.gamma = r.gamma;
    e.rotation = r.rotation;
    e.posX = r.posX;
    e.posY = r.posY;
    e.panelW = r.panelW;
    e.panelH = r.panelH;
    e.colour = r.colour;
    if (e.cd) {
        e.track = r.effect;
        e.effect = -1;
    } else {
        e.fileName = album.FileName(r);
        e.folder = r.directoryIndex;
        e.effect = r.effect;
    }
    return e;
}

std::string WriteSsqTestScript(const TSlideAlbum& album, int startSlide, int screenW, int screenH) {
    // The test script goes to the application folder under a fixed name. The data folder must
    // exist and first gets an empty file written. No data files are written, because testScript
    // makes SaveSsqAlbum skip them.
    const std::string folder = platform::AppFolders::ApplicationFolder();
    const std::string data = platform::AppFolders::DataFolder();
    if (!platform::AppFolders::EnsureFolder(data))
        throw EFOpenError("Cannot create folder \"" + data + "\". " + std::strerror(errno));
    WriteFileAtomically(data + "Lumora 6.71.tmp", [](TStream&) {});
    // The script starts at startSlide instead of slide 1.
    TAlbumSaveOptions options;
    options.testScript = true;
    options.startSlide = startSlide;
    options.screenW = screenW;
    options.screenH = screenH;
    const std::string path = folder + "Lumora 6.71_Test.SSQ";
    SaveSsqAlbum(path, album, options);
    return path;
}

// ---- Texts ----

namespace {

int64_t Percent(int64_t k, int64_t count) {
    // With no slides the percentage reads 100, which also avoids dividing by zero.
    return count > 0 ? k * 100 / count : 100;
}

} // namespace

std::string SsqMissingFileQuestion(int64_t k, const std::string& path) {
    return "Slideshow source file " + std::to_string(k) + " is missing." + "\n\n" + path + "\n\n" +
           "If source file is on removable media (e.g. CDROM)," + "\n" +
           "insert appropriate media then try loading again." + "\n" +
           "Try to load remaining SSQ script?";
}

std::string SsqDecodingTitle(int64_t count) {
    return "Decoding SSQ file with " + std::to_string(count) + " slides ... ";
}

std::string SsqEncodingTitle(int64_t count) {
    return "Encoding SSQ file with " + std::to_string(count) + " slides ... ";
}

std::string SsqRestoredStatus(int64_t k, int64_t count, int64_t elapsedMs) {
    std::string text = std::to_string(k) + " slide(s) restored. (" +
                       std::to_string(Percent(k, count)) + "%)  ... ";
    // From 1.2 s on, elapsedMs / 600 is at least 2.
    if (elapsedMs >= 1200) text += "Slides/min: " + std::to_string(k * 100 / (elapsedMs / 600));
    return text;
}

std::string SsqAddedStatus(int64_t k, int64_t count) {
    return std::to_string(k) + " files added. (" + std::to_string(Percent(k, count)) + "%)";
}

std::string SsqSaveNameProblem(std::string_view path) {
    // An empty result means the name is acceptable.
    if (path.find_first_of(",[]") == std::string_view::npos) return "";
    return "Filename must NOT contain \", [ ] \" characters.";
}

std::string SsqManySlidesQuestion(int64_t count) {
    return "You have " + std::to_string(count) + " slides." + "\n\n" +
           "Although Slide Albums can contain up to a MILLION slides,\n32000 slides is "
           "recommended limit for SSQ slideshows.\nDecoding this script without linked data "
           "files may be\ntime consuming. If you are primarily using the Slide Album\nfor its "
           "database functions, use BXC format instead.\n\nContinue?" +
           "\n\n" + "[Ignore] avoids this dialog (for experts).";
}

std::vector<std::string> AlbumDirectory(const TSlideAlbum& album) {
    std::vector<std::string> folders;
    folders.reserve(album.directories.Size());
    // Folders are copied in table order, so folder index i in a record names line i of the
    // script's directory.
    for (size_t i = 0; i < album.directories.Size(); ++i)
        folders.emplace_back(album.directories[i]);
    return folders;
}

// ---- Loading ----

TAlbumLoad LoadSsqAlbum(std::string_view text, bool catalog, const TAlbumLoadOptions& options) {
    TAlbumLoad load;
    // A catalog has no slide sections, so cursor stays -1 and the catalog can only come from its
    // data files: every catalog path below either returns from them or throws.
    int64_t cursor = -1;
    if (!catalog) {
        cursor = FindFirstSsqSlide(text);
        if (cursor < 0) Bad();
    }
    load.header = DecodeSsqHeader(text);
    const SsqHeader& header = load.header;

    TSsqDataPaths paths;
    bool allThere = true;
    for (size_t i = 0; i < 5; ++i) {
        paths[i] = header.dataFiles[i];
        // The data files are tried only when the header names all five and each one is a regular
        // file.
        allThere = allThere && !paths[i].empty() && IsFile(paths[i]);
    }
    if (allThere) {
        try {
            load.album = LoadSsqDataFiles(paths, header.count);
            load.fromDataFiles = true;
            return load;
        } catch (const std::bad_alloc&) {
            throw ELumoraError("Not enough available memory.\nClose open applications, then try "
                               "again.");
        } catch (const ELumoraError& e) {
            // For a script, a failed data-file load is kept as dataFilesProblem and the slides are
            // decoded from the script text instead.
            if (catalog) throw;
            load.dataFilesProblem = e.what();
        }
    } else if (catalog) {
        throw ELumoraError("Catalog data files are missing.\n" + paths[0] + "\n" + paths[1] + "\n" +
                           paths[2] + "\n" + paths[3] + "\n" + paths[4]);
    }

    // Without a valid directory nothing is decoded, and the empty album comes back as Abandoned.
    if (!header.directoryValid) {
        load.status = TAlbumLoadStatus::Abandoned;
        return load;
    }
    TSlideAlbum& album = load.album;
    // The closing empty line of the directory is an entry ("c:\") only for
    // the slides that name it; otherwise saving again would add a folder.
    std::vector<std::string> folders = header.directory;
    const bool closed = header.directoryClosed && !folders.empty();
    if (closed) folders.pop_back();
    for (const std::string& folder : folders)
        album.directories.Add(folder);
    // The root entry is added at most once, on the first slide that needs it, and its index is
    // reused after that.
    std::optional<int32_t> rootEntry;

    // Room for twice the slides, but never for more than the text can hold:
    // a slide that becomes a record takes at least "[k]", "F=" and a name
    // on two lines, 8 bytes.
    const int64_t count = header.count;
    // A header that claims a million slides over a text of 80,000 bytes reserves 10,001 entries,
    // not two million.
    const size_t room =
        size_t(std::min<int64_t>(2 * std::max<int64_t>(count, 0), int64_t(text.size() / 8) + 1));
    try {
        // A failed reservation gives the same out-of-memory message as a failed data-file load.
        album.records.reserve(std::min(room, MaxAlbumSlides));
        album.names.Reserve(room, 0);
    } catch (const std::bad_alloc&) {
        throw ELumoraError("Not enough available memory.\nClose open applications, then try "
                           "again.");
    }

    // options.facts replaces the disk lookup when it is given.
    auto factsOf = options.facts ? options.facts : FactsOf;
    // Each folder is located at most once and the result cached; when LocateSsqFolder finds
    // nothing, the mapped folder name is used.
    std::vector<std::optional<std::string>> located(folders.size());
    bool askMissing = true;
    const int64_t now = int64_t(std::time(nullptr));
    // Decoding stops after count slides or at the end of the text, whichever comes first.
    for (int64_t k = 1; k <= count && size_t(cursor) < text.size(); ++k) {
        // A false from progress cancels the load, and the partly built album is dropped.
        if (options.progress && !options.progress(k, count)) {
            load.album = TSlideAlbum();
            load.status = TAlbumLoadStatus::Cancelled;
            return load;
        }
        // Slides beyond MaxAlbumSlides are not read.
        if (album.records.size() >= MaxAlbumSlides) break;
        // The slide number passed on is capped at INT_MAX.
        DecodedSlide slide = DecodeSsqSlide(text, cursor, int(std::min<int64_t>(k, INT_MAX)));
        TSlideFileFacts facts;
        std::string path;
        if (slide.cd) {
            // CD slides need no file and take the current time as their date.
            facts.modified = now;
        } else if (slide.found && slide.hasFile) {
            if (size_t(slide.folder) >= folders.size()) {
                // The closing line, or a folder the script does not have:
                // the root, as an empty entry reads.
                if (!rootEntry) rootEntry = int32_t(album.directories.Add("c:\\"));
                slide.folder = *rootEntry;
                path = MapSsqFolder("c:\\") + slide.fileName;
            } else {
                auto& folder = located[size_t(slide.folder)];
                if (!folder) {
                    folder = LocateSsqFolder(folders[size_t(slide.folder)], options.scriptFolder);
                    if (folder->empty()) *folder = MapSsqFolder(folders[size_t(slide.folder)]);
                }
                path = *folder + slide.fileName;
            }
            facts = factsOf(path);
        }
        // A slide without a present file gets no record. Only the first such slide asks: a false
        // answer abandons the load with an empty album, and a true one skips this slide and every
        // later missing slide without asking.
        if (!slide.cd && !facts.present) {
            if (askMissing) {
                if (options.missing && !options.missing(k, path)) {
                    load.album = TSlideAlbum();
                    load.status = TAlbumLoadStatus::Abandoned;
                    return load;
                }
                askMissing = false;
            }
            continue;
        }
        // The sequence is the record's own position, so it stays dense even when slides are
        // skipped.
        AddDecodedSlide(album, slide, facts, int32_t(album.records.size()));
    }
    // The volume of each folder, where it is now.
    for (size_t i = 0; i < album.directories.Size(); ++i) {
        const std::string folder =
            i < located.size() && located[i] ? *located[i] : MapSsqFolder(album.directories[i]);
        album.volumes.Add(IsFolder(folder) ? platform::VolumeDescription(folder) : "");
    }
    return load;
}

// ---- Saving ----

bool SaveSsqAlbum(const std::string& path, const TSlideAlbum& album,
                  const TAlbumSaveOptions& options) {
    const int64_t count = int64_t(album.records.size());
    // What the loader would refuse is not written.
    for (const SlideRecord& r : album.records)
        if (!RecordFits(r, album))
            throw ELumoraError("The album refers to a name, folder or caption it does not hold.");
    SsqScriptText head;
    head.screenW = options.screenW;
    head.screenH = options.screenH;
    head.catalog = options.catalog;
    // A test script starts at options.startSlide and names no data files.
    head.run = options.testScript ? options.startSlide : 1;
    TSsqDataPaths paths;
    if (!options.testScript) {
        paths = SsqDataPaths(path, options.dataFolder);
        for (size_t i = 0; i < 5; ++i)
            head.dataFiles[i] = paths[i];
    }
    head.directory = AlbumDirectory(album);

    // The whole text is made before anything is written, so a cancel leaves
    // every file as it was.
    std::string text;
    // A slide section takes some 40 bytes and its file name; one allocation
    // of about the final size spares the copies of a growing text.
    if (!options.catalog)
        text.reserve(size_t(count) * 48 + album.names.TextBytes() + album.comments.TextBytes() +
                     album.directories.TextBytes() + 4096);
    // For a catalog only the head goes into the text, yet progress still runs over the records.
    AppendSsqHead(text, head, count);
    int lastPercent = -1;
    for (int64_t k = 0; k < count; ++k) {
        // Progress is reported only when the whole percentage changes: with 1000 records, on every
        // 10th. With no records the loop does not run, so count is never 0 here.
        const int percent = int((k + 1) * 100 / count);
        if (options.progress && percent != lastPercent) {
            lastPercent = percent;
            // Cancelling returns false before any file is prepared, so the earlier files stay as
            // they were.
            if (!options.progress(k + 1, count)) return false;
        }
        if (!options.catalog)
            AppendSsqSlide(text, k + 1, EntryFromRecord(album, album.records[size_t(k)]));
    }

    std::vector<TPreparedFile> files;
    if (!options.testScript) {
        if (!platform::AppFolders::EnsureFolder(options.dataFolder))
            throw EFOpenError("Cannot create folder \"" + options.dataFolder + "\". " +
                              std::strerror(errno));
        // Slot 3 is the record file, written in binary instead of as a table.
        const TStringTable* tables[5] = {&album.names, &album.volumes, &album.directories, nullptr,
                                         &album.comments};
        for (size_t i = 0; i < 5; ++i) {
            if (i == 3) {
                files.emplace_back(paths[i], [&album](TStream& out) {
                    // Records are stored RecordChunk at a time into one buffer and written chunk
                    // by chunk, the same way the loader reads them.
                    std::vector<uint8_t> chunk(RecordChunk * SlideRecordSize);
                    for (size_t done = 0; done < album.records.size();) {
                        const size_t n = std::min(RecordChunk, album.records.size() - done);
                        for (size_t j = 0; j < n; ++j)
                            StoreSlideRecord(album.records[done + j],
                                             chunk.data() + j * SlideRecordSize);
                        out.WriteBuffer(chunk.data(), n * SlideRecordSize);
                        done += n;
                    }
                });
            } else if (i == 4 && album.comments.Size() == 0) {
                files.emplace_back(paths[i], [](TStream& out) { out.WriteBuffer(" \r\n", 3); });
            } else {
                files.emplace_back(paths[i],
                                   [table = tables[i]](TStream& out) { table->WriteTo(out); });
            }
        }
    }
    // The lambda holds text by reference, and text outlives every Commit below.
    files.emplace_back(path, [&text](TStream& out) { out.WriteBuffer(text.data(), text.size()); });
    // Every file is complete: now they replace the earlier ones, the script last.
    for (TPreparedFile& file : files)
        file.Commit();
    return true;
}

} // namespace lumora
