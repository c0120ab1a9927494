/*
 * Pulls the readable text out of a JPEG file's bytes. ReadJpegText scans for 0xFF marker bytes,
 * collecting comment segments until the first EXIF APP1 block. In that block ExifParser turns the
 * first directory, and the one sub-directory that its ExifOffset entry points to, into "Name =
 * value" lines. ReadJpegInfo reads a capped prefix of a .JPG or .JPEG file and hands it to
 * ReadJpegText, and JpegText::Text joins the result for display. JpegTextStatusOf builds the
 * separate status label from the file's stat data and the codec registry's header info.
 */
#include "publish/JpegText.h"

#include "common/ExtensionList.h"
#include "image/CodecRegistry.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sys/stat.h>

namespace lumora {

namespace {

// A tag number and the name shown for it; a tag found in neither table is shown as four hex digits
// by NameOf.
struct TagName {
    uint16_t tag;
    const char* name;
};

constexpr TagName FirstDirectoryNames[] = {
    {270, "ImageDescription"},
    {271, "Make"},
    {272, "Model"},
    {274, "Orientation"},
    {282, "XResolution"},
    {283, "YResolution"},
    {296, "ResolutionUnit"},
    {305, "Software"},
    {306, "DateTime"},
    {318, "WhitePoint"},
    {319, "PrimaryChromaticities"},
    {529, "YCbCrCoefficients"},
    {531, "YCbCrPositioning"},
    {532, "ReferenceBlackWhite"},
    {33432, "Copyright"},
    {34665, "ExifOffset"},
};

constexpr TagName ExifDirectoryNames[] = {
    {33434, "ExposureTime"},
    {33437, "FNumber"},
    {34850, "ExposureProgram"},
    {34855, "ISOSpeedRatings"},
    {36864, "ExifVersion"},
    {36867, "DateTimeOriginal"},
    {36868, "DateTimeDigitized"},
    {37121, "ComponentConfiguration"},
    {37122, "CompressionBitsPerPixel"},
    {37377, "ShutterSpeedValue"},
    {37378, "ApertureValue"},
    {37379, "BrightnessValue"},
    {37380, "ExposureBiasValue"},
    {37381, "MaxApertureValue"},
    {37382, "SubjectDistance"},
    {37383, "MeteringMode"},
    {37384, "LightSource"},
    {37385, "Flash"},
    {37386, "FocalLength"},
    {37500, "MakerNote"},
    {37510, "UserComment"},
    {40960, "FlashPixVersion"},
    {40961, "ColorSpace"},
    {40962, "ExifImageWidth"},
    {40963, "ExifImageHeight"},
    {40964, "RelatedSoundFile"},
    {40965, "ExifInteropOffset"},
    {41486, "FocalPlaneXRes"},
    {41487, "FocalPlaneYRes"},
    {41488, "FocalPlaneResUnit"},
    {41493, "ExposureIndex"},
    {41495, "SensingMethod"},
    {41728, "FileSource"},
    {41729, "ScenicType"},
};

constexpr uint16_t ExifOffsetTag = 34665;
constexpr size_t MaxTextLength = 32761;
constexpr size_t MaxCommentLength = 32766;
// Many entries may point at the same long text; the listing stops growing
// here so a small block cannot expand into gigabytes of lines.
constexpr size_t MaxListedBytes = 1 << 20;
// Metadata sits in front of the image data; this is far beyond any layout.
constexpr std::streamsize MaxReadBytes = 64 << 20;

// digits is clamped to 1..8 so the 16-byte buffer always holds the text; it is only a minimum
// width. Example: Hex(0x1A, 4) gives "001A".
std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits < 1 ? 1 : (digits > 8 ? 8 : digits), value);
    return text;
}

template <size_t N> std::string NameOf(const TagName (&table)[N], uint16_t tag) {
    for (const auto& t : table)
        if (t.tag == tag) return t.name;
    return Hex(tag, 4);
}

// Byte width of one element of each TIFF field type: BYTE, ASCII, SBYTE and UNDEFINED take 1,
// SHORT and SSHORT take 2, LONG, SLONG and FLOAT take 4. Every other type, including RATIONAL (5),
// SRATIONAL (10) and unknown numbers, counts as 8.
uint64_t TypeSize(uint16_t type) {
    switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
        return 1;
    case 3:
    case 8:
        return 2;
    case 4:
    case 9:
    case 11:
        return 4;
    default:
        return 8;
    }
}

// The EXIF block's directories, every read bounded by the data.
class ExifParser {
public:
    // "II" at the TIFF header means little-endian; anything else is read big-endian. Both bytes
    // are indexed unchecked, so the caller must guarantee them; ReadJpegText checks for ten bytes
    // first.
    ExifParser(const std::vector<uint8_t>& data, size_t tiff)
        : d_(data), tiff_(tiff), big_(!(data[tiff] == 'I' && data[tiff + 1] == 'I')) {}

    // Walks one directory at absolute offset at: a 2-byte count, then 12-byte entries of tag,
    // type, count and a 4-byte value or offset. It returns false when a needed byte lies outside
    // the data, and it stops early without error once the listing budget is spent. followed is
    // shared with the recursive call, so at most one ExifOffset is ever entered.
    bool Directory(size_t at, bool first, std::vector<std::string>& lines, bool& followed) {
        uint32_t count = 0;
        if (!U16(at, count)) return false;
        for (uint32_t i = 0; i < count && !full_; ++i) {
            // Example: entry 3 of a directory at offset 100 starts at 100 + 2 + 36 = 138.
            const size_t entry = at + 2 + size_t(i) * 12;
            uint32_t tag = 0, type = 0, n = 0, value = 0;
            if (!U16(entry, tag) || !U16(entry + 2, type) || !U32(entry + 4, n) ||
                !U32(entry + 8, value))
                return false;
            if (first && tag == ExifOffsetTag) {
                // One sub-directory, followed once; its own entries do not nest.
                if (!followed) {
                    followed = true;
                    // Offsets inside the block count from the TIFF header, hence tiff_ + value.
                    if (!Directory(tiff_ + value, false, lines, followed)) return false;
                }
                continue;
            }
            // ComponentConfiguration, MakerNote and every UNDEFINED-type entry are left out of the
            // listing.
            if (tag == 37121 || tag == 37500 || type == 7) continue;
            std::string shown;
            if (!Value(uint16_t(type), n, entry + 8, value, shown)) return false;
            const std::string name = first ? NameOf(FirstDirectoryNames, uint16_t(tag))
                                           : NameOf(ExifDirectoryNames, uint16_t(tag));
            std::string line = name + " = " + shown;
            // Written as a subtraction so the test cannot overflow; listed_ never passes
            // MaxListedBytes. Once full_ is set, this loop and the loop of the caller's directory
            // both stop.
            if (line.size() > MaxListedBytes - listed_) {
                full_ = true;
                break;
            }
            listed_ += line.size();
            lines.push_back(std::move(line));
        }
        return true;
    }

private:
    bool Has(size_t at, uint64_t bytes) const { return at <= d_.size() && bytes <= d_.size() - at; }
    bool U16(size_t at, uint32_t& v) const {
        if (!Has(at, 2)) return false;
        v = big_ ? uint32_t(d_[at]) << 8 | d_[at + 1] : uint32_t(d_[at + 1]) << 8 | d_[at];
        return true;
    }
    bool U32(size_t at, uint32_t& v) const {
        if (!Has(at, 4)) return false;
        v = big_ ? uint32_t(d_[at]) << 24 | uint32_t(d_[at + 1]) << 16 | uint32_t(d_[at + 2]) << 8 |
                       d_[at + 3]
                 : uint32_t(d_[at + 3]) << 24 | uint32_t(d_[at + 2]) << 16 |
                       uint32_t(d_[at + 1]) << 8 | d_[at];
        return true;
    }

    // bytes is 64-bit, so a count near 2^32 times 8 cannot wrap. Values of at most four bytes come
    // from the entry's own value field. Rationals are read at their offset, and any other longer
    // value is shown only as its offset in hex.
    bool Value(uint16_t type, uint32_t count, size_t field, uint32_t value, std::string& shown) {
        const uint64_t bytes = uint64_t(count) * TypeSize(type);
        if (type == 2) {
            // Texts of up to four bytes sit in the value field itself.
            const size_t at = bytes <= 4 ? field : tiff_ + value;
            // At most MaxTextLength bytes are taken, then the text is cut at its first NUL.
            // Example: an ASCII entry of count 5 holding "Acme\0" lies at the offset, since 5 > 4,
            // and shows "Acme".
            const size_t length = size_t(std::min<uint64_t>(count, MaxTextLength));
            if (!Has(at, length)) return false;
            shown.assign(reinterpret_cast<const char*>(&d_[at]), length);
            // When there is no NUL, find returns npos and min keeps the whole text.
            shown.resize(std::min(shown.size(), shown.find('\0')));
            return true;
        }
        if (bytes <= 4) {
            const bool isSigned = type == 6 || type == 8 || type == 9;
            switch (type) {
            case 1:
            case 3:
            case 4:
            case 6:
            case 8:
            case 9: {
                // A value shorter than the field is read at its own width, so
                // a big-endian byte or short is not shifted into the high bytes.
                int64_t number = 0;
                uint32_t raw = 0;
                if (bytes <= 1) {
                    raw = d_[field];
                    number = isSigned ? int8_t(raw) : int64_t(raw);
                } else if (bytes == 2) {
                    // This U16 cannot fail: the field lies inside an entry whose value was already
                    // read with U32.
                    U16(field, raw);
                    number = isSigned ? int16_t(raw) : int64_t(raw);
                } else {
                    // Four-byte values use the value already decoded; an SLONG of 0xFFFFFFFF shows
                    // -1.
                    number = isSigned ? int32_t(value) : int64_t(value);
                }
                shown = std::to_string(number);
                return true;
            }
            default:
                // Reached by a FLOAT of count 1, or by an 8-byte type with count 0. The count
                // gives only a minimum width, so a FLOAT 1.0 still shows all of "3F800000(Hex)".
                shown = Hex(value, int(count)) + "(Hex)";
                return true;
            }
        }
        // The numerator and the denominator are 4 bytes each at the offset. Only the first pair is
        // shown whatever the count, and SRATIONAL parts are printed as signed.
        if (type == 5 || type == 10) {
            uint32_t numerator = 0, denominator = 0;
            if (!U32(tiff_ + value, numerator) || !U32(tiff_ + value + 4, denominator))
                return false;
            shown = type == 10 ? std::to_string(int32_t(numerator)) + "/" +
                                     std::to_string(int32_t(denominator))
                               : std::to_string(numerator) + "/" + std::to_string(denominator);
            return true;
        }
        shown = Hex(value, 8) + " [Offset data]";
        return true;
    }

    const std::vector<uint8_t>& d_;
    size_t tiff_;
    bool big_;
    size_t listed_ = 0;
    bool full_ = false;
};

// False when the range runs past the data. length is passed explicitly so that "Exif\0" is
// compared with its NUL.
bool Matches(const std::vector<uint8_t>& d, size_t at, const char* text, size_t length) {
    if (at > d.size() || length > d.size() - at) return false;
    for (size_t i = 0; i < length; ++i)
        if (d[at + i] != uint8_t(text[i])) return false;
    return true;
}

} // namespace

std::string JpegText::Text() const {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) text += '\n';
        text += lines[i];
    }
    // The comments get their own line break only when there are any.
    if (!comments.empty()) text += "\n" + comments;
    return text;
}

JpegText ReadJpegText(const std::vector<uint8_t>& data) {
    JpegText result;
    size_t start = 0;
    // A file with a Mac header in front of the JFIF data. A file that starts
    // with the start-of-image marker has none, whatever its first segment is
    // (a camera's EXIF block, a comment).
    const bool startsAsJpeg = data.size() >= 2 && data[0] == 0xFF && data[1] == 0xD8;
    // data[6] is where 'J' of "JFIF" sits in a plain file. The search starts at 7, so start = a -
    // 6 is at least 1 and the marker scan begins where the embedded JPEG starts. The warning and
    // its blank lines come before any tag lines.
    if (data.size() >= 14 && data[6] != 'J' && !startsAsJpeg) {
        for (size_t a = 7; a + 4 <= data.size(); ++a)
            if (Matches(data, a, "JFIF", 4)) {
                start = a - 6;
                result.lines = {"", MacHeaderWarning, ""};
                break;
            }
    }
    size_t i = start;
    // The scan moves one byte at a time. An unrecognised marker advances by one only, so the scan
    // also walks through image data until it finds an EXIF block or reaches the end.
    while (i + 1 < data.size()) {
        if (data[i] != 0xFF) {
            ++i;
            continue;
        }
        // The TIFF header follows the marker, the 2-byte length and the 6 bytes "Exif\0\0", hence
        // i + 10.
        if (data[i + 1] == 0xE1 && Matches(data, i + 4, "Exif\0", 5)) {
            const size_t tiff = i + 10;
            // The first directory is read at tiff + 8, straight after the 8-byte header, not at
            // the offset the header stores. The ten bytes checked cover the header and that
            // directory's count.
            if (tiff > data.size() || data.size() - tiff < 10) {
                result.ok = false;
                return result;
            }
            ExifParser parser(data, tiff);
            bool followed = false;
            if (!parser.Directory(tiff + 8, true, result.lines, followed)) {
                result.ok = false;
                return result;
            }
            result.found = true;
            break;
        }
        // A comment's big-endian length counts its own two bytes. Length 0, or one above
        // MaxCommentLength, ends the scan quietly. Length 1, or a segment running past the data,
        // gives ok = false. Example: FF FE 00 07 "hello" adds "hello", and the scan resumes at i +
        // 9.
        if (data[i + 1] == 0xFE) {
            if (i + 4 > data.size()) break;
            const size_t length = size_t(data[i + 2]) << 8 | data[i + 3];
            if (length == 0 || length > MaxCommentLength) break;
            if (length < 2 || i + 2 + length > data.size()) {
                result.ok = false;
                return result;
            }
            // Segments are joined with no separator between them.
            result.comments.append(reinterpret_cast<const char*>(&data[i + 4]), length - 2);
            result.found = true;
            i += 2 + length;
            continue;
        }
        ++i;
    }
    return result;
}

JpegText ReadJpegInfo(const std::string& path) {
    auto Unreadable = [] {
        JpegText failed;
        failed.ok = false;
        return failed;
    };
    const std::string ext = UpperCase(ExtractFileExt(path));
    // Other extensions get a default JpegText: ok and nothing found.
    if (ext != ".JPG" && ext != ".JPEG") return {};
    // Opened at the end so that tellg gives the file size.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return Unreadable();
    const std::streamoff size = in.tellg();
    if (size < 0) return Unreadable();
    in.seekg(0);
    // Files larger than MaxReadBytes are read only up to that size.
    std::vector<uint8_t> data(size_t(std::min<std::streamoff>(size, MaxReadBytes)));
    in.read(reinterpret_cast<char*>(data.data()), std::streamsize(data.size()));
    if (in.bad()) return Unreadable();
    // gcount trims the buffer to what was actually read, for example when the file shrank after
    // tellg.
    data.resize(size_t(in.gcount()));
    return ReadJpegText(data);
}

// Example: (1234, "d", 640, 480, 24) gives "Size: 1234 bytes\nDate: d\nView: 640 x 480 (24 bpp)".
std::string JpegTextStatus(uint64_t fileSize, const std::string& date, int width, int height,
                           int bitsPerPixel) {
    std::string text = "Size: " + std::to_string(fileSize) + " bytes\nDate: " + date;
    if (width > 0)
        text += "\nView: " + std::to_string(width) + " x " + std::to_string(height) + " (" +
                std::to_string(bitsPerPixel) + " bpp)";
    return text;
}

} // namespace lumora

namespace lumora {

std::string JpegTextStatusOf(const std::string& path) {
    struct stat st {};
    // An empty label when the file cannot be stat'ed.
    if (::stat(path.c_str(), &st) != 0) return {};
    char date[32] = "";
    struct tm local {};
    // If localtime_r fails, the date stays empty.
    if (localtime_r(&st.st_mtime, &local))
        std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
    TImageFileInfo info;
    try {
        info = ReadImageFileInfo(path);
    } catch (const std::exception&) {
        // A header that cannot be read leaves info value-initialised instead of ending the label.
        info = {};
    }
    return JpegTextStatus(uint64_t(st.st_size), date, info.width, info.height, info.bitsPerPixel);
}

} // namespace lumora
