/*
 * Decodes JPEG streams into a TDibGraphic raster and encodes rasters into JPEG through libjpeg,
 * using settings held by TJpegImage. Decompressor and Compressor each own one libjpeg struct plus
 * the JpegJob base, which holds the error manager, the progress state and any exception parked
 * while libjpeg was running. Their create, header, start, row and finish calls go through Run,
 * which arms a setjmp target in RunGuarded and turns a failure into the parked C++ exception or an
 * EJpegError. Decoding reads the header, checks the declared size against the file length and the
 * memory allowance, chooses an output colour space, then reads RowsPerStep rows per call, either
 * straight into the target or through a CMYK staging buffer. Encoding applies every parameter
 * inside one guarded step and then feeds rows as they are or converted from palette indices.
 */
#include "image/JpegImage.h"

#include "common/AtomicFile.h"
#include "common/TextFormat.h"
#include "image/ImageGuard.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <typeinfo>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

namespace lumora {

namespace {

// ---------------------------------------------------------------------------
// Error handling
//
// libjpeg leaves a failing call by longjmp. The jump target is set in
// RunGuarded, a plain frame that calls one step; the steps and every callback
// we give libjpeg hold no objects with destructors, so the jump crosses only
// libjpeg's C frames and trivially destructible ones. Exceptions raised by our
// own code inside a callback (stream I/O, the progress callback) are caught
// right there, parked in the job, turned into a libjpeg failure, and rethrown
// once control is back in C++.

constexpr size_t InputBufferSize = 64 * 1024;
// The compressor's staging buffer; each time it fills, the whole buffer goes to the stream in one
// WriteBuffer.
constexpr size_t OutputBufferSize = 256 * 1024;
// Rows per guarded libjpeg call; also sizes the rows arrays and the staging buffers (width × bytes
// per pixel × 32).
constexpr int RowsPerStep = 32;
// Pixels one byte of a Huffman-coded file may describe: eight times the most
// a complete file can reach, so truncated photographs still open.
constexpr int64_t JpegMaxPixelsPerByte = 4096;

// message holds the text of the failure that ended a call, firstWarning the text of the first
// warning only, and warnings counts every warning.
struct ErrorManager {
    jpeg_error_mgr pub; // first: libjpeg hands us a pointer to it
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    char firstWarning[JMSG_LENGTH_MAX];
    int warnings;
};

// State shared by decoding and encoding; cinfo->client_data points here.
struct JpegJob {
    // Value-initialised so warnings starts at 0 and the first warning's text is captured.
    ErrorManager err{};
    jpeg_progress_mgr progress{};
    const TJpegProgress* onProgress = nullptr;
    // Starts at -1 so that a first report of 0 % passes the rising-only filter in ProgressMonitor.
    int lastPercent = -1;
    std::exception_ptr pending; // an exception of ours carried across libjpeg
};

// Valid because pub is the first member and InitJob points cinfo->err at it.
ErrorManager& ErrorsOf(j_common_ptr cinfo) { return *reinterpret_cast<ErrorManager*>(cinfo->err); }
// Relies on client_data pointing at the JpegJob base; the constructors set it right after creating
// the struct.
JpegJob& JobOf(j_common_ptr cinfo) { return *static_cast<JpegJob*>(cinfo->client_data); }

// Lands in RunGuarded's setjmp with value 1, so it returns false.
[[noreturn]] void JumpOut(j_common_ptr cinfo) { std::longjmp(ErrorsOf(cinfo).jump, 1); }

// Fails the current libjpeg call with our own text.
[[noreturn]] void FailWith(j_common_ptr cinfo, const char* text) {
    ErrorManager& err = ErrorsOf(cinfo);
    // Copies through "%s" so the text is never treated as a format, truncated to the buffer size.
    std::snprintf(err.message, sizeof err.message, "%s", text);
    JumpOut(cinfo);
}

// Replaces libjpeg's standard error_exit, which ends the program: the message is formatted from
// msg_code into message and control jumps back to RunGuarded.
void ErrorExit(j_common_ptr cinfo) {
    (*cinfo->err->format_message)(cinfo, ErrorsOf(cinfo).message);
    JumpOut(cinfo);
}

// libjpeg reports warnings at level -1 and traces at 0 and above; only warnings are counted, and
// only the first one's text is kept.
void EmitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return; // trace messages
    ErrorManager& err = ErrorsOf(cinfo);
    if (err.warnings == 0) (*cinfo->err->format_message)(cinfo, err.firstWarning);
    ++err.warnings;
    // libjpeg's own counter is kept in step with ours.
    ++err.pub.num_warnings;
}

// Silences libjpeg's standard output_message, which would print to stderr.
void OutputMessage(j_common_ptr) {}

// Calls the user's progress callback; false when it threw (the exception is parked).
bool ReportProgress(JpegJob& job, int percent) noexcept {
    // A null pointer or an empty callback counts as success.
    if (!job.onProgress || !*job.onProgress) return true;
    try {
        (*job.onProgress)(percent);
        return true;
    } catch (...) {
        job.pending = std::current_exception();
        return false;
    }
}

// Called by libjpeg during its passes. On decoding it also stops files with more than JpegMaxScans
// scans. The percentage is completed passes plus the fraction of the current one: with 2 total
// passes, 1 completed and 50 of 200 done, (100 + 25) / 2 = 62.
void ProgressMonitor(j_common_ptr cinfo) {
    if (cinfo->is_decompressor) {
        auto dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
        if (dinfo->input_scan_number > JpegMaxScans) FailWith(cinfo, "JPEG file has too many scans");
    }
    jpeg_progress_mgr* p = cinfo->progress;
    if (p->total_passes <= 0 || p->pass_limit <= 0) return;
    // pass_counter can exceed pass_limit, so it is capped first.
    long done = std::min(p->pass_counter, p->pass_limit);
    int percent = int((p->completed_passes * 100L + done * 100L / p->pass_limit) / p->total_passes);
    percent = std::clamp(percent, 0, 100);
    JpegJob& job = JobOf(cinfo);
    // lastPercent persists across calls, so only strictly rising values reach the callback.
    if (percent <= job.lastPercent) return;
    job.lastPercent = percent;
    // A throwing callback cancels the job: FailWith jumps out, and Run then rethrows the parked
    // exception rather than the "Cancelled" text.
    if (!ReportProgress(job, percent)) FailWith(cinfo, "Cancelled");
}

// The error manager must be in place before jpeg_create_*; the progress manager is only filled
// here and is linked to cinfo by the constructors after creation.
void InitJob(JpegJob& job, j_common_ptr cinfo, const TJpegProgress* onProgress) {
    cinfo->err = jpeg_std_error(&job.err.pub);
    job.err.pub.error_exit = ErrorExit;
    job.err.pub.emit_message = EmitMessage;
    job.err.pub.output_message = OutputMessage;
    job.progress.progress_monitor = ProgressMonitor;
    job.onProgress = onProgress;
}

using Step = void (*)(void* context);

// Runs one step with the jump target armed; false when libjpeg failed.
bool RunGuarded(ErrorManager& err, Step step, void* context) {
    // setjmp returns 0 when armed and 1 after JumpOut. The step runs in this frame, so it must
    // hold no objects with destructors; the jump skips them.
    if (setjmp(err.jump)) return false;
    step(context);
    return true;
}

// Calls a stream method; false when it threw (the exception is parked).
template <typename F>
bool CatchInto(JpegJob& job, F&& f) noexcept {
    try {
        f();
        return true;
    } catch (...) {
        job.pending = std::current_exception();
        return false;
    }
}

// ---------------------------------------------------------------------------
// Decompression

struct Decompressor : JpegJob {
    jpeg_decompress_struct cinfo{};
    jpeg_source_mgr source{};
    TStream* stream = nullptr;
    std::unique_ptr<uint8_t[]> buffer; // null when reading a memory stream in place
    int64_t startPosition = 0;
    int64_t fileBytes = 0; // from the start of the picture to the end of the stream
    int64_t bytesFetched = 0;
    bool startOfFile = true;
    // The two bytes handed to libjpeg when input runs out, so the decode ends with a warning
    // instead of failing.
    uint8_t fakeEoi[2] = {0xFF, JPEG_EOI};

    Decompressor(TStream& in, const TJpegProgress* onProgress) : stream(&in) {
        // Creation runs guarded because it can fail; it zeroes the struct apart from err and
        // client_data, so progress and the other links are set afterwards.
        InitJob(*this, reinterpret_cast<j_common_ptr>(&cinfo), onProgress);
        Run([](void* p) { jpeg_create_decompress(&static_cast<Decompressor*>(p)->cinfo); }, this);
        cinfo.client_data = static_cast<JpegJob*>(this);
        cinfo.progress = &progress;
        // libjpeg's own allocation ceiling: the picture's memory allowance.
        // Decode lowers it by the raster once the output size is known.
        cinfo.mem->max_memory_to_use = long(MaxImageMemory());

        startPosition = in.Position();
        // Clamped at 0 when the stream is already past its end; feeds the bound in
        // CheckDeclaredSize.
        fileBytes = std::max<int64_t>(in.Size() - startPosition, 0);
        source.init_source = [](j_decompress_ptr) {};
        source.fill_input_buffer = FillInput;
        source.skip_input_data = SkipInput;
        source.resync_to_restart = jpeg_resync_to_restart;
        source.term_source = [](j_decompress_ptr) {};
        // Exact type match: a class derived from TMemoryStream takes the buffered path.
        if (typeid(in) == typeid(TMemoryStream)) {
            auto* memory = static_cast<TMemoryStream*>(&in);
            // Read the bytes where they are; the end of the memory is the end of the file.
            int64_t remaining = std::max<int64_t>(memory->Size() - startPosition, 0);
            // With nothing left the pointer goes to the start of memory with 0 bytes, so the first
            // FillInput sees no data at the start of file and fails with JERR_INPUT_EMPTY.
            source.next_input_byte = memory->Memory() + (remaining ? startPosition : 0);
            source.bytes_in_buffer = size_t(remaining);
            // The whole remainder counts as fetched; RestorePosition subtracts what libjpeg left
            // unread.
            bytesFetched = remaining;
            startOfFile = remaining == 0;
        } else {
            buffer = std::make_unique<uint8_t[]>(InputBufferSize);
        }
        cinfo.src = &source;
    }
    ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    // A parked exception wins, so cancellations and stream errors keep their own type. Memory
    // errors pass a need one byte above the allowance to CheckImageMemory so the guard reports its
    // own refusal; otherwise EJpegError carries libjpeg's text.
    void Run(Step step, void* context) {
        if (RunGuarded(err, step, context)) return;
        if (pending) std::rethrow_exception(pending);
        // libjpeg ran out of its allowance (whole-picture coefficient buffers
        // of progressive files): the guard's refusal, not a damaged file.
        if (err.pub.msg_code == JERR_NO_BACKING_STORE || err.pub.msg_code == JERR_OUT_OF_MEMORY)
            CheckImageMemory(cinfo.image_width, cinfo.image_height, MaxImageMemory() + 1);
        throw EJpegError(err.message);
    }

    // The header's size against what the file can hold, before any buffer
    // of the picture's size exists.
    void CheckDeclaredSize(int bitsPerPixel) const {
        // Widened to 64 bits so width × height cannot overflow.
        const int64_t width = cinfo.image_width, height = cinfo.image_height;
        CheckImageSize(width, height, bitsPerPixel);
        // A Huffman-coded block of 8 × 8 pixels takes at least one bit (the
        // first DC scan of a progressive file; two bits in a sequential one),
        // so a complete file describes at most 512 pixels per byte; flat
        // pictures written by libjpeg reach 255. Arithmetic coding has no such
        // floor (a flat picture takes a few bytes whatever its size), so
        // those files are bounded by the memory allowance alone.
        if (!cinfo.arith_code)
            CheckImageData(width, height, bitsPerPixel, width * height,
                           ImageDataBound{fileBytes, JpegMaxPixelsPerByte});
    }

    // Leaves the stream just after the bytes libjpeg consumed.
    void RestorePosition() noexcept {
        // A pointer inside fakeEoi, one past its end included, means the stream was exhausted;
        // those bytes were never fetched, so none are unread.
        bool inFakeEoi = source.next_input_byte >= fakeEoi && source.next_input_byte <= fakeEoi + 2;
        // With 65536 bytes fetched and 1000 still in the buffer, the stream is set to
        // startPosition + 64536.
        int64_t unread = inFakeEoi ? 0 : int64_t(source.bytes_in_buffer);
        CatchInto(*this, [&] { stream->SetPosition(startPosition + bytesFetched - unread); });
        // A failure to reposition is dropped, not carried into a later Run.
        pending = nullptr;
    }

    static Decompressor& Of(j_decompress_ptr cinfo) {
        return static_cast<Decompressor&>(JobOf(reinterpret_cast<j_common_ptr>(cinfo)));
    }

    // In memory mode buffer is null, so got stays 0: the end of the memory is the end of the file.
    static boolean FillInput(j_decompress_ptr cinfo) {
        Decompressor& self = Of(cinfo);
        size_t got = 0;
        if (self.buffer) {
            bool ok = CatchInto(self, [&] { got = self.stream->Read(self.buffer.get(), InputBufferSize); });
            if (!ok) FailWith(reinterpret_cast<j_common_ptr>(cinfo), "Stream read error");
        }
        if (got == 0) {
            // Only when nothing at all was read; ERREXIT goes through ErrorExit and jumps out.
            if (self.startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
            // Counted by EmitMessage, so Decode then returns JpegStatusWarnings.
            WARNMS(cinfo, JWRN_JPEG_EOF);
            // Insert a fake end-of-image marker; the rest of the picture stays grey.
            self.source.next_input_byte = self.fakeEoi;
            self.source.bytes_in_buffer = 2;
            return TRUE;
        }
        self.startOfFile = false;
        self.bytesFetched += int64_t(got);
        self.source.next_input_byte = self.buffer.get();
        self.source.bytes_in_buffer = got;
        return TRUE;
    }

    // Refills until the skip fits in the buffer. Past the end each refill supplies the 2-byte
    // marker, so count still drops by 2 per round and the loop ends.
    static void SkipInput(j_decompress_ptr cinfo, long count) {
        if (count <= 0) return;
        jpeg_source_mgr* src = cinfo->src;
        while (count > long(src->bytes_in_buffer)) {
            count -= long(src->bytes_in_buffer);
            FillInput(cinfo);
        }
        src->next_input_byte += count;
        src->bytes_in_buffer -= size_t(count);
    }
};

// Plain aggregate so the step's frame holds nothing with a destructor.
struct ReadRowsStep {
    jpeg_decompress_struct* cinfo;
    JSAMPROW* rows;
    JDIMENSION count;
};

// jpeg_read_scanlines may return fewer rows than asked, so it loops until count rows or the last
// scanline.
void ReadRows(void* p) {
    auto* s = static_cast<ReadRowsStep*>(p);
    JDIMENSION done = 0;
    while (done < s->count && s->cinfo->output_scanline < s->cinfo->output_height)
        done += jpeg_read_scanlines(s->cinfo, s->rows + done, s->count - done);
}

// Unit 1 is dots per inch, 2 dots per centimetre; 118 per cm gives 299.72 + 0.5, truncated to 300.
// Unit 0 (aspect ratio only) gives 0.
int DpiFromDensity(int unit, int density) {
    if (density <= 0) return 0;
    if (unit == 1) return density;
    if (unit == 2) return int(density * 2.54 + 0.5);
    return 0;
}

void FillInfo(TJpegInfo& info, const jpeg_decompress_struct& cinfo) {
    info = TJpegInfo{};
    info.width = int(cinfo.image_width);
    info.height = int(cinfo.image_height);
    info.components = cinfo.num_components;
    // Every file with more than one component reports 24 bits, CMYK included, matching the decoded
    // raster.
    info.bitsPerPixel = cinfo.num_components == 1 ? 8 : 24;
    info.progressive = cinfo.progressive_mode != 0;
    // Density is used only with a JFIF marker; otherwise both resolutions stay 0.
    if (cinfo.saw_JFIF_marker) {
        info.xDpi = DpiFromDensity(cinfo.density_unit, cinfo.X_density);
        info.yDpi = DpiFromDensity(cinfo.density_unit, cinfo.Y_density);
    }
}

// CMYK rows as libjpeg delivers them → blue, green, red. Files from Adobe
// applications store the inks inverted (255 = no ink).
void CmykToBgr(const uint8_t* cmyk, uint8_t* bgr, int width, bool inverted) {
    for (int x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
        int c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        bgr[0] = uint8_t((y * k + 127) / 255);
        bgr[1] = uint8_t((m * k + 127) / 255);
        bgr[2] = uint8_t((c * k + 127) / 255);
    }
}

// ---------------------------------------------------------------------------
// Compression

struct Compressor : JpegJob {
    jpeg_compress_struct cinfo{};
    jpeg_destination_mgr destination{};
    TStream* stream = nullptr;
    std::unique_ptr<uint8_t[]> buffer;

    Compressor(TStream& out, const TJpegProgress* onProgress) : stream(&out) {
        InitJob(*this, reinterpret_cast<j_common_ptr>(&cinfo), onProgress);
        // Same order as the decompressor: error manager first, then guarded creation, then the
        // links.
        Run([](void* p) { jpeg_create_compress(&static_cast<Compressor*>(p)->cinfo); }, this);
        cinfo.client_data = static_cast<JpegJob*>(this);
        cinfo.progress = &progress;
        // Allocated before compression starts; init_destination, called from jpeg_start_compress,
        // points libjpeg at it.
        buffer = std::make_unique<uint8_t[]>(OutputBufferSize);
        destination.init_destination = [](j_compress_ptr cinfo) {
            Compressor& self = Of(cinfo);
            self.destination.next_output_byte = self.buffer.get();
            self.destination.free_in_buffer = OutputBufferSize;
        };
        destination.empty_output_buffer = [](j_compress_ptr cinfo) -> boolean {
            Compressor& self = Of(cinfo);
            // libjpeg calls this with a full buffer, whatever free_in_buffer says.
            self.Flush(cinfo, OutputBufferSize);
            return TRUE;
        };
        // Writes only the used part: a buffer with 56 KiB free flushes 200 KiB.
        destination.term_destination = [](j_compress_ptr cinfo) {
            Compressor& self = Of(cinfo);
            self.Flush(cinfo, OutputBufferSize - self.destination.free_in_buffer);
        };
        cinfo.dest = &destination;
    }
    ~Compressor() { jpeg_destroy_compress(&cinfo); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    // Unlike decoding, memory errors are not mapped to the guard.
    void Run(Step step, void* context) {
        if (RunGuarded(err, step, context)) return;
        if (pending) std::rethrow_exception(pending);
        throw EJpegError(err.message);
    }

    // Resets the buffer pointers after writing. A throwing write is parked and fails the libjpeg
    // call; Run then rethrows the parked exception.
    void Flush(j_compress_ptr cinfo, size_t count) {
        bool ok = CatchInto(*this, [&] { stream->WriteBuffer(buffer.get(), count); });
        if (!ok) FailWith(reinterpret_cast<j_common_ptr>(cinfo), "Stream write error");
        destination.next_output_byte = buffer.get();
        destination.free_in_buffer = OutputBufferSize;
    }

    static Compressor& Of(j_compress_ptr cinfo) {
        return static_cast<Compressor&>(JobOf(reinterpret_cast<j_common_ptr>(cinfo)));
    }
};

struct WriteRowsStep {
    jpeg_compress_struct* cinfo;
    JSAMPROW* rows;
    JDIMENSION count;
};

// Loops until every row is taken; a zero return stops the loop rather than spinning.
void WriteRows(void* p) {
    auto* s = static_cast<WriteRowsStep*>(p);
    JDIMENSION done = 0;
    while (done < s->count) {
        JDIMENSION n = jpeg_write_scanlines(s->cinfo, s->rows + done, s->count - done);
        if (n == 0) break; // cannot happen with our destination, which never suspends
        done += n;
    }
}

// Index of pixel x in a palette row of 1, 4 or 8 bits.
inline int PaletteIndex(const uint8_t* row, int x, int bits) {
    switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    default: return row[x];
    }
}

// Weights 299, 587 and 114 per thousand, +500 rounds: white gives (255000 + 500) / 1000 = 255.
inline uint8_t Luminance(const TRgbQuad& q) {
    return uint8_t((q.rgbRed * 299 + q.rgbGreen * 587 + q.rgbBlue * 114 + 500) / 1000);
}

// With index equal to grey level, 8-bit rows can go to libjpeg as grey samples unchanged.
bool HasIdentityGrayPalette(const TDibGraphic& image) {
    const TPalette& pal = image.Palette();
    if (pal.palNumEntries != 256) return false;
    for (int i = 0; i < 256; ++i) {
        const TRgbQuad& q = pal.palPalEntry[i];
        if (q.rgbRed != i || q.rgbGreen != i || q.rgbBlue != i) return false;
    }
    return true;
}

// JFIF densities are 16-bit and must be positive: 0 becomes 1, 70000 becomes 65535.
int ClampDpi(int dpi) { return std::clamp(dpi, 1, 65535); }

} // namespace

// ---------------------------------------------------------------------------

struct TJpegImage::EncodeSettings {
    bool byFactor = false;
    int quality = 75;
    int factor = 100;
    bool subsample = true;
    bool optimize = false;
    bool floatDct = false;
    int smoothing = 0;
    bool progressive = false;
    bool gray = false;
};

// Rounds up to a libjpeg scale denominator: 3 gives 4, 5 gives 8, 0 or less gives 1.
void TJpegImage::SetScale(int scale) {
    scale_ = scale <= 1 ? 1 : scale <= 2 ? 2 : scale <= 4 ? 4 : 8;
}

// 1 to 7 colours become 8 and more than 256 become 256; 0 or less turns quantizing off. An unknown
// dither mode becomes jdOptimal.
void TJpegImage::SetQuantize(int colors, int ditherMode) {
    quantizeColors_ = colors <= 0 ? 0 : std::clamp(colors, 8, 256);
    ditherMode_ = ditherMode >= jdNone && ditherMode <= jdOptimal ? ditherMode : jdOptimal;
}

// Uses its own decompressor without progress. After reading and checking the header the stream is
// left just past the bytes libjpeg consumed.
const TJpegInfo& TJpegImage::ReadHeader(TStream& stream) {
    info_ = TJpegInfo{};
    Decompressor d(stream, nullptr);
    d.Run([](void* p) { jpeg_read_header(&static_cast<Decompressor*>(p)->cinfo, TRUE); }, &d);
    FillInfo(info_, d.cinfo);
    d.CheckDeclaredSize(info_.bitsPerPixel);
    d.RestorePosition();
    return info_;
}

const TJpegInfo& TJpegImage::ReadHeader(const std::string& path) {
    TFileStream file(path, FileMode::OpenRead);
    return ReadHeader(file);
}

// The target is freed first, so any failure leaves it empty.
int TJpegImage::Decode(TStream& stream, TDibGraphic& target) {
    status_ = JpegStatusOk;
    warnings_ = 0;
    firstWarning_.clear();
    info_ = TJpegInfo{};
    target.FreeImage();

    Decompressor d(stream, &onProgress_);
    jpeg_decompress_struct& cinfo = d.cinfo;
    d.Run([](void* p) { jpeg_read_header(&static_cast<Decompressor*>(p)->cinfo, TRUE); }, &d);
    FillInfo(info_, cinfo);
    // The whole-picture buffers of progressive files follow the source size.
    d.CheckDeclaredSize(info_.bitsPerPixel);

    // Output is 1/scale_ of the source size, from 1/1 to 1/8.
    cinfo.scale_num = 1;
    cinfo.scale_denom = unsigned(scale_);
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_block_smoothing = blockSmoothing_ ? TRUE : FALSE;

    bool cmyk = false;
    bool quantized = false;
    // Grey wins over CMYK and quantizing, so grayscale_ also turns CMYK files to grey output.
    if (cinfo.jpeg_color_space == JCS_GRAYSCALE || cinfo.num_components == 1 || grayscale_) {
        cinfo.out_color_space = JCS_GRAYSCALE;
    } else if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
        cinfo.out_color_space = JCS_CMYK;
        cmyk = true;
    } else if (quantizeColors_ > 0) {
        // Colour maps come in red, green, blue order for plain RGB output.
        cinfo.out_color_space = JCS_RGB;
        cinfo.quantize_colors = TRUE;
        cinfo.desired_number_of_colors = quantizeColors_;
        // Only jdOptimal gets the two-pass optimal map; it and any mode other than none or ordered
        // dither with error diffusion.
        cinfo.two_pass_quantize = ditherMode_ == jdOptimal ? TRUE : FALSE;
        cinfo.dither_mode = ditherMode_ == jdNone      ? JDITHER_NONE
                            : ditherMode_ == jdOrdered ? JDITHER_ORDERED
                                                       : JDITHER_FS;
        quantized = true;
    } else {
        // JCS_EXT_BGR is a libjpeg-turbo extension that writes rows in the raster's order.
        cinfo.out_color_space = JCS_EXT_BGR; // the raster's own byte order
    }

    // The output size is known only after this, so the format and memory checks follow it.
    d.Run([](void* p) { jpeg_calc_output_dimensions(&static_cast<Decompressor*>(p)->cinfo); }, &d);
    int width = int(cinfo.output_width), height = int(cinfo.output_height);
    TImageFormat format = cinfo.out_color_space == JCS_GRAYSCALE ? ifGray8 : quantized ? ifColor8 : ifRGB24;
    CheckImageSize(width, height, FormatBitCount(format));
    // What the raster takes is no longer libjpeg's to spend.
    const int64_t rasterBytes = DibStride(width, FormatBitCount(format)) * height;
    CheckImageMemory(width, height, rasterBytes);
    // libjpeg's ceiling drops by the raster but never below 16 MiB.
    cinfo.mem->max_memory_to_use =
        long(std::max<int64_t>(MaxImageMemory() - rasterBytes, int64_t(16) << 20));

    d.Run([](void* p) { jpeg_start_decompress(&static_cast<Decompressor*>(p)->cinfo); }, &d);

    TPalette palette{};
    if (format == ifGray8) palette = DefaultPalette(ifGray8);
    if (quantized) {
        int n = std::clamp(cinfo.actual_number_of_colors, 1, 256);
        palette.palNumEntries = uint16_t(n);
        for (int i = 0; i < n; ++i)
            palette.palPalEntry[i] = TRgbQuad{cinfo.colormap[2][i], cinfo.colormap[1][i], cinfo.colormap[0][i], 0};
    }
    // Covers everything after NewImage, so a failure mid-picture frees the partial raster.
    try {
        target.NewImage(width, height, format, format == ifRGB24 ? nullptr : &palette, info_.xDpi, info_.yDpi);

        std::unique_ptr<uint8_t[]> cmykRows;
        // CMYK arrives as 4 bytes per pixel, so it is staged and converted into the 3-byte target
        // rows.
        if (cmyk) cmykRows = std::make_unique<uint8_t[]>(size_t(width) * 4 * RowsPerStep);
        JSAMPROW rows[RowsPerStep];
        while (cinfo.output_scanline < cinfo.output_height) {
            int y = int(cinfo.output_scanline);
            int count = std::min(RowsPerStep, height - y);
            for (int i = 0; i < count; ++i)
                rows[i] = cmyk ? cmykRows.get() + size_t(i) * size_t(width) * 4 : target.ScanLine(y + i);
            ReadRowsStep step{&cinfo, rows, JDIMENSION(count)};
            d.Run(ReadRows, &step);
            // Rows read in this step; none read ends the loop instead of spinning.
            int got = int(cinfo.output_scanline) - y;
            if (got <= 0) break;
            if (cmyk)
                for (int i = 0; i < got; ++i) CmykToBgr(rows[i], target.ScanLine(y + i), width, cinfo.saw_Adobe_marker);
        }
        d.Run([](void* p) { jpeg_finish_decompress(&static_cast<Decompressor*>(p)->cinfo); }, &d);
    } catch (...) {
        target.FreeImage();
        throw;
    }
    // After finishing, so the stream sits just past the end-of-image marker.
    d.RestorePosition();
    warnings_ = d.err.warnings;
    if (warnings_ > 0) {
        firstWarning_ = d.err.firstWarning;
        status_ = JpegStatusWarnings;
    }
    // The callback always ends on 100, even when the monitor never reached it.
    if (onProgress_ && d.lastPercent < 100) onProgress_(100);
    return status_;
}

int TJpegImage::DecodeFile(const std::string& path, TDibGraphic& target) {
    TFileStream file(path, FileMode::OpenRead);
    return Decode(file, target);
}

// Only quality, progressive and grey; byFactor stays false, so Encode uses jpeg_set_quality.
TJpegImage::EncodeSettings TJpegImage::QualitySettings() const {
    EncodeSettings s;
    s.quality = std::clamp(quality_, 0, 100);
    s.progressive = progressive_;
    s.gray = gray_;
    return s;
}

// Replaces the held data and rewinds it for reading.
void TJpegImage::Compress(const TDibGraphic& image) {
    data_.Clear();
    Encode(image, data_, QualitySettings());
    data_.SetPosition(0);
}

void TJpegImage::Compress(const TDibGraphic& image, TStream& out) { Encode(image, out, QualitySettings()); }

// Values are clamped first: smoothing 0..100, factor 1..255. 0 and 100 are reported around the
// encode besides the monitor's own reports.
void TJpegImage::CompressByFactor(const TDibGraphic& image, bool subsample, bool optimize, int smoothing, int factor,
                                  bool floatDct) {
    EncodeSettings s;
    s.byFactor = true;
    s.subsample = subsample;
    s.optimize = optimize;
    s.smoothing = std::clamp(smoothing, 0, 100);
    s.factor = std::clamp(factor, 1, 255);
    s.floatDct = floatDct;
    s.progressive = progressive_;
    s.gray = gray_;
    if (onProgress_) onProgress_(0);
    data_.Clear();
    Encode(image, data_, s);
    data_.SetPosition(0);
    if (onProgress_) onProgress_(100);
}

void TJpegImage::SaveToStream(TStream& stream) {
    // An empty image writes nothing.
    if (!data_.Data().empty()) stream.WriteBuffer(data_.Memory(), data_.Data().size());
}

void TJpegImage::SaveToFile(const std::string& path) {
    WriteFileAtomically(path, [this](TStream& out) { SaveToStream(out); });
}

void TJpegImage::CompressToFile(const TDibGraphic& image, const std::string& path) {
    WriteFileAtomically(path, [&](TStream& out) { Compress(image, out); });
}

// Four paths: RGB24 goes straight as BGR; 8-bit grey with the identity palette goes straight as
// grey; other palette images are converted to grey through grayOf when grey output is wanted, else
// to BGR through the palette. RGB24 with grey output still feeds BGR and lets libjpeg convert.
void TJpegImage::Encode(const TDibGraphic& image, TStream& out, const EncodeSettings& s) {
    if (image.Empty()) throw EJpegError("Cannot compress an empty image");
    const int width = image.Width(), height = image.Height();
    const TImageFormat format = image.ImageFormat();
    const bool grayImage = format == ifGray8 || format == ifGray4;
    const bool gray = s.gray || grayImage;
    // Rows handed to libjpeg as they are, or converted into rowBuffer first.
    const bool direct = format == ifRGB24 || (format == ifGray8 && HasIdentityGrayPalette(image));
    const bool feedGray = format != ifRGB24 && gray; // palette rows converted to grey ourselves

    Compressor c(out, &onProgress_);
    jpeg_compress_struct& cinfo = c.cinfo;
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    // Three-component BGR input whenever the rows are not converted to grey here.
    if (format == ifRGB24 || !feedGray) {
        cinfo.in_color_space = JCS_EXT_BGR;
        cinfo.input_components = 3;
    } else {
        cinfo.in_color_space = JCS_GRAYSCALE;
        cinfo.input_components = 1;
    }

    // Plain aggregate so the guarded step's frame holds no destructors.
    struct Params {
        jpeg_compress_struct* cinfo;
        const EncodeSettings* s;
        bool gray;
        int xDpi, yDpi;
    } params{&cinfo, &s, gray, ClampDpi(image.XDpi()), ClampDpi(image.YDpi())};
    c.Run(
        [](void* p) {
            auto* a = static_cast<Params*>(p);
            jpeg_compress_struct* ci = a->cinfo;
            const EncodeSettings& s = *a->s;
            // Defaults come first because they reset every setting below; simple progression comes
            // after the colour space because its scan script depends on the number of components.
            jpeg_set_defaults(ci);
            if (s.byFactor) {
                ci->optimize_coding = s.optimize ? TRUE : FALSE;
                // TRUE forces baseline, keeping table entries within 8 bits.
                jpeg_set_linear_quality(ci, s.factor, TRUE);
                if (s.floatDct) ci->dct_method = JDCT_FLOAT;
                if (!s.subsample) {
                    // Luminance at 1 × 1 matches the chroma components, so colour is no longer
                    // subsampled.
                    ci->comp_info[0].h_samp_factor = 1;
                    ci->comp_info[0].v_samp_factor = 1;
                }
                ci->smoothing_factor = s.smoothing;
            } else {
                jpeg_set_quality(ci, s.quality, TRUE);
            }
            if (a->gray) jpeg_set_colorspace(ci, JCS_GRAYSCALE);
            if (s.progressive) jpeg_simple_progression(ci);
            ci->write_JFIF_header = TRUE;
            ci->density_unit = 1; // dots per inch
            ci->X_density = UINT16(a->xDpi);
            ci->Y_density = UINT16(a->yDpi);
            jpeg_start_compress(ci, TRUE);
        },
        &params);

    const int bits = image.BitCount();
    const int channels = feedGray ? 1 : 3;
    std::unique_ptr<uint8_t[]> rowBuffer;
    uint8_t grayOf[256];
    if (!direct) {
        rowBuffer = std::make_unique<uint8_t[]>(size_t(width) * size_t(channels) * RowsPerStep);
        // The table covers all 256 entries whatever the depth; 1- and 4-bit indices use only the
        // first ones.
        for (int i = 0; i < 256; ++i) grayOf[i] = Luminance(image.Palette().palPalEntry[i]);
    }
    const TRgbQuad* pal = image.Palette().palPalEntry;
    JSAMPROW rows[RowsPerStep];
    for (int y = 0; y < height; y += RowsPerStep) {
        int count = std::min(RowsPerStep, height - y);
        for (int i = 0; i < count; ++i) {
            const uint8_t* src = image.ScanLine(y + i);
            if (direct) {
                rows[i] = const_cast<JSAMPROW>(src); // libjpeg only reads input rows
                continue;
            }
            uint8_t* dst = rowBuffer.get() + size_t(i) * size_t(width) * size_t(channels);
            // One channel: palette index to grey via grayOf; three: palette colour in blue, green,
            // red order.
            if (channels == 1) {
                for (int x = 0; x < width; ++x) dst[x] = grayOf[PaletteIndex(src, x, bits)];
            } else {
                for (int x = 0; x < width; ++x, dst += 3) {
                    const TRgbQuad& q = pal[PaletteIndex(src, x, bits)];
                    dst[0] = q.rgbBlue;
                    dst[1] = q.rgbGreen;
                    dst[2] = q.rgbRed;
                }
            }
            rows[i] = rowBuffer.get() + size_t(i) * size_t(width) * size_t(channels);
        }
        WriteRowsStep step{&cinfo, rows, JDIMENSION(count)};
        c.Run(WriteRows, &step);
    }
    // Finishing calls term_destination, which writes the last partial buffer.
    c.Run([](void* p) { jpeg_finish_compress(static_cast<jpeg_compress_struct*>(p)); }, &cinfo);
    if (c.pending) std::rethrow_exception(c.pending);
}

// Smallest of 1, 2 and 4 at which the picture fits twice the area times the scale, else 8. 4000 ×
// 3000 into 800 × 600: bounds 1600 × 1200; scale 2 gives 3200, too small; scale 4 gives 6400 ×
// 4800, so 4.
int TJpegImage::FitToWindowScale(int width, int height, int areaWidth, int areaHeight) {
    int64_t w = 2 * int64_t(areaWidth), h = 2 * int64_t(areaHeight);
    for (int scale = 1; scale < 8; scale *= 2)
        if (int64_t(width) <= w * scale && int64_t(height) <= h * scale) return scale;
    return 8;
}

// Doubles the denominator until the picture fits target × denominator, capped at 8: 4000 × 3000
// for 160 × 120 still exceeds at 4 (640 × 480), so 8.
int TJpegImage::ThumbnailScale(int width, int height, int targetWidth, int targetHeight) {
    int denom = 1;
    while (denom < 8 && (int64_t(width) > int64_t(targetWidth) * denom || int64_t(height) > int64_t(targetHeight) * denom))
        denom *= 2;
    return denom;
}

} // namespace lumora
