// Which reader and writer a file name selects.
//
// One entry per format: its name, the extensions it answers to, and how to
// query the header, read and write it. Adding a format is adding one line to
// the table in CodecRegistry.cpp; everything that walks RegisteredFormats()
// (the command-line tool, the round-trip tests) picks it up.
#pragma once

#include "image/DibGraphic.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

struct TImageRect;

// Header information of a file: bits above 15 are given as 24.
struct TImageFileInfo {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    int pages = 1;
};

// Options of the writers that take any (the JPEG writer today).
struct TImageSaveOptions {
    int quality = 75; // 0..128; other values are written as 50
    int tiffCompression = 0; // TIFF: write compression code (TTiffCompression), 0 none
    bool progressive = false;
    bool gray = false; // JPEG: one grey component
    bool interlace = false; // PNG: Adam7
    int pngLevel = 1;       // PNG: 0 fastest, 1 default, 2 smallest
};

struct TImageCodec {
    // "JPEG", "BMP", ...
    std::string_view name;
    // Upper-case extensions with their dots run together (".BMP.DIB"); an
    // extension matches when it equals one of them. Empty for the JPEG
    // family, which is any extension containing ".JP".
    std::string_view extensions;
    // The extension a written file of this format gets (".bmp"), for tests and tools.
    std::string_view defaultExtension;

    // Header query; nullptr: the reader decodes the file to learn it.
    TImageFileInfo (*readInfo)(const std::string& path) = nullptr;
    // Reads the file. target, when given, is the object to fill if the reader
    // can fill any raster (JPEG); the result is then target itself.
    std::unique_ptr<TDibGraphic> (*load)(const std::string& path, std::unique_ptr<TDibGraphic> target) = nullptr;
    // Writes image through a temporary file renamed into place; nullptr: read only.
    void (*save)(TDibGraphic& image, const std::string& path, const TImageSaveOptions& options) = nullptr;
    // An empty object of the writer's own class, to load into when the
    // reader can fill any raster (saves a copy); nullptr for none.
    std::unique_ptr<TDibGraphic> (*newImage)() = nullptr;
    // Reads page `page` (from 1) of a multi-page file; nullptr: one page only.
    std::unique_ptr<TDibGraphic> (*loadPage)(const std::string& path, int page) = nullptr;
    // Reads only block (row 0 at the top) of the file: what load and cutting
    // the block out give. nullptr from it for a file it does not read that
    // way (load that one whole); nullptr here: no block reading.
    std::unique_ptr<TDibGraphic> (*loadBlock)(const std::string& path,
                                              const TImageRect& block) = nullptr;

    bool CanRead() const { return load != nullptr; }
    bool CanWrite() const { return save != nullptr; }
};

// Every format, in a fixed order.
const std::vector<TImageCodec>& RegisteredFormats();

// The format the extension of path selects; nullptr when none.
const TImageCodec* FindCodec(std::string_view path);

// Convenience over FindCodec: EZudeveraError "Unknown image file type \"EXT\""
// when no format matches or the format cannot read (write).
const TImageCodec& ReaderFor(std::string_view path);
const TImageCodec& WriterFor(std::string_view path);

// Header information through the format's header query, or by reading the file.
TImageFileInfo ReadImageFileInfo(const std::string& path);

// Reads path with its reader; target as for TImageCodec::load.
std::unique_ptr<TDibGraphic> LoadImageFile(const std::string& path, std::unique_ptr<TDibGraphic> target = nullptr);

// LoadImageFile that also tells what the reader read past: a truncated or
// damaged JPEG still gives the picture it holds, and damage gets the
// decoder's first warning ("Premature end of JPEG file"); "" for a whole file.
std::unique_ptr<TDibGraphic> LoadImageFileReporting(const std::string& path, std::string& damage,
                                                    std::unique_ptr<TDibGraphic> target = nullptr);

// Reads only block of path (row 0 at the top) as loading the whole file and
// cutting the block out would give it, when its reader can: without reading
// or holding the rest of the pixels. nullptr when the reader cannot, for this
// format or this file, and when the file cannot be read: load the whole file
// then, which also gives the file's errors.
std::unique_ptr<TDibGraphic> LoadImageBlock(const std::string& path, const TImageRect& block);

// Reads page `page` (from 1) of path; page 1 is LoadImageFile. Formats with
// one page fail with "The %s format does not support multiple images".
std::unique_ptr<TDibGraphic> LoadImageFilePage(const std::string& path, int page);

// Writes image in the format of path's extension, as "Save as" does:
// quality outside 0..128 becomes 50; TGA gets images below 8 bits as 8-bit.
void SaveImageFile(TDibGraphic& image, const std::string& path, const TImageSaveOptions& options = {});

// A copy of image in 8 bits per pixel: grey 4-bit images become 8-bit grey,
// 1- and 4-bit palette images 8-bit palette images with the same colours.
void PromoteTo8Bit(const TDibGraphic& image, TDibGraphic& dest);

} // namespace lumora
