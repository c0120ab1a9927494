/*
 * Reads a DCX container. It checks the leading magic number, turns the zero-ended table of 32-bit
 * little-endian page offsets into offset and length pairs, and decodes a chosen page by handing a
 * window of the stream to the PCX reader. ReadDcxPageTable comes first: its result is the list
 * LoadDcxPage indexes, over the same stream. Page lengths come from the sorted offsets, so a page
 * ends where the next larger offset begins, whatever order the table lists them in.
 */
#include "image/DcxReader.h"

#include "common/TextFormat.h"
#include "image/ImageErrors.h"
#include "image/PcxGraphic.h"

#include <algorithm>

namespace lumora {

namespace {

// The smallest file that can be a PCX picture: its header.
constexpr int64_t PcxHeaderSize = 128;

// Assembles four bytes least significant first; bytes B1 68 DE 3A give 0x3ADE68B1, the magic
// number.
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

} // namespace

bool IsDcxStream(TStream& stream) {
    uint8_t head[4];
    // Rewinds to 0 first, so the check moves the stream position; a stream shorter than 4 bytes
    // gives false rather than throwing.
    stream.SetPosition(0);
    return stream.Read(head, 4) == 4 && Get32(head) == DcxMagic;
}

std::vector<TDcxPage> ReadDcxPageTable(TStream& stream) {
    const int64_t size = stream.Size();
    // The table holds at most 1023 offsets and the closing 0; read what the
    // file has of it in one go.
    uint8_t table[4 * (DcxMaxPages + 2)];
    stream.SetPosition(0);
    // Capped at the file size, so a short file reads only what it has; the buffer fits the magic,
    // 1023 offsets and the closing 0.
    const size_t want = size_t(std::min<int64_t>(size, int64_t(sizeof table)));
    const size_t got = stream.Read(table, want);
    if (got < 4 || Get32(table) != DcxMagic) throw EZudeveraError("Not a DCX file");

    std::vector<int64_t> offsets;
    bool closed = false;
    // Only whole 4-byte entries are read; a trailing partial entry is ignored and, with no 0 seen,
    // ends in the cut-short error.
    for (size_t at = 4; at + 4 <= got; at += 4) {
        uint32_t offset = Get32(table + at);
        if (offset == 0) {
            closed = true;
            break;
        }
        // Checked before pushing, so a 1024th nonzero entry throws even if a 0 follows it.
        if (offsets.size() == size_t(DcxMaxPages)) throw EZudeveraError("DCX page table holds more than 1023 pages");
        offsets.push_back(offset);
    }
    if (!closed) throw EZudeveraError("DCX page table is cut short by the end of the file");
    if (offsets.empty()) throw EZudeveraError("DCX file has no pages");

    // Magic, entries and the closing 0: with 3 pages the table ends at 4 + 4*4 = 20, and any
    // offset below 20 would lie inside it.
    const int64_t tableEnd = 4 + 4 * int64_t(offsets.size() + 1);
    std::vector<int64_t> sorted = offsets;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < offsets.size(); ++i) {
        int64_t offset = offsets[i];
        if (offset < tableEnd)
            throw EZudeveraError(Format("DCX page %d starts inside the page table", int(i + 1)));
        if (offset >= size)
            throw EZudeveraError(Format("DCX page %d starts past the end of the file", int(i + 1)));
    }
    // After sorting, equal offsets are neighbours, so one scan finds any repeat.
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
        throw EZudeveraError("DCX page table names the same page twice");

    std::vector<TDcxPage> pages;
    pages.reserve(offsets.size());
    for (int64_t offset : offsets) {
        // The next strictly larger offset ends the page and the largest runs to the file end;
        // offsets 500 and 100 in a 900-byte file give pages (500, 400) and (100, 400).
        auto next = std::upper_bound(sorted.begin(), sorted.end(), offset);
        int64_t end = next == sorted.end() ? size : *next;
        pages.push_back({offset, end - offset});
    }
    return pages;
}

std::unique_ptr<TDibGraphic> LoadDcxPage(TStream& stream, const std::vector<TDcxPage>& pages, int page) {
    // The index is 0-based but the messages count pages from 1.
    if (page < 0 || page >= int(pages.size()))
        throw EZudeveraError(Format("DCX page %d does not exist (the file has %d)", page + 1, int(pages.size())));
    const TDcxPage& p = pages[size_t(page)];
    if (p.length < PcxHeaderSize) throw EZudeveraError(Format("DCX page %d is too short to be a picture", page + 1));
    // The PCX reader sees only this page's bytes, with the page start as its offset 0.
    TSubStream window(stream, p.offset, p.length);
    auto pcx = std::make_unique<TPcxGraphic>();
    pcx->LoadFromStream(window);
    return pcx;
}

} // namespace lumora
