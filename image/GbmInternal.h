// Helpers shared by the format modules of the bitmap-module layer and by the
// BMP reader of TBmpGraphic. Not part of the library's public interface.
#pragma once

#include "common/Stream.h"
#include "common/TextFormat.h"
#include "image/Gbm.h"
#include "image/ImageOps.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumora::gbm_detail {

inline uint16_t Get16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Reads exactly count bytes at offset; false when the stream is shorter.
bool ReadAt(TStream& stream, int64_t offset, void* buffer, size_t count);
// Reads up to count bytes at offset; returns how many there were.
size_t ReadUpTo(TStream& stream, int64_t offset, void* buffer, size_t count);

// Buffered byte-by-byte reading of the range [start, end) of a stream, for
// the run-length decoders.
class TByteSource {
public:
    TByteSource(TStream& stream, int64_t start, int64_t end);
    // The next byte, or -1 at the end of the range.
    int Next() {
        if (pos_ == len_ && !Fill()) return -1;
        return buffer_[pos_++];
    }
    // Copies up to count bytes; returns how many were available.
    size_t Take(uint8_t* out, size_t count);

private:
    bool Fill();
    TStream& stream_;
    std::vector<uint8_t> buffer_;
    size_t pos_ = 0;
    size_t len_ = 0;
    int64_t next_;
    int64_t end_;
};

// Decodes BMP RLE8 (rle4 false) or RLE4 data into bottom-up rows of the given
// stride. Pixels the data does not set are 0. Runs and deltas that leave the
// row or the image are clipped; the decoder stops at the end-of-bitmap escape
// or when the data runs out.
void DecodeBmpRle(TByteSource& source, bool rle4, int width, int height, uint8_t* data,
                  int64_t stride);

// Uncompressed BMP pixel rows as the file stores them: height rows of
// stride bytes from offset, the bottom row first unless topDown.
struct BmpRows {
    int64_t offset = 0;
    int64_t stride = 0;
    int width = 0;
    int height = 0;
    int bits = 0; // 1, 4, 8 or 24
    bool topDown = false;
};

// The rows of a header the layer read, when the pixels are stored
// uncompressed, as they are, and the stream holds all of them (the last
// row's padding may be missing); nothing otherwise.
std::optional<BmpRows> BmpLayerRows(TStream& stream, const GbmHeader& header);

// Whether block is a non-empty part of the picture rows hold.
bool BmpBlockInside(const BmpRows& rows, const TImageRect& block);

// Reads block (picture coordinates, row 0 at the top; BmpBlockInside) of rows
// into image, a picture of the block's size and depth: each of its rows
// starts with the block's first pixel, and the bits past the block's last
// pixel and the padding are zero. Reads only the bytes that hold the block,
// in file order. False when the stream is shorter than rows.
bool BmpReadBlockRows(TStream& stream, const BmpRows& rows, const TImageRect& block,
                      TDibGraphic& image);

// Fails a header or palette step, saying what is wrong.
inline GbmStatus Refuse(GbmHeader& header, GbmStatus status, std::string problem) {
    header.problem = std::move(problem);
    return status;
}

// Format modules.
GbmStatus BmpReadHeader(TStream& stream, std::string_view options, GbmHeader& header);
GbmStatus BmpReadPalette(TStream& stream, GbmHeader& header, GbmRgb palette[256]);
void BmpDataBound(TStream& stream, const GbmHeader& header, int64_t& dataBytes,
                  ImageDataBound& bound);
GbmStatus BmpReadData(TStream& stream, const GbmHeader& header, uint8_t* data);

GbmStatus PcxReadHeader(TStream& stream, std::string_view options, GbmHeader& header);
GbmStatus PcxReadPalette(TStream& stream, GbmHeader& header, GbmRgb palette[256]);
void PcxDataBound(TStream& stream, const GbmHeader& header, int64_t& dataBytes,
                  ImageDataBound& bound);
GbmStatus PcxReadData(TStream& stream, const GbmHeader& header, uint8_t* data);
GbmStatus PcxWrite(TStream& stream, const GbmHeader& header, const GbmRgb palette[256],
                   const uint8_t* data);

GbmStatus TgaReadHeader(TStream& stream, std::string_view options, GbmHeader& header);
GbmStatus TgaReadPalette(TStream& stream, GbmHeader& header, GbmRgb palette[256]);
void TgaDataBound(TStream& stream, const GbmHeader& header, int64_t& dataBytes,
                  ImageDataBound& bound);
GbmStatus TgaReadData(TStream& stream, const GbmHeader& header, uint8_t* data);
GbmStatus TgaWrite(TStream& stream, const GbmHeader& header, const GbmRgb palette[256],
                   const uint8_t* data);

// Collects output into large chunks so that writers hand the stream whole
// blocks instead of single bytes.
class TChunkWriter {
public:
    explicit TChunkWriter(TStream& stream, size_t chunk = 1 << 20) : stream_(stream) {
        buffer_.reserve(chunk);
    }
    void Put(uint8_t b) {
        buffer_.push_back(b);
        if (buffer_.size() >= buffer_.capacity()) Flush();
    }
    void Put(const uint8_t* p, size_t n) {
        if (buffer_.size() + n > buffer_.capacity()) Flush();
        if (n >= buffer_.capacity()) {
            stream_.WriteBuffer(p, n);
            return;
        }
        buffer_.insert(buffer_.end(), p, p + n);
    }
    void Flush() {
        if (!buffer_.empty()) stream_.WriteBuffer(buffer_.data(), buffer_.size());
        buffer_.clear();
    }

private:
    TStream& stream_;
    std::vector<uint8_t> buffer_;
};

} // namespace lumora::gbm_detail
