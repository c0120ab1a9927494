// DCX: several PCX pictures behind one page table.
//
// A DCX file starts with the magic number 987654321 (little-endian), then up
// to 1023 little-endian 32-bit page offsets ended by a 0. Each page is a
// complete PCX file that runs to the next page (the next larger offset) or to
// the end of the file.
#pragma once

#include "image/DibGraphic.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace lumora {

constexpr uint32_t DcxMagic = 987654321; // 0x3ADE68B1
constexpr int DcxMaxPages = 1023;

// Where each page of a DCX file lies.
struct TDcxPage {
    int64_t offset = 0;
    int64_t length = 0;
};

// True when the stream (from offset 0) starts with the DCX magic number.
bool IsDcxStream(TStream& stream);

// Reads and checks the page table of the DCX file that stream holds from
// offset 0. Refuses, with an EZudeveraError naming the fault: a wrong magic
// number, a table cut short by the end of the file, more than 1023 pages, no
// page at all, an offset inside the table or at or past the end of the file,
// and an offset that occurs twice.
std::vector<TDcxPage> ReadDcxPageTable(TStream& stream);

// Decodes page (0-based) of the table through the PCX reader.
std::unique_ptr<TDibGraphic> LoadDcxPage(TStream& stream, const std::vector<TDcxPage>& pages, int page);

} // namespace lumora
