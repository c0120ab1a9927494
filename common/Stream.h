// Byte streams: the one I/O abstraction of the image library and its callers.
// Readers take a TStream so the same parser serves files and memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumora {

// Base of every exception the program raises itself.
class ELumoraError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Stream failures: short reads, writes that did not complete, seeks out of range.
class EStreamError : public ELumoraError {
public:
    using ELumoraError::ELumoraError;
};

// A file that could not be opened or created.
class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

enum class SeekOrigin { Begin, Current, End };

class TStream {
public:
    virtual ~TStream() = default;

    // Reads up to count bytes; returns how many were read (0 at the end).
    virtual size_t Read(void* buffer, size_t count) = 0;
    // Writes count bytes; returns how many were written.
    virtual size_t Write(const void* buffer, size_t count) = 0;
    // Moves the position; returns the new position. Negative results fail.
    virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;

    int64_t Position() { return Seek(0, SeekOrigin::Current); }
    void SetPosition(int64_t position) { Seek(position, SeekOrigin::Begin); }
    virtual int64_t Size();
    // Bytes from the position to the end.
    int64_t Remaining() { return Size() - Position(); }

    // Exactly count bytes or EStreamError("Stream read error").
    void ReadBuffer(void* buffer, size_t count);
    // Exactly count bytes or EStreamError("Stream write error").
    void WriteBuffer(const void* buffer, size_t count);

    uint8_t ReadU8();
    uint16_t ReadU16LE();
    uint32_t ReadU32LE();
    uint16_t ReadU16BE();
    uint32_t ReadU32BE();
    void WriteU8(uint8_t v);
    void WriteU16LE(uint16_t v);
    void WriteU32LE(uint32_t v);

    // Copies count bytes from source (all of it from the start when count is 0).
    int64_t CopyFrom(TStream& source, int64_t count);
};

// A growable stream in memory.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<uint8_t> data) : data_(std::move(data)) {}

    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* buffer, size_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(data_.size()); }

    void Clear();
    void SetSize(int64_t size);
    uint8_t* Memory() { return data_.data(); }
    const uint8_t* Memory() const { return data_.data(); }
    const std::vector<uint8_t>& Data() const { return data_; }
    std::vector<uint8_t>& Data() { return data_; }

    // Replaces the content with the whole file; position 0.
    void LoadFromFile(const std::string& path);
    // Writes the content to path through a temporary file and a rename.
    void SaveToFile(const std::string& path) const;

private:
    std::vector<uint8_t> data_;
    size_t position_ = 0;
};

enum class FileMode { OpenRead, Create };

// A file on disk. Create mode is meant for temporary files; user files are
// written through WriteFileAtomically.
class TFileStream : public TStream {
public:
    TFileStream(const std::string& path, FileMode mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* buffer, size_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    int64_t Size() override;

    // Flushes buffered data and the file's contents to the disk; throws on failure.
    void Sync();
    const std::string& Path() const { return path_; }

private:
    std::FILE* file_ = nullptr;
    std::string path_;
};

// A window onto a part of another stream, starting at its current position.
// Lets readers that want offset 0 at the start of their data work on a
// stream that is not at position 0 without copying it.
class TSubStream : public TStream {
public:
    TSubStream(TStream& base, int64_t start, int64_t length);
    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* buffer, size_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    int64_t Size() override { return length_; }

private:
    TStream& base_;
    int64_t start_;
    int64_t length_;
    int64_t position_ = 0;
};

} // namespace lumora
