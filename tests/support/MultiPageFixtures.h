// Multi-page files for tests: a DCX made of PCX pages behind a hand-built
// page table, and an LZW-compressed TIFF written with the TIFF library.
// Page n (from 0) of the standard fixtures is (40 + 10n) × (30 + 5n) pixels,
// so a page tells which one it is by its size.
#pragma once

#include "image/DibGraphic.h"
#include "image/PcxGraphic.h"

#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lumora::test {

inline int FixturePageWidth(int page) { return 40 + 10 * page; }
inline int FixturePageHeight(int page) { return 30 + 5 * page; }

inline void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + size_t(i)) = uint8_t(v >> (8 * i));
}

// A DCX of the given PCX page files; the table has room for tableSlots
// offsets (the closing 0 included).
inline std::vector<uint8_t> MakeDcx(const std::vector<std::vector<uint8_t>>& pages, size_t tableSlots = 0) {
    if (tableSlots < pages.size() + 1) tableSlots = pages.size() + 1;
    std::vector<uint8_t> file(4 + 4 * tableSlots, 0);
    PutU32(file, 0, 987654321);
    for (size_t i = 0; i < pages.size(); ++i) {
        PutU32(file, 4 + 4 * i, uint32_t(file.size()));
        file.insert(file.end(), pages[i].begin(), pages[i].end());
    }
    return file;
}

inline std::vector<uint8_t> PcxBytes(TDibGraphic& page) {
    TPcxGraphic pcx;
    pcx.Assign(&page);
    TMemoryStream out;
    pcx.SaveToStream(out);
    return out.Data();
}

// Page n: 24-bit for n = 0, 8-bit palette for n = 1, 1-bit for n = 2; the
// pixel at (x, y) follows FixturePixel.
inline uint32_t FixturePixel(int page, int x, int y) {
    if (page == 2) return ((x + y) % 3 == 0) ? MakeColor(0, 0, 0) : MakeColor(255, 255, 255);
    if (page == 1) return ((x / 4 + y / 4) % 2) ? MakeColor(200, 30, 30) : MakeColor(20, 40, 220);
    return MakeColor(uint8_t(x * 5), uint8_t(y * 7), uint8_t(100 + page));
}

inline void MakeFixturePage(int page, TDibGraphic& image) {
    const int w = FixturePageWidth(page), h = FixturePageHeight(page);
    if (page == 2) {
        image.NewImage(w, h, ifBW);
    } else if (page == 1) {
        TPalette palette{};
        palette.palNumEntries = 2;
        palette.palPalEntry[0] = TRgbQuad{220, 40, 20, 0};
        palette.palPalEntry[1] = TRgbQuad{30, 30, 200, 0};
        image.NewImage(w, h, ifColor8, &palette);
    } else {
        image.NewImage(w, h, ifRGB24);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.SetPixel(x, y, FixturePixel(page, x, y));
}

inline std::vector<uint8_t> MakeThreePageDcx() {
    std::vector<std::vector<uint8_t>> pages;
    for (int p = 0; p < 3; ++p) {
        TDibGraphic image;
        MakeFixturePage(p, image);
        pages.push_back(PcxBytes(image));
    }
    return MakeDcx(pages);
}

// Three LZW pages: 24-bit RGB, 8-bit grey (value x + y), 1-bit (pixel black
// where (x + y) % 3 == 0).
inline bool WriteThreePageLzwTiff(const std::string& path) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    for (int page = 0; page < 3; ++page) {
        const int w = FixturePageWidth(page), h = FixturePageHeight(page);
        const int samples = page == 0 ? 3 : 1, bits = page == 2 ? 1 : 8;
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(w));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(h));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, page == 0 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(8));
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        std::vector<uint8_t> row(size_t(w) * 3, 0);
        for (int y = 0; y < h; ++y) {
            std::fill(row.begin(), row.end(), 0);
            for (int x = 0; x < w; ++x) {
                if (page == 0) {
                    uint32_t c = FixturePixel(0, x, y);
                    row[3 * x] = uint8_t(c >> 16);
                    row[3 * x + 1] = uint8_t(c >> 8);
                    row[3 * x + 2] = uint8_t(c);
                } else if (page == 1) {
                    row[x] = uint8_t(x + y);
                } else if ((x + y) % 3 != 0) {
                    row[x / 8] |= uint8_t(0x80 >> (x % 8)); // 1 = white (min-is-black)
                }
            }
            if (TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) < 0) {
                TIFFClose(tif);
                return false;
            }
        }
        if (!TIFFWriteDirectory(tif)) {
            TIFFClose(tif);
            return false;
        }
    }
    TIFFClose(tif);
    return true;
}

} // namespace lumora::test
