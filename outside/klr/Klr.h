#pragma once
// Interface of the colour-management library (libKlr32P.so), loaded by
// absolute path. Five flat entry points, each returning a 32-bit status:
// 0 for success, a kKLRErr... code otherwise.
//
// Use: KLRInitialize once per process; KLRCreateColorMatchingXform from two
// ICC profiles held in memory; KLRMatchPixmap as often as needed; then
// KLRDisposeXform. Transforms are independent of each other: different
// threads may work with different transforms at once. Pixels are 8-bit RGB,
// interleaved.
#include <cstddef>
#include <cstdint>

// ---- Status words ----
inline constexpr std::uint32_t kKLROk = 0;
inline constexpr std::uint32_t kKLRErrNotInitialized = 1001;  // KLRInitialize was not called or failed
inline constexpr std::uint32_t kKLRErrInvalidArg = 1002;      // a null pointer, a reserved field or an unknown option
inline constexpr std::uint32_t kKLRErrOutOfMemory = 1003;
inline constexpr std::uint32_t kKLRErrVersion = 1004;         // a record of another interface version
inline constexpr std::uint32_t kKLRErrProfile = 1020;         // transform refused: a profile unreadable or unusable
inline constexpr std::uint32_t kKLRErrPixmap = 1070;          // matching refused: a pixel map of another layout

// Interface version 3.2, written into the records the caller fills.
inline constexpr std::uint32_t kKLRInterfaceVersion = 0x03020000;

// ---- Records (all bytes not named are zero) ----

// KLRInitialize's argument, 44 bytes.
struct KLRInitRecord {
    std::uint32_t interfaceVersion;  // kKLRInterfaceVersion
    std::uint8_t reserved[40];
};
static_assert(sizeof(KLRInitRecord) == 44);

// Where a profile comes from, 352 bytes.
inline constexpr std::uint32_t kKLRProfileRecordVersion = 0x02000000;  // version 2.0 of this record
inline constexpr std::uint32_t kKLRProfileInMemory = 4;                // the profile's bytes at `bytes`
inline constexpr std::uint32_t kKLRProfileRead = 1;                    // the library only reads them
// Largest profile the library takes.
inline constexpr std::uint32_t kKLRMaxProfileBytes = 16u << 20;

struct KLRProfileDesc {
    std::uint32_t recordVersion;      // 0: kKLRProfileRecordVersion
    std::uint32_t location;           // 4: kKLRProfileInMemory
    std::uint32_t byteCount;          // 8: the profile's size; 0 takes the size its header states
    std::uint32_t access;             // 12: kKLRProfileRead
    const std::uint8_t* bytes;        // 16: the profile, valid for the call
    std::uint8_t reserved1[248];      // 24
    std::uint32_t interfaceVersion;   // 272: kKLRInterfaceVersion
    std::uint8_t reserved2[76];       // 276
};
static_assert(sizeof(KLRProfileDesc) == 352);
static_assert(offsetof(KLRProfileDesc, bytes) == 16 && offsetof(KLRProfileDesc, interfaceVersion) == 272);

// A run of pixels, 96 bytes. The three channel pointers name the first
// pixel's samples; each next pixel lies pixelStride bytes further. With
// pixelsPerRow 0 the pixels follow each other without gaps; otherwise rows
// of pixelsPerRow pixels start rowStride bytes apart.
inline constexpr std::uint32_t kKLRPixmapRGB = 0x00030001;           // three interleaved channels
inline constexpr std::uint32_t kKLRPixmapBits8 = 0x00080008;         // 8 bits stored, 8 significant
inline constexpr std::uint16_t kKLRPixmapSampleBits = 8;

struct KLRPixmap {
    std::uint32_t layout;             // 0: kKLRPixmapRGB
    std::uint32_t reserved0;          // 4
    std::uint8_t* channel[3];         // 8, 16, 24: R, G and B of the first pixel (only read in a source map)
    std::uint8_t* reserved1;          // 32
    std::uint32_t pixelCount;         // 40: pixels in the map
    std::uint32_t channelBits;        // 44: kKLRPixmapBits8
    std::uint16_t sampleBits;         // 48: kKLRPixmapSampleBits
    std::uint16_t reserved2;          // 50
    std::uint32_t pixelStride;        // 52: bytes from one pixel to the next (3)
    std::uint32_t rowStride;          // 56: bytes from one row to the next
    std::uint32_t pixelsPerRow;       // 60: 0 for one gapless run
    std::uint8_t reserved3[32];       // 64
};
static_assert(sizeof(KLRPixmap) == 96);
static_assert(offsetof(KLRPixmap, pixelCount) == 40 && offsetof(KLRPixmap, rowStride) == 56);

// ---- Transform options ----
// Rendering intents (ICC numbering).
inline constexpr std::uint32_t kKLRIntentPerceptual = 0;
inline constexpr std::uint32_t kKLRIntentRelativeColorimetric = 1;
inline constexpr std::uint32_t kKLRIntentSaturation = 2;
inline constexpr std::uint32_t kKLRIntentAbsoluteColorimetric = 3;
// Precision of table-based transforms: 0 the library's choice, 8 or 16 bits.
inline constexpr std::uint32_t kKLRPrecisionHigh = 16;
// Profile check: 0 none, 1 both profiles must describe RGB devices.
inline constexpr std::uint16_t kKLRCheckRGB = 1;

// An opaque transform.
struct KLRXformData;
using KLRXform = KLRXformData*;

// ---- Entry points ----
// KLRInitialize(record): readies the library; called once per process.
using KLRInitializeFunc = std::uint32_t (*)(const KLRInitRecord* record);
// KLRTerminate(): ends the library's use; later calls need KLRInitialize.
using KLRTerminateFunc = std::uint32_t (*)();
// KLRCreateColorMatchingXform(source, destination, reserved (null), out
// transform, reserved flags (0), intent, precision, check).
using KLRCreateColorMatchingXformFunc = std::uint32_t (*)(const KLRProfileDesc* source,
                                                         const KLRProfileDesc* destination, const void* reserved,
                                                         KLRXform* xform, std::uint64_t flags, std::uint32_t intent,
                                                         std::uint32_t precision, std::uint16_t check);
// KLRMatchPixmap(transform, source map, destination map, reserved (null),
// reserved (0)): converts the source pixels into the destination map, which
// has as many pixels (it may be the same memory).
using KLRMatchPixmapFunc = std::uint32_t (*)(KLRXform xform, const KLRPixmap* source, const KLRPixmap* destination,
                                            const void* reserved, std::uint32_t reserved2);
// KLRDisposeXform(transform): frees it.
using KLRDisposeXformFunc = std::uint32_t (*)(KLRXform xform);
