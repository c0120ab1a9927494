/*
 * Decodes one picture file on a worker thread and hands the result over only if the request still
 * matches. Start records the file's identity (device, inode, size, change time), its decode kind
 * and the PNG background, then launches Decode through std::async. Take waits on the future, uses
 * it up and compares those three again, so a file changed on disk or a different background gives
 * null. Drop and the destructor both wait for a running decode before the future is released.
 */
#include "viewer/ReadAhead.h"

#include "common/ExtensionList.h"
#include "image/BmpGraphic.h"
#include "viewer/CodecBridge.h"

namespace lumora {

namespace {

std::unique_ptr<TDibGraphic> Decode(const std::string& path, ReadAheadKind kind,
                                    uint32_t background) {
    // Every exception ends as null, so nothing is rethrown from the future's get(); the caller's
    // own decode of the same file meets the error again.
    try {
        switch (kind) {
        case ReadAheadKind::Png:
            return LoadPng(path, background);
        case ReadAheadKind::Tiff:
            return LoadTiff(path);
        case ReadAheadKind::Bmp: {
            auto bmp = std::make_unique<TBmpGraphic>();
            bmp->LoadFromFile(path);
            return bmp;
        }
        case ReadAheadKind::None:
            break;
        }
    } catch (...) {
        // The open route decodes the file again and reports what is wrong.
    }
    return nullptr;
}

} // namespace

TReadAhead::~TReadAhead() {
    // A decode still running must not outlive what it reports to.
    if (result_.valid()) result_.wait();
}

ReadAheadKind TReadAhead::KindOf(const std::string& path) {
    const std::string ext = UpperCase(ExtractFileExt(path));
    if (ext == ".PNG") return ReadAheadKind::Png;
    if (ext == ".TIF") return ReadAheadKind::Tiff;
    if (ext == ".BMP" || ext == ".DIB") return ReadAheadKind::Bmp;
    return ReadAheadKind::None;
}

// The file counts as the same only when device, inode, size and nanosecond change time all match;
// a failed stat or anything but a regular file gives false.
bool TReadAhead::Identify(const std::string& path, FileId& id) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    id = FileId{st.st_dev, st.st_ino, st.st_size,
                int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
    return true;
}

void TReadAhead::Wait() const {
    if (result_.valid()) result_.wait();
}

void TReadAhead::Drop() {
    if (result_.valid()) result_.wait();
    result_ = {};
}

bool TReadAhead::Start(const std::string& path, uint32_t background) {
    const ReadAheadKind kind = KindOf(path);
    FileId id;
    // An unknown extension skips stat entirely; a known one also needs a regular file. In the
    // reuse test below, background is compared only for PNG, the only decode that uses it, so TIFF
    // and BMP match whatever background is passed.
    const bool known = kind != ReadAheadKind::None && Identify(path, id);
    // The same decode already under way (started before the window existed)
    // carries on.
    if (known && Pending() && id == file_ && kind == kind_ &&
        (kind != ReadAheadKind::Png || background == background_))
        return true;
    // Any other read-ahead is waited for and thrown away first, so at most one decode is under way
    // at a time.
    Drop();
    if (!known) return false;
    file_ = id;
    kind_ = kind;
    background_ = background;
    try {
        // std::launch::async insists on a new thread, which is why a system_error can come here
        // instead of a deferred call.
        result_ = std::async(std::launch::async, Decode, path, kind, background);
    } catch (const std::system_error&) {
        return false; // no thread to be had: the open route decodes as usual
    }
    return true;
}

std::unique_ptr<TDibGraphic> TReadAhead::Take(const std::string& path, ReadAheadKind kind,
                                              uint32_t background) {
    if (!result_.valid()) return nullptr;
    // This blocks until the worker ends; the picture is dropped on return when kind, background or
    // file identity differ.
    std::unique_ptr<TDibGraphic> picture = result_.get();
    FileId id;
    const bool same = kind == kind_ && (kind != ReadAheadKind::Png || background == background_) &&
                      Identify(path, id) && id == file_;
    return same ? std::move(picture) : nullptr;
}

} // namespace lumora
