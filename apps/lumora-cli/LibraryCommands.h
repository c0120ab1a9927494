// The parts of lumora-cli that go through the imaging library: reading the
// files only it reads (TIFF pages, DCX, Photo CD) and the picture operations
// resize, rotate, mirror and reduce.
#pragma once

#include "image/CodecRegistry.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumora::cli {

// True for the files only the imaging library reads: .DCX, .PCD.
bool OnlyLibraryReads(const std::string& path);
// Those and the TIFF files (.TIF, .TIFF), whose pages it reads in every layout.
bool LibraryReads(const std::string& path);

// Header information of such a file; format gets "TIFF", "DCX" or "PCD".
// Throws ELumoraError with the library's status text.
TImageFileInfo LibraryFileInfo(const std::string& path, std::string& format);

// Number of pages of a file the library reads, without decoding any.
int FilePageCount(const std::string& path);

// Page (1-based) of path: through the library for its files, through the
// codec registry for the rest (page 1 only). target as for LoadImageFile.
std::unique_ptr<TDibGraphic> LoadInput(const std::string& path, int page,
                                       std::unique_ptr<TDibGraphic> target = nullptr);

// Runs resize, rotate, mirror or reduce; false when command is none of them.
// misuse prints a usage error and gives the exit code.
bool RunPictureCommand(const std::string& command, const std::vector<std::string>& args,
                       const std::function<int(const std::string&)>& misuse, int& exitCode);

} // namespace lumora::cli
