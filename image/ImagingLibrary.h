// The imaging library: images held behind numeric handles.
//
// Every image the library holds has a handle (a non-zero number; 0 means
// none). Opening a file or building an image gives a new handle; every
// operation that changes an image's size, format or pixels returns a new
// handle and leaves the one it was given as it was (mirror and gamma, which
// work in place, are the exceptions). Whoever receives a handle closes it:
// the calls return ImgHandle, which closes on destruction, and callers that
// need the bare number take it with release().
//
// A failed call returns 0 (or false) and records its status: ImgGetStatus()
// gives the code, ImgGetStatusText() the text, and ImgErrBox shows it. The
// status belongs to the calling thread and is cleared by the next call.
//
// Files: TIFF (every page, every compression the TIFF library reads; 1-bit
// pages stay 1-bit), DCX (every page), BMP and PCX. The type is told by the
// file's first bytes, not by its name. Multi-page files keep their bytes in
// memory while the handle is open and decode the selected page.
#pragma once

#include "image/DibGraphic.h"
#include "image/ImageOps.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumora::platform {
class Prompts;
}

namespace lumora {

// The bare handle of an image; 0 = none.
using HIMG = uint32_t;

// Owns one handle and closes it on destruction. Move-only.
class ImgHandle {
public:
    ImgHandle() = default;
    explicit ImgHandle(HIMG id) : id_(id) {}
    ~ImgHandle() { reset(); }
    ImgHandle(ImgHandle&& other) noexcept : id_(other.release()) {}
    ImgHandle& operator=(ImgHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ImgHandle(const ImgHandle&) = delete;
    ImgHandle& operator=(const ImgHandle&) = delete;

    HIMG get() const { return id_; }
    explicit operator bool() const { return id_ != 0; }
    // Gives up ownership; the caller closes the returned handle.
    HIMG release() {
        HIMG id = id_;
        id_ = 0;
        return id;
    }
    // Closes the held handle and takes id.
    void reset(HIMG id = 0);

private:
    HIMG id_ = 0;
};

// Status codes of ImgGetStatus.
enum TImgStatus : int {
    imgOk = 0,
    imgErrBadHandle = 1,    // 0 or a handle that is not open
    imgErrFileOpen = 2,     // the file is missing or cannot be read
    imgErrFormat = 3,       // unknown type, or a damaged or truncated file
    imgErrTooLarge = 4,     // the picture is larger than the library accepts
    imgErrMemory = 5,       // out of memory
    imgErrParameter = 6,    // an argument the operation refuses
    imgErrPage = 7,         // no such page
    imgErrWrite = 8,        // an output file could not be written
    imgErrNotAvailable = 9, // a service this library does not offer
};

// Start-up and shut-down. The library works without ImgInit; ImgShutdown
// closes every open handle (used to recover after a failure). Both may be
// called again.
bool ImgInit();
void ImgShutdown();
// Number of open handles (for leak checks).
int ImgOpenCount();

// ---- Opening and building images ----

// Page 0 of the file at path. reserved must be 0.
ImgHandle ImgOpenSolo(const std::string& path, int reserved = 0);
// An image from size bytes of a file held in memory; type "TIF", "BMP",
// "PCX" or "DCX" (any case). The bytes are copied.
ImgHandle ImgOpenMem(const void* buffer, size_t size, const std::string& type);
// An image from a packed DIB of size bytes: a BITMAPINFOHEADER (40 bytes or a
// longer version), the colour table, the pixel rows (bottom-up, or top-down
// for a negative height). 1, 4, 8 and 24 bits, uncompressed.
ImgHandle ImgFromDIB(const void* packedDib, size_t size);
// An image holding a copy of picture / taking picture over.
ImgHandle ImgFromGraphic(const TDibGraphic& picture);
ImgHandle ImgFromGraphic(std::unique_ptr<TDibGraphic> picture);

// Closes handle; false (status imgErrBadHandle) when it is not open.
bool ImgClose(HIMG handle);

// ---- Information ----

// Further information of ImgGetInfoStruct.
struct TImgExtraInfo {
    int pageCount = 1;
    int currentPage = 0;     // 0-based
    std::string fileType;    // "TIF", "DCX", "BMP", "PCX" or "" for built images
};

// The image as a DIB information header (size 40, width, height, planes 1,
// bits per pixel 1, 4, 8 or 24, resolution, colours used); extra, when
// given, gets the page information.
bool ImgGetInfoStruct(HIMG handle, TBitmapInfoHeader& info, TImgExtraInfo* extra = nullptr);
// Pages of the file the image came from (1 for everything but multi-page
// TIFF and DCX); 0 on failure.
int ImgPageCount(HIMG handle);
// The page shown (0-based); -1 on failure.
int ImgGetPage(HIMG handle);
// Decodes page (0-based) into the image; on failure the image keeps its page.
bool ImgSetPage(HIMG handle, int page);
// The palette of an image of 8 bits or fewer (false for 24-bit images).
bool ImgGetPalette(HIMG handle, TPalette& palette);
// A copy of the image's raster in target.
bool ImgGetImage(HIMG handle, TDibGraphic& target);
// The image as a packed DIB (header, colour table, bottom-up rows).
std::vector<uint8_t> ImgToDIB(HIMG handle);
// A packed DIB of picture (as ImgFromDIB reads it).
std::vector<uint8_t> MakePackedDib(const TDibGraphic& picture);

// ---- Operations that give a new image ----

// Flags of ImgCopy (the scaling flags of ImageOps.h):
//   0  fast: nearest neighbour, keeps the format and palette
//   1  1-bit images: preserve black lines when shrinking; stays 1-bit
//   2  1-bit images: preserve white lines when shrinking; stays 1-bit
//   4  smooth: area-averaging when shrinking, bilinear when enlarging
//   32 scale 1-bit images to grey (8-bit); smooth for other formats
// sourceRect (nullptr: the whole image) picks the part that is scaled.
ImgHandle ImgCopy(HIMG handle, int width, int height, const TImageRect* sourceRect, int flags);

// Flags of ImgReduceColors and ImgReduceColorsPal (ImageOps.h):
//   dithering: 1 none, 2 ordered, 4 Floyd-Steinberg (the first set of 4, 2,
//   1 decides; none set: no dithering);
//   palette: 8 grey, 16 fixed, 32 median cut, 64 optimal (median cut refined
//   by k-means); none: black and white for 2 colours, otherwise optimal.
// (236, 68) is the optimal palette with error diffusion for 256-colour
// displays. colors is 2..256.
ImgHandle ImgReduceColors(HIMG handle, int colors, int flags);
// The image mapped onto palette with the dithering of flags (4: diffusion).
ImgHandle ImgReduceColorsPal(HIMG handle, int flags, const TPalette& palette);
// A 24-bit copy; bitsPerPixel must be 24.
ImgHandle ImgIncreaseColors(HIMG handle, int bitsPerPixel);
// Rotated counter-clockwise by angle hundredths of a degree (callers that
// think clockwise pass 36000 - 100 × degrees); 90° steps are exact, other
// angles give the rotated bounds with the corners in background (MakeColor).
ImgHandle ImgRotate(HIMG handle, int angle, uint32_t background);

// ---- Operations in place ----

// Reverses the columns (horizontal) and / or the rows (vertical).
bool ImgMirror(HIMG handle, bool horizontal, bool vertical);
// Gamma correction; gammaTimes10 above 10 brightens.
bool ImgGamma(HIMG handle, int gammaTimes10);

// ---- Output ----

// Draws sourceRect of the image (nullptr: all of it) into targetRect of
// target, stretched to fit.
bool ImgDrawImage(HIMG handle, TDibGraphic& target, const TImageRect& targetRect,
                  const TImageRect* sourceRect = nullptr);
// As ImgDrawImage; 1 on success, 0 on failure.
int ImgPrintImage(HIMG handle, TDibGraphic& target, const TImageRect& targetRect,
                  const TImageRect* sourceRect = nullptr);
// ---- Drawing with a transition ----

// A transition's arguments: kind K (0 draws plainly), style S, parameter P,
// B2 (steps or size) and B3 (delay between steps in milliseconds; 255: no
// pacing).
struct TImgEffect {
    int K = 0, S = 0;
    int32_t P = 0;
    int B2 = 0, B3 = 255;
};
// Receives each frame; valid only during the call.
using TImgFrameSink = std::function<void(const TDibGraphic& frame)>;
// Called between steps with the step drawn, the number of steps and the
// delay wished; a non-zero result finishes the transition at once.
using TImgEffectPacing = std::function<int(int step, int steps, int delayMs)>;
// Draws a transition from previous to picture (both 24-bit, of the same
// size), handing every frame to frame and calling pacing (when not empty)
// between steps. False on failure.
using TImgEffectDrawer =
    std::function<bool(const TDibGraphic& previous, const TDibGraphic& picture,
                       const TImgEffect& effect, const TImgFrameSink& frame,
                       const TImgEffectPacing& pacing)>;

// The library draws no transitions of its own: the layer that has a
// transition engine installs it here (an empty drawer removes it).
void ImgSetEffectDrawer(TImgEffectDrawer drawer);

// Brings sourceRect of the image (nullptr: all of it), stretched to
// targetRect, into target with the transition K, S, P, B2, B3. targetRect
// must lie within target. Each step is drawn into target and then shown
// (when given) gets target; pacing is called between steps unless B3 is 255.
// At the end targetRect holds exactly what ImgDrawImage would have drawn
// there, whether the transition ran to its end or pacing finished it. K = 0
// draws plainly, as ImgDrawImage. 1 on success; 0 on failure with the
// status set (imgErrNotAvailable when no drawer is installed), target as it
// was.
int ImgDrawImageFX(HIMG handle, TDibGraphic& target, const TImageRect& targetRect,
                   const TImageRect* sourceRect, int K, int S, int32_t P,
                   const TImgEffectPacing& pacing, int B3, int B2,
                   const TImgFrameSink& shown = {});

// Writes the image to path; type "bmp" is the only one. 1 on success.
int ImgXWriteImage(const std::string& path, const std::string& type, HIMG handle, int reserved1 = 0,
                   int reserved2 = 0, int reserved3 = 0);

// ---- Status ----

// Code of the last call of this thread (imgOk after a success).
int ImgGetStatus();
// Its text ("" after a success).
std::string ImgGetStatusText();
// Shows the last error as an error box ("No error." when there was none).
void ImgErrBox(platform::Prompts& prompts);

// ---- Scanning: no scanner interface on this platform ----

bool ScanIsTWAINAvailable();
// 0: nothing chosen; status imgErrNotAvailable.
int ScanSelectSource();
// No page; status imgErrNotAvailable.
std::vector<uint8_t> ScanAcquirePage();

} // namespace lumora
