/*
 * Byte streams over memory, a stdio file or a window of another stream. Each derived class
 * supplies Read, Write and Seek, and TStream builds sizes, whole-buffer reads and writes,
 * fixed-width little- and big-endian integers and copying on top of them. TMemoryStream saves
 * through WriteFileAtomically, and TFileStream opens only regular files for reading.
 */
#include "common/Stream.h"

#include "common/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora {

// Measures the size by seeking to the end and then back to where it was, so the position is
// unchanged afterwards.
int64_t TStream::Size() {
    int64_t here = Position();
    int64_t end = Seek(0, SeekOrigin::End);
    Seek(here, SeekOrigin::Begin);
    return end;
}

// A short read, including reaching the end early, throws; a count of zero never calls Read.
void TStream::ReadBuffer(void* buffer, size_t count) {
    if (count != 0 && Read(buffer, count) != count) throw EStreamError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, size_t count) {
    if (count != 0 && Write(buffer, count) != count) throw EStreamError("Stream write error");
}

uint8_t TStream::ReadU8() {
    uint8_t b;
    ReadBuffer(&b, 1);
    return b;
}

uint16_t TStream::ReadU16LE() {
    uint8_t b[2];
    ReadBuffer(b, 2);
    // Little-endian: bytes 0x34 0x12 give 0x1234.
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t TStream::ReadU32LE() {
    uint8_t b[4];
    ReadBuffer(b, 4);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

uint16_t TStream::ReadU16BE() {
    uint8_t b[2];
    ReadBuffer(b, 2);
    return static_cast<uint16_t>((b[0] << 8) | b[1]);
}

uint32_t TStream::ReadU32BE() {
    uint8_t b[4];
    ReadBuffer(b, 4);
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

void TStream::WriteU8(uint8_t v) { WriteBuffer(&v, 1); }

void TStream::WriteU16LE(uint16_t v) {
    uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    WriteBuffer(b, 2);
}

void TStream::WriteU32LE(uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    WriteBuffer(b, 4);
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    if (count == 0) {
        // A count of 0 means the whole source: it is rewound and its full size copied.
        source.SetPosition(0);
        count = source.Size();
    }
    // Copies through one buffer of at most 1 MiB, reused for every chunk; a 3 MiB copy takes three
    // reads and three writes.
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min<int64_t>(count, 1 << 20)));
    int64_t left = count;
    while (left > 0) {
        size_t n = static_cast<size_t>(std::min<int64_t>(left, int64_t(chunk.size())));
        source.ReadBuffer(chunk.data(), n);
        WriteBuffer(chunk.data(), n);
        left -= int64_t(n);
    }
    return count;
}

// ---- TMemoryStream ----

size_t TMemoryStream::Read(void* buffer, size_t count) {
    // Reading at or past the end yields 0, which ReadBuffer turns into an error.
    if (position_ >= data_.size()) return 0;
    size_t n = std::min(count, data_.size() - position_);
    std::memcpy(buffer, data_.data() + position_, n);
    position_ += n;
    return n;
}

size_t TMemoryStream::Write(const void* buffer, size_t count) {
    if (count == 0) return 0;
    // Writing past the end, including after a seek beyond it, grows the buffer and zero-fills any
    // gap. Capacity at least doubles, so repeated small writes stay amortised linear.
    size_t end = position_ + count;
    if (end > data_.size()) {
        if (end > data_.capacity()) data_.reserve(std::max(end, data_.capacity() * 2));
        data_.resize(end);
    }
    std::memcpy(data_.data() + position_, buffer, count);
    position_ = end;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, SeekOrigin origin) {
    int64_t base = origin == SeekOrigin::Begin     ? 0
                   : origin == SeekOrigin::Current ? int64_t(position_)
                                                   : int64_t(data_.size());
    int64_t target = base + offset;
    // Seeking beyond the end is allowed; only a negative position throws.
    if (target < 0) throw EStreamError("Stream seek error");
    position_ = static_cast<size_t>(target);
    return target;
}

void TMemoryStream::Clear() {
    data_.clear();
    // shrink_to_fit asks for the storage to be released, not just emptied.
    data_.shrink_to_fit();
    position_ = 0;
}

void TMemoryStream::SetSize(int64_t size) {
    if (size < 0) throw EStreamError("Stream seek error");
    data_.resize(static_cast<size_t>(size));
    // Shrinking keeps the position inside the data.
    if (position_ > data_.size()) position_ = data_.size();
}

void TMemoryStream::LoadFromFile(const std::string& path) {
    TFileStream file(path, FileMode::OpenRead);
    int64_t size = file.Size();
    // Reads into a separate vector first, so a failed read leaves the stream's data and position
    // as they were.
    std::vector<uint8_t> data(static_cast<size_t>(size));
    file.ReadBuffer(data.data(), data.size());
    data_ = std::move(data);
    position_ = 0;
}

void TMemoryStream::SaveToFile(const std::string& path) const {
    // Saving goes through a temporary file and a rename, so a failed save leaves any existing file
    // unchanged.
    WriteFileAtomically(path, [this](TStream& out) { out.WriteBuffer(data_.data(), data_.size()); });
}

// ---- TFileStream ----

TFileStream::TFileStream(const std::string& path, FileMode mode) : path_(path) {
    // Create truncates or makes the file and opens it for reading and writing with plain fopen,
    // not through the atomic path.
    if (mode == FileMode::Create) {
        file_ = std::fopen(path.c_str(), "w+b");
        if (!file_)
            throw EFOpenError("Cannot create file \"" + path + "\". " + std::strerror(errno));
        return;
    }
    // Without O_NONBLOCK a pipe in the file's place would wait for a writer for ever.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw EFOpenError("Cannot open file \"" + path + "\". " + std::strerror(errno));
    struct stat st {};
    std::string reason;
    // The open descriptor is checked rather than the path, so the type tested is that of the file
    // actually opened. fdopen takes the descriptor only on success, hence the close below on every
    // failure.
    if (::fstat(fd, &st) != 0)
        reason = std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        reason = "It is a folder, not a file.";
    else if (!S_ISREG(st.st_mode))
        reason = "It is not a regular file (a device, pipe or socket).";
    else if (!(file_ = ::fdopen(fd, "rb")))
        reason = std::strerror(errno);
    if (!file_) {
        ::close(fd);
        throw EFOpenError("Cannot open file \"" + path + "\". " + reason);
    }
}

TFileStream::~TFileStream() {
    if (file_) std::fclose(file_);
}

size_t TFileStream::Read(void* buffer, size_t count) { return std::fread(buffer, 1, count, file_); }

size_t TFileStream::Write(const void* buffer, size_t count) {
    return std::fwrite(buffer, 1, count, file_);
}

int64_t TFileStream::Seek(int64_t offset, SeekOrigin origin) {
    int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
    if (fseeko(file_, static_cast<off_t>(offset), whence) != 0) throw EStreamError("Stream seek error");
    return static_cast<int64_t>(ftello(file_));
}

int64_t TFileStream::Size() {
    int64_t here = static_cast<int64_t>(ftello(file_));
    fseeko(file_, 0, SEEK_END);
    int64_t end = static_cast<int64_t>(ftello(file_));
    fseeko(file_, static_cast<off_t>(here), SEEK_SET);
    return end;
}

void TFileStream::Sync() {
    if (std::fflush(file_) != 0) throw EStreamError("Stream write error");
    // fsync failing with EINVAL, meaning the file cannot be synced, is not counted as a write
    // failure.
    if (fsync(fileno(file_)) != 0 && errno != EINVAL) throw EStreamError("Stream write error");
}

// ---- TSubStream ----

TSubStream::TSubStream(TStream& base, int64_t start, int64_t length)
    : base_(base), start_(start), length_(std::max<int64_t>(0, length)) {}

size_t TSubStream::Read(void* buffer, size_t count) {
    if (position_ >= length_) return 0;
    size_t n = static_cast<size_t>(std::min<int64_t>(int64_t(count), length_ - position_));
    // Reads are clipped to the window, and the base is repositioned before every read, so other
    // users may move the base between reads.
    base_.SetPosition(start_ + position_);
    size_t got = base_.Read(buffer, n);
    position_ += int64_t(got);
    return got;
}

// The window is read-only; every write throws.
size_t TSubStream::Write(const void*, size_t) { throw EStreamError("Stream write error"); }

int64_t TSubStream::Seek(int64_t offset, SeekOrigin origin) {
    // Positions are relative to start; End means the window's length, not the base's.
    int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? position_ : length_;
    int64_t target = base + offset;
    if (target < 0) throw EStreamError("Stream seek error");
    position_ = target;
    return target;
}

} // namespace lumora
