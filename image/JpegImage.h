// TJpegImage: the program's JPEG object, on libjpeg.
//
// Header queries without decoding, decoding into a TDibGraphic at 1/1, 1/2,
// 1/4 or 1/8 scale (grey files as 8-bit grey, colour files as 24-bit, or
// quantised to a palette for palette displays), and encoding either by
// quality or by compression factor into the object's memory stream.
//
// libjpeg reports errors by longjmp. Every libjpeg call runs inside a plain
// guarded frame, so no C++ frame is ever jumped over; the library's own
// message becomes an EJpegError. Failures of the stream or of the progress
// callback are carried across libjpeg and rethrown unchanged.
#pragma once

#include "common/Stream.h"
#include "image/DibGraphic.h"

#include <functional>
#include <string>

namespace lumora {

// Decode status. A decode that ends with either counts as success.
constexpr int JpegStatusOk = 0;
// The picture was decoded but the data was corrupt or cut short; libjpeg
// fills what is missing with grey. WarningCount and FirstWarning tell more.
constexpr int JpegStatusWarnings = 67;

// The explorer makes no thumbnail of a JPEG wider and higher than this.
constexpr int JpegThumbnailMaxSide = 5120;

// Progressive files with more scans than this are refused (a handful is
// normal; thousands are a way to make decoding take forever).
constexpr int JpegMaxScans = 500;

// Colour reduction of a quantised decode (the "JPEG palette" setting).
enum TJpegDither : int {
    jdNone = 0,           // fixed colour cube, nearest colour
    jdOrdered = 1,        // fixed colour cube, ordered dither
    jdFloydSteinberg = 2, // fixed colour cube, Floyd–Steinberg error diffusion
    jdOptimal = 3,        // palette chosen for the picture (two passes), Floyd–Steinberg
};

struct TJpegInfo {
    int width = 0;
    int height = 0;
    int components = 0;   // 1 grey, 3 colour, 4 CMYK/YCCK
    int bitsPerPixel = 0; // 8 for one component, else 24
    bool progressive = false;
    int xDpi = 0; // 0: the file states no resolution
    int yDpi = 0;
};

// Called with 0..100 while decoding or encoding; may throw to cancel.
using TJpegProgress = std::function<void(int percent)>;

class TJpegImage {
public:
    TJpegImage() = default;

    // ---- header query (no pixel decoding) ----

    // Reads the header from the stream's position; EJpegError when it is not a JPEG.
    const TJpegInfo& ReadHeader(TStream& stream);
    const TJpegInfo& ReadHeader(const std::string& path);
    // The header of the last query or decode.
    const TJpegInfo& Info() const { return info_; }
    int InfoWidth() const { return info_.width; }
    int InfoHeight() const { return info_.height; }
    int InfoBitsPerPixel() const { return info_.bitsPerPixel; }

    // ---- decoding ----

    // 1, 2, 4 or 8; other values take the next allowed one (at most 8).
    void SetScale(int scale);
    int Scale() const { return scale_; }
    // Colour files decoded as 8-bit grey.
    void SetGrayscale(bool on) { grayscale_ = on; }
    bool Grayscale() const { return grayscale_; }
    // colors 0: no quantisation (24-bit output). Otherwise colour files are
    // reduced to that many colours (8..256) in an 8-bit palette image; the
    // dither mode is a TJpegDither value, anything outside 0..3 counts as 3.
    // Grey files stay grey. CMYK files are always decoded to 24 bits.
    void SetQuantize(int colors, int ditherMode);
    int QuantizeColors() const { return quantizeColors_; }
    int DitherMode() const { return ditherMode_; }
    // libjpeg's inter-block smoothing of progressive scans in progress.
    void SetBlockSmoothing(bool on) { blockSmoothing_ = on; }

    // Decodes the JPEG at the stream's position into target (replacing its
    // content). Returns JpegStatusOk or JpegStatusWarnings; throws EJpegError
    // (libjpeg's message) or EImageTooLarge, leaving target empty.
    int Decode(TStream& stream, TDibGraphic& target);
    int DecodeFile(const std::string& path, TDibGraphic& target);
    int Status() const { return status_; }
    int WarningCount() const { return warnings_; }
    const std::string& FirstWarning() const { return firstWarning_; }

    // ---- encoding ----

    // 0..128 as the save route hands it over; libjpeg's scale ends at 100, so
    // values above 100 encode as 100 and values below 0 as 0.
    void SetQuality(int quality) { quality_ = quality; }
    int Quality() const { return quality_; }
    void SetProgressive(bool on) { progressive_ = on; }
    bool Progressive() const { return progressive_; }
    // One grey component. 8-bit and 4-bit grey images are always written grey.
    void SetGray(bool on) { gray_ = on; }
    bool Gray() const { return gray_; }

    // Encodes image (any format) with the quality, progressive and gray options.
    void Compress(const TDibGraphic& image);            // into Data()
    void Compress(const TDibGraphic& image, TStream& out); // straight into out

    // Encoding by compression factor: libjpeg's standard tables scaled
    // linearly by factor percent (1 finest, 100 standard, 255 coarsest; values
    // outside are clamped), baseline forced. Without subsample no component
    // is subsampled. smoothing is libjpeg's input smoothing (0..100). The
    // progressive and gray options apply. The result goes to Data().
    void CompressByFactor(const TDibGraphic& image, bool subsample, bool optimize, int smoothing, int factor,
                          bool floatDct);

    // The compressed stream of the last Compress.
    TMemoryStream& Data() { return data_; }
    // Writes Data() to the stream / to a file (through a temporary file).
    void SaveToStream(TStream& stream);
    void SaveToFile(const std::string& path);
    // Compresses image straight into a file (through a temporary file).
    void CompressToFile(const TDibGraphic& image, const std::string& path);

    void SetOnProgress(TJpegProgress progress) { onProgress_ = std::move(progress); }

    // ---- scale rules of the callers ----

    // Viewer fit-to-window: 1 when the picture fits twice the area, else the
    // first of 2, 4 that makes it fit, else 8.
    static int FitToWindowScale(int width, int height, int areaWidth, int areaHeight);
    // Thumbnails: the denominator doubles (to at most 8) while the picture
    // divided by it is still wider or higher than the target.
    static int ThumbnailScale(int width, int height, int targetWidth, int targetHeight);
    // Wider and higher than JpegThumbnailMaxSide.
    static bool TooLargeForThumbnail(int width, int height) {
        return width > JpegThumbnailMaxSide && height > JpegThumbnailMaxSide;
    }

private:
    struct EncodeSettings;
    void Encode(const TDibGraphic& image, TStream& out, const EncodeSettings& settings);
    EncodeSettings QualitySettings() const;

    TJpegInfo info_;
    int scale_ = 1;
    bool grayscale_ = false;
    int quantizeColors_ = 0;
    int ditherMode_ = jdOptimal;
    bool blockSmoothing_ = true;
    int status_ = JpegStatusOk;
    int warnings_ = 0;
    std::string firstWarning_;

    int quality_ = 75;
    bool progressive_ = false;
    bool gray_ = false;
    TMemoryStream data_;
    TJpegProgress onProgress_;
};

} // namespace lumora
