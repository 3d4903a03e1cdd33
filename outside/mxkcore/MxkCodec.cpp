// The image codec: JPEG to RGB24 and back (libjpeg-turbo), and resizing.
#include <turbojpeg.h>
// jpeglib.h needs FILE and size_t declared before it.
#include <cstdio>
#include <jpeglib.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "outside/mxkcore/MxkGuard.h"
#include "outside/mxkcore/MxkObjects.h"
#include "outside/mxkcore/MxkParallel.h"
#include "platform/bytes/ByteReader.h"

namespace hlx::mxk {

namespace {

class TjHandle {
public:
    explicit TjHandle(tjhandle h) : h_(h) {}
    ~TjHandle() { if (h_) tjDestroy(h_); }
    tjhandle get() const { return h_; }

private:
    tjhandle h_;
};

struct TjBuffer {
    unsigned char* data = nullptr;
    unsigned long size = 0;
    ~TjBuffer() { if (data) tjFree(data); }
};

// Bytes of a packed RGB24 image, or 0 when it would reach 4 GiB.
std::uint64_t Rgb24Bytes(MXKSize s) {
    const std::uint64_t n = std::uint64_t(s.width) * s.height * 3;
    return n > kMaxBytes ? 0 : n;
}

// The pixels of an RGB24 image from the start of a stream (at least that
// many bytes), without a copy when the stream is the core's own.
std::int32_t LoadPixels(MXKStream* stream, MXKSize size, StreamBytes& out) {
    const std::uint64_t need = Rgb24Bytes(size);
    if (need == 0)
        return kMXKErrInvalidArg;
    return out.Load(stream, need);
}

// Column sums: sums[i] += row[i] for n bytes.
void AddRow(std::uint64_t* __restrict sums, const std::uint8_t* __restrict row, std::uint64_t n) {
    for (std::uint64_t i = 0; i < n; ++i)
        sums[i] += row[i];
}

void AddRow(std::uint32_t* __restrict sums, const std::uint8_t* __restrict row, std::uint64_t n) {
    std::uint64_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i low = _mm_unpacklo_epi8(bytes, zero), high = _mm_unpackhi_epi8(bytes, zero);
        const __m128i parts[4] = {_mm_unpacklo_epi16(low, zero), _mm_unpackhi_epi16(low, zero),
                                  _mm_unpacklo_epi16(high, zero), _mm_unpackhi_epi16(high, zero)};
        for (int k = 0; k < 4; ++k) {
            auto* at = reinterpret_cast<__m128i*>(sums + i + 4 * k);
            _mm_storeu_si128(at, _mm_add_epi32(_mm_loadu_si128(at), parts[k]));
        }
    }
#endif
    for (; i < n; ++i)
        sums[i] += row[i];
}

void AddRow(std::uint16_t* __restrict sums, const std::uint8_t* __restrict row, std::uint64_t n) {
    std::uint64_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        auto* at = reinterpret_cast<__m128i*>(sums + i);
        _mm_storeu_si128(at, _mm_add_epi16(_mm_loadu_si128(at), _mm_unpacklo_epi8(bytes, zero)));
        _mm_storeu_si128(at + 1, _mm_add_epi16(_mm_loadu_si128(at + 1), _mm_unpackhi_epi8(bytes, zero)));
    }
#endif
    for (; i < n; ++i)
        sums[i] = static_cast<std::uint16_t>(sums[i] + row[i]);
}

std::int32_t CompressRgb(const std::uint8_t* pixels, MXKSize size, int quality, TjBuffer& out) {
    if (size.width > 65535 || size.height > 65535)
        return kMXKErrTooLarge;  // JPEG frame dimensions are 16-bit
    TjHandle tj(tjInitCompress());
    if (!tj.get())
        return kMXKErrOutOfMemory;
    if (tjCompress2(tj.get(), pixels, static_cast<int>(size.width), 0, static_cast<int>(size.height), TJPF_RGB,
                    &out.data, &out.size, TJSAMP_420, quality, 0) != 0)
        return kMXKErrFail;
    return kMXKOk;
}

// The compressor's output without its SOI and a leading JFIF APP0 segment:
// the Exif APP1 takes their place.
std::size_t SkipSoiAndJfif(const TjBuffer& b) {
    std::size_t at = 2;
    if (b.size >= 6 && b.data[2] == 0xFF && b.data[3] == 0xE0) {
        const std::size_t len = hlx::bytes::LoadBE16(b.data + 4);
        if (at + 2 + len <= b.size)
            at += 2 + len;
    }
    return at;
}

TiffEntry Rational(std::uint16_t tag, std::uint32_t num, std::uint32_t den) {
    TiffEntry e{tag, kTiffRational, 1, std::vector<std::uint8_t>(8)};
    std::memcpy(e.data.data(), &num, 4);
    std::memcpy(e.data.data() + 4, &den, 4);
    return e;
}

TiffEntry Short(std::uint16_t tag, std::uint16_t v) {
    TiffEntry e{tag, kTiffShort, 1, std::vector<std::uint8_t>(2)};
    std::memcpy(e.data.data(), &v, 2);
    return e;
}

TiffEntry Long(std::uint16_t tag, std::uint32_t v) {
    TiffEntry e{tag, kTiffLong, 1, std::vector<std::uint8_t>(4)};
    std::memcpy(e.data.data(), &v, 4);
    return e;
}

// The Exif block an encoded image starts with: resolution, the Exif version
// and pixel dimensions, and the thumbnail directory.
ExifModel BaseExif(MXKSize size) {
    ExifModel m;
    TiffDirectory& d0 = m.Ensure(Dir::Ifd0);
    d0.Set(Rational(0x011A, 72, 1));
    d0.Set(Rational(0x011B, 72, 1));
    d0.Set(Short(0x0128, 2));  // inches
    d0.Set(Short(0x0213, 1));  // centred chroma
    TiffDirectory& ex = m.Ensure(Dir::Exif);
    ex.Set(TiffEntry{0x9000, kTiffUndefined, 4, {'0', '2', '3', '2'}});
    ex.Set(Long(0xA002, size.width));
    ex.Set(Long(0xA003, size.height));
    TiffDirectory& d1 = m.Ensure(Dir::Ifd1);
    d1.Set(Short(0x0103, 6));  // JPEG-compressed thumbnail
    d1.Set(Rational(0x011A, 72, 1));
    d1.Set(Rational(0x011B, 72, 1));
    d1.Set(Short(0x0128, 2));
    return m;
}

// The decoder's errors end the decode; so does any warning (truncated or
// damaged data), and a progressive image with more scans than kMaxScans.
// Nothing is printed.
constexpr int kMaxScans = 500;

struct DecodeErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void EndDecode(j_common_ptr c) { std::longjmp(reinterpret_cast<DecodeErrors*>(c->err)->jump, 1); }

void EndOnWarning(j_common_ptr c, int level) {
    if (level < 0)
        EndDecode(c);
}

void PrintNothing(j_common_ptr) {}

void LimitScans(j_common_ptr c) {
    if (c->is_decompressor && reinterpret_cast<j_decompress_ptr>(c)->input_scan_number > kMaxScans)
        EndDecode(c);
}

std::int32_t TellRows(MXKRowSink* sink, std::uint8_t* rows, std::uint32_t first, std::uint32_t count) {
    if (count == 0)
        return kMXKOk;
    try {
        return sink->RowsDecoded(rows, first, count);
    } catch (...) {
        return kMXKErrFail;
    }
}

// The end of a decode that told a sink of its rows (the decode's status
// when it failed, else the sink's); the status as it was without a sink.
std::int32_t EndRows(MXKRowSink* sink, std::int32_t decoded) {
    if (!sink)
        return decoded;
    std::int32_t ended = kMXKErrFail;
    try {
        ended = sink->EndRows(decoded);
    } catch (...) {
    }
    return decoded != kMXKOk ? decoded : ended;
}

// Decodes the JPEG into packed RGB24 rows at `rgb` (the size its header
// gave), as many rows a step as the decoder gives, telling the sink (when
// there is one) of each step's rows. Only trivially destructible state
// lives across the jump back from an error.
std::int32_t DecodeScanlines(const std::uint8_t* jpeg, std::size_t size, std::uint8_t* rgb, MXKSize s,
                             MXKRowSink* sink) {
    const std::size_t stride = std::size_t(s.width) * 3;
    std::vector<JSAMPROW> rowPointers(s.height);
    for (std::uint32_t y = 0; y < s.height; ++y)
        rowPointers[y] = rgb + y * stride;
    jpeg_decompress_struct info{};
    DecodeErrors errors{};
    jpeg_progress_mgr progress{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = EndDecode;
    errors.manager.emit_message = EndOnWarning;
    errors.manager.output_message = PrintNothing;
    progress.progress_monitor = LimitScans;
    volatile std::int32_t status = kMXKErrBadFormat;
    if (setjmp(errors.jump) == 0) {
        jpeg_create_decompress(&info);
        info.progress = &progress;
        jpeg_mem_src(&info, jpeg, static_cast<unsigned long>(size));
        jpeg_read_header(&info, TRUE);
        info.out_color_space = JCS_EXT_RGB;
        jpeg_start_decompress(&info);
        status = kMXKOk;
        if (info.output_width != s.width || info.output_height != s.height)
            status = kMXKErrBadFormat;
        while (status == kMXKOk && info.output_scanline < info.output_height) {
            const std::uint32_t first = info.output_scanline;
            const std::uint32_t count =
                jpeg_read_scanlines(&info, rowPointers.data() + first, info.output_height - first);
            status = sink ? TellRows(sink, rgb + first * stride, first, count) : kMXKOk;
        }
        if (status == kMXKOk)
            jpeg_finish_decompress(&info);
    } else {
        status = kMXKErrBadFormat;
    }
    jpeg_destroy_decompress(&info);
    return status;
}

std::int32_t DecodeImage(MXKStream* source, MXKStream* destination, MXKRowSink* sink, MXKSize* size,
                         std::uint32_t* format) {
    if (!source || !destination || !size)
        return kMXKErrPointer;
    StreamBytes jpeg;
    if (const std::int32_t st = jpeg.Load(source); st != kMXKOk)
        return st;
    if (jpeg.size() == 0 || jpeg.size() > 0x7FFFFFFF)
        return kMXKErrBadFormat;
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    {
        TjHandle tj(tjInitDecompress());
        if (!tj.get())
            return kMXKErrOutOfMemory;
        if (tjDecompressHeader3(tj.get(), jpeg.data(), static_cast<unsigned long>(jpeg.size()), &w, &h, &subsamp,
                                &colorspace) != 0 || w <= 0 || h <= 0)
            return kMXKErrBadFormat;
    }
    const MXKSize s{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
    const std::uint64_t bytes = Rgb24Bytes(s);
    if (bytes == 0)
        return kMXKErrTooLarge;
    if (sink) {
        std::int32_t begun = kMXKErrFail;
        try {
            begun = sink->BeginRows(s, kMXKPixelFormatRGB24);
        } catch (...) {
        }
        if (begun != kMXKOk)
            return begun;
    }
    // The sink is done with the rows before they go anywhere.
    auto decode = [&](std::uint8_t* rgb) {
        std::int32_t decoded = kMXKErrOutOfMemory;
        try {
            decoded = DecodeScanlines(jpeg.data(), jpeg.size(), rgb, s, sink);
        } catch (const std::bad_alloc&) {
        }
        return EndRows(sink, decoded);
    };
    // Not zero-filled: pages are only touched as rows are decoded, so a
    // small damaged file that claims a huge frame fails cheaply.
    if (MemoryStreamImpl* memory = AsMemoryStream(destination); memory && memory != AsMemoryStream(source)) {
        // Straight into the core's own stream, where the caller reads it.
        const std::uint64_t oldSize = memory->Size();
        std::uint8_t* at = nullptr;
        if (const std::int32_t st = memory->BeginDirect(bytes, &at); st != kMXKOk)
            return EndRows(sink, st);
        // The block's pages are faulted in on other threads while the
        // decoder fills it from the top. The warming ends with the
        // decode, so that a small damaged file claiming a huge frame,
        // which fails at once, leaves the rest of the block untouched.
        PageWarmer warmer(at, static_cast<std::size_t>(bytes));
        const std::int32_t decoded = decode(at);
        warmer.Stop();
        if (decoded != kMXKOk) {
            memory->AbandonDirect(oldSize);
            return decoded;
        }
        memory->CommitDirect(bytes);
    } else {
        std::unique_ptr<std::uint8_t[]> rgb(new (std::nothrow) std::uint8_t[bytes]);
        if (!rgb)
            return EndRows(sink, kMXKErrOutOfMemory);
        if (const std::int32_t decoded = decode(rgb.get()); decoded != kMXKOk)
            return decoded;
        if (const std::int32_t st = WriteAll(destination, rgb.get(), bytes); st != kMXKOk)
            return st;
    }
    *size = s;
    if (format)
        *format = kMXKPixelFormatRGB24;
    return kMXKOk;
}

}  // namespace

std::int32_t CodecImpl::QueryInterface(const MXKGuid& iid, void** object) {
    if (object && iid == kMXKRowDecoderIid) {
        AddRef();
        *object = static_cast<MXKRowDecoder*>(this);
        return kMXKOk;
    }
    return Answer(iid, kMXKImageCodecIid, object);
}

std::int32_t CodecImpl::Decode(MXKStream* source, MXKStream* destination, MXKSize* size, std::uint32_t* format,
                               std::uint32_t reserved1, std::uint32_t reserved2) {
    return Guard([&]() -> std::int32_t {
        if (reserved1 != 0 || reserved2 != 0)
            return source && destination && size ? kMXKErrInvalidArg : kMXKErrPointer;
        return DecodeImage(source, destination, nullptr, size, format);
    });
}

std::int32_t CodecImpl::DecodeRows(MXKStream* source, MXKStream* destination, MXKRowSink* sink, MXKSize* size,
                                   std::uint32_t* format) {
    return Guard([&]() -> std::int32_t {
        if (!sink)
            return kMXKErrPointer;
        return DecodeImage(source, destination, sink, size, format);
    });
}

std::int32_t CodecImpl::Encode(MXKStream* pixels, MXKSize size, std::uint32_t format, MXKStream* thumbnail,
                               MXKSize thumbnailSize, std::uint32_t thumbnailFormat, std::uint32_t option,
                               std::uint32_t quality, MXKStream* destination, std::uint32_t reserved1,
                               std::uint32_t reserved2) {
    return Guard([&]() -> std::int32_t {
        if (!pixels || !thumbnail || !destination)
            return kMXKErrPointer;
        if (format != kMXKPixelFormatRGB24 || thumbnailFormat != kMXKPixelFormatRGB24 ||
            option != kMXKEncodeExifThumbnail420)
            return kMXKErrUnsupported;
        if (quality < 1 || quality > 100 || reserved1 != 0 || reserved2 != 0)
            return kMXKErrInvalidArg;
        StreamBytes main, thumb;
        if (const std::int32_t st = LoadPixels(pixels, size, main); st != kMXKOk)
            return st;
        if (const std::int32_t st = LoadPixels(thumbnail, thumbnailSize, thumb); st != kMXKOk)
            return st;
        TjBuffer mainJpeg;
        if (const std::int32_t st = CompressRgb(main.data(), size, static_cast<int>(quality), mainJpeg); st != kMXKOk)
            return st;
        // The thumbnail must fit the Exif segment: lower its quality until it
        // does.
        ExifModel exif = BaseExif(size);
        std::vector<std::uint8_t> app1;
        bool fitted = false;
        for (int q = static_cast<int>(quality); q >= 10 && !fitted; q -= 10) {
            TjBuffer thumbJpeg;
            if (const std::int32_t st = CompressRgb(thumb.data(), thumbnailSize, q, thumbJpeg); st != kMXKOk)
                return st;
            exif.thumbnail.assign(thumbJpeg.data, thumbJpeg.data + thumbJpeg.size);
            fitted = MakeExifSegment(exif, app1);
        }
        if (!fitted)
            return kMXKErrTooLarge;
        const std::size_t skip = SkipSoiAndJfif(mainJpeg);
        std::vector<std::uint8_t> head = {0xFF, 0xD8};
        head.insert(head.end(), app1.begin(), app1.end());
        if (const std::int32_t st = WriteAll(destination, head.data(), head.size()); st != kMXKOk)
            return st;
        if (const std::int32_t st = WriteAll(destination, mainJpeg.data + skip, mainJpeg.size - skip); st != kMXKOk)
            return st;
        // A stream over an older, longer file ends where the new image ends.
        std::uint64_t end = 0;
        if (const std::int32_t st = destination->GetPosition(&end); st != kMXKOk)
            return st;
        return destination->SetSize(end);
    });
}

std::int32_t CodecImpl::Resize(MXKStream* pixels, MXKSize size, std::uint32_t format, MXKSize newSize,
                               std::uint32_t mode, MXKStream* destination) {
    return Guard([&]() -> std::int32_t {
        if (!pixels || !destination)
            return kMXKErrPointer;
        if (format != kMXKPixelFormatRGB24 || (mode != kMXKResizeNearest && mode != kMXKResizeAreaAverage))
            return kMXKErrUnsupported;
        if (Rgb24Bytes(newSize) == 0)
            return kMXKErrInvalidArg;
        StreamBytes pixelBytes;
        if (const std::int32_t st = LoadPixels(pixels, size, pixelBytes); st != kMXKOk)
            return st;
        const std::uint8_t* src = pixelBytes.data();
        std::vector<std::uint8_t> dst(Rgb24Bytes(newSize));
        const std::uint64_t sw = size.width, sh = size.height, dw = newSize.width, dh = newSize.height;
        // Source columns [x0, x1) cover destination column x (at least one).
        std::vector<std::uint64_t> x0(dw), x1(dw);
        for (std::uint64_t x = 0; x < dw; ++x) {
            x0[x] = x * sw / dw;
            x1[x] = std::max(x0[x] + 1, (x + 1) * sw / dw);
        }
        // Area average: the covered source rows are summed down each column
        // first (a contiguous pass, 16 bytes a step), then the column
        // sums across each block. Column sums take the fewest bits (16, 32
        // or 64) that 255 in every row of the tallest block fits: the
        // narrower, the fewer bytes each pass moves.
        const bool average = mode == kMXKResizeAreaAverage;
        const std::uint64_t tallest = sh / dh + 2;
        // Destination rows are independent: bands of them go to threads,
        // each with its own column sums.
        auto resize = [&](auto zero, std::uint64_t firstRow, std::uint64_t endRow) {
            using Sum = decltype(zero);
            std::vector<Sum> columns(average ? sw * 3 : 0);
            for (std::uint64_t y = firstRow; y < endRow; ++y) {
                // Source rows [y0, y1) cover destination row y (at least one).
                const std::uint64_t y0 = y * sh / dh;
                const std::uint64_t y1 = std::max(y0 + 1, (y + 1) * sh / dh);
                std::uint8_t* d = &dst[y * dw * 3];
                if (!average) {
                    for (std::uint64_t x = 0; x < dw; ++x)
                        std::memcpy(d + x * 3, &src[(y0 * sw + x0[x]) * 3], 3);
                    continue;
                }
                Sum* col = columns.data();
                const std::uint64_t rowBytes = sw * 3;
                std::fill(columns.begin(), columns.end(), Sum(0));
                for (std::uint64_t yy = y0; yy < y1; ++yy)
                    AddRow(col, src + yy * rowBytes, rowBytes);
                for (std::uint64_t x = 0; x < dw; ++x) {
                    std::uint64_t s0 = 0, s1 = 0, s2 = 0;
                    for (const Sum *p = col + x0[x] * 3, *e = col + x1[x] * 3; p != e; p += 3) {
                        s0 += p[0];
                        s1 += p[1];
                        s2 += p[2];
                    }
                    const std::uint64_t n = (y1 - y0) * (x1[x] - x0[x]);
                    d[x * 3] = static_cast<std::uint8_t>((s0 + n / 2) / n);
                    d[x * 3 + 1] = static_cast<std::uint8_t>((s1 + n / 2) / n);
                    d[x * 3 + 2] = static_cast<std::uint8_t>((s2 + n / 2) / n);
                }
            }
        };
        // A band costs about its share of the source; small images stay on
        // the calling thread.
        const unsigned parts = sw * sh * 3 >= kParallelBytesFrom ? FrameParts() : 1u;
        const bool shortSums = tallest * 255 <= 0xFFFFull;
        const bool narrowSums = tallest * 255 <= 0xFFFFFFFFull;
        RunParts(static_cast<std::size_t>(dh), parts, [&](std::size_t begin, std::size_t end) {
            if (shortSums)
                resize(std::uint16_t(0), begin, end);
            else if (narrowSums)
                resize(std::uint32_t(0), begin, end);
            else
                resize(std::uint64_t(0), begin, end);
        });
        return WriteAll(destination, dst.data(), dst.size());
    });
}

}  // namespace hlx::mxk
