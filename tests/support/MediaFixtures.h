// Small real media files made by the tests themselves: a PCM WAV tone and a
// Motion-JPEG AVI whose frames come from our own JPEG encoder.
#pragma once

#include "image/DibGraphic.h"
#include "image/JpegImage.h"
#include "support/TestSupport.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace lumora::test {

namespace media_detail {

inline void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

inline void PutTag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(tag[i]));
}

inline void Patch32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Opens a RIFF chunk or list; returns where its size goes.
inline size_t Open(std::vector<uint8_t>& out, const char* tag, const char* listType = nullptr) {
    PutTag(out, tag);
    const size_t at = out.size();
    Put32(out, 0);
    if (listType) PutTag(out, listType);
    return at;
}

inline void Close(std::vector<uint8_t>& out, size_t at) {
    Patch32(out, at, uint32_t(out.size() - at - 4));
    if (out.size() % 2) out.push_back(0);
}

} // namespace media_detail

// A mono 16-bit 8000 Hz sine tone of ms milliseconds.
inline std::string WriteWavTone(const std::string& path, int ms, double hz = 440.0) {
    using namespace media_detail;
    const uint32_t rate = 8000;
    const uint32_t samples = rate * uint32_t(ms) / 1000;
    std::vector<uint8_t> out;
    const size_t riff = Open(out, "RIFF", "WAVE");
    const size_t fmt = Open(out, "fmt ");
    Put16(out, 1); // PCM
    Put16(out, 1); // mono
    Put32(out, rate);
    Put32(out, rate * 2);
    Put16(out, 2);
    Put16(out, 16);
    Close(out, fmt);
    const size_t data = Open(out, "data");
    for (uint32_t i = 0; i < samples; ++i)
        Put16(out, uint16_t(int16_t(8000.0 * std::sin(2 * M_PI * hz * i / rate))));
    Close(out, data);
    Close(out, riff);
    WriteFileBytes(path, out);
    return path;
}

// An AVI of frames Motion-JPEG frames of width x height at fps frames a
// second: a colour bar that moves from frame to frame.
inline std::string WriteMjpegAvi(const std::string& path, int width, int height, int frames,
                                 int fps = 10) {
    using namespace media_detail;
    std::vector<std::vector<uint8_t>> jpegs;
    for (int f = 0; f < frames; ++f) {
        TDibGraphic frame;
        frame.NewImage(width, height, ifRGB24);
        const int bar = (f * width / std::max(1, frames)) % std::max(1, width);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                frame.SetPixel(x, y,
                               std::abs(x - bar) < width / 8
                                   ? MakeColor(255, 255, 255)
                                   : MakeColor(0, 64, uint8_t(y * 255 / height)));
        TJpegImage jpeg;
        jpeg.SetQuality(80);
        jpeg.Compress(frame);
        jpegs.push_back(jpeg.Data().Data());
    }
    uint32_t largest = 0;
    for (const auto& j : jpegs)
        largest = std::max(largest, uint32_t(j.size()));

    std::vector<uint8_t> out;
    const size_t riff = Open(out, "RIFF", "AVI ");
    const size_t hdrl = Open(out, "LIST", "hdrl");
    const size_t avih = Open(out, "avih");
    Put32(out, uint32_t(1000000 / fps)); // microseconds per frame
    Put32(out, largest * uint32_t(fps)); // max bytes per second
    Put32(out, 0);                       // padding granularity
    Put32(out, 0x10);                    // AVIF_HASINDEX
    Put32(out, uint32_t(frames));
    Put32(out, 0); // initial frames
    Put32(out, 1); // streams
    Put32(out, largest);
    Put32(out, uint32_t(width));
    Put32(out, uint32_t(height));
    for (int i = 0; i < 4; ++i)
        Put32(out, 0);
    Close(out, avih);
    const size_t strl = Open(out, "LIST", "strl");
    const size_t strh = Open(out, "strh");
    PutTag(out, "vids");
    PutTag(out, "MJPG");
    Put32(out, 0); // flags
    Put16(out, 0); // priority
    Put16(out, 0); // language
    Put32(out, 0); // initial frames
    Put32(out, 1); // scale
    Put32(out, uint32_t(fps));
    Put32(out, 0); // start
    Put32(out, uint32_t(frames));
    Put32(out, largest);
    Put32(out, 0xFFFFFFFF); // quality
    Put32(out, 0);          // sample size
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, uint16_t(width));
    Put16(out, uint16_t(height));
    Close(out, strh);
    const size_t strf = Open(out, "strf");
    Put32(out, 40);
    Put32(out, uint32_t(width));
    Put32(out, uint32_t(height));
    Put16(out, 1);
    Put16(out, 24);
    PutTag(out, "MJPG");
    Put32(out, uint32_t(width * height * 3));
    for (int i = 0; i < 4; ++i)
        Put32(out, 0);
    Close(out, strf);
    Close(out, strl);
    Close(out, hdrl);

    const size_t movi = Open(out, "LIST", "movi");
    std::vector<uint32_t> offsets;
    for (const auto& j : jpegs) {
        offsets.push_back(uint32_t(out.size() - movi - 4)); // from "movi"
        const size_t chunk = Open(out, "00dc");
        out.insert(out.end(), j.begin(), j.end());
        Close(out, chunk);
    }
    Close(out, movi);
    const size_t idx = Open(out, "idx1");
    for (size_t i = 0; i < jpegs.size(); ++i) {
        PutTag(out, "00dc");
        Put32(out, 0x10); // key frame
        Put32(out, offsets[i]);
        Put32(out, uint32_t(jpegs[i].size()));
    }
    Close(out, idx);
    Close(out, riff);
    WriteFileBytes(path, out);
    return path;
}

} // namespace lumora::test
