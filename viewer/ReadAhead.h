// The picture named on the command line, decoded on a second thread while
// the window is being built and shown, and handed to the open route when it
// decodes that very file. Only decodes whose result does not depend on the
// window are read ahead: PNG, TIFF and BMP at full size.
#pragma once

#include "image/DibGraphic.h"

#include <sys/stat.h>

#include <cstdint>
#include <future>
#include <memory>
#include <string>

namespace lumora {

enum class ReadAheadKind { None, Png, Tiff, Bmp };

class TReadAhead {
public:
    TReadAhead() = default;
    ~TReadAhead();
    TReadAhead(const TReadAhead&) = delete;
    TReadAhead& operator=(const TReadAhead&) = delete;

    // The decode a file name asks for: by its extension.
    static ReadAheadKind KindOf(const std::string& path);

    // Starts decoding path (a regular file) on a second thread; background
    // goes behind transparent PNG pixels. Replaces any read-ahead not taken,
    // except one of this same file and decode, which carries on. Returns
    // whether a decode is under way.
    bool Start(const std::string& path, uint32_t background);

    // The picture of a read-ahead of this same file (same file, size and
    // time of change) and decode, after waiting for it to finish; null when
    // there is none, or when its decode failed (the caller then decodes the
    // file itself and meets the error). The first call uses up the
    // read-ahead, whatever file it asks for.
    std::unique_ptr<TDibGraphic> Take(const std::string& path, ReadAheadKind kind,
                                      uint32_t background);

    // Waits until a started decode has ended.
    void Wait() const;
    // Throws away a read-ahead not taken (after waiting for it).
    void Drop();
    // Whether a read-ahead waits to be taken.
    bool Pending() const { return result_.valid(); }

private:
    struct FileId {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        int64_t changed = 0; // nanoseconds
        bool operator==(const FileId&) const = default;
    };
    static bool Identify(const std::string& path, FileId& id);

    std::future<std::unique_ptr<TDibGraphic>> result_;
    FileId file_{};
    ReadAheadKind kind_ = ReadAheadKind::None;
    uint32_t background_ = 0;
};

} // namespace lumora
