#pragma once
// Byte layouts of the property records that the policy module composes and
// the property-format modules read: offsets into the value block (the
// payload starts at 8, after the presence and length words). Numbers are in
// host order; a rational is two 32-bit words, the denominator first; a field
// without a value holds its marker (-1, 0xFFFF, 0x7FFFFFFF or 255).
#include <cstdint>

namespace metarules::records {

inline constexpr std::uint32_t kPresence = 0;
inline constexpr std::uint32_t kLength = 4;
inline constexpr std::uint32_t kPayload = 8;

// Small records written from offset 0: {u32 1, u32 2, u16 value} and
// {u32 1, u32 8, 64-bit value}.
inline constexpr std::uint32_t kSmallValue = 8;

// Typed entries (shutter speed, digital exposure compensation, lens, body
// number): {u32 kind, ...}; the kinds.
inline constexpr std::uint32_t kEntryNone = 0;
inline constexpr std::uint32_t kEntryU16 = 5;
inline constexpr std::uint32_t kEntryDouble = 8;
inline constexpr std::uint32_t kEntryRational = 9;
inline constexpr std::uint32_t kEntryStepRational = 16;
inline constexpr std::uint32_t kEntryText = 17;

// Crop words (0x8000000B): {1, 20, w0 .. w4}.
// Body serial (0x80000052): u32 present, u32 34, 34 bytes of 8-bit text.
inline constexpr std::uint32_t kSerialText = 8;
inline constexpr std::uint32_t kSerialBytes = 34;
// Model name (0x40000002): 512 bytes of UTF-16 at 8.
inline constexpr std::uint32_t kModelNameBytes = 512;
// Shooting date (0x40000004): year, month, day, hour, minute, second, 0.
inline constexpr std::uint32_t kDateWords = 7;
// Exposure step (0x80000049): {1, 6, u16 step, float fraction}.
inline constexpr std::uint32_t kStepValue = 8;
inline constexpr std::uint32_t kStepFraction = 10;
// ISO (0x4000000D group): u32 speed, u32 auto flag, rational bracketing.
inline constexpr std::uint32_t kIsoSpeed = 8;
inline constexpr std::uint32_t kIsoAuto = 12;
inline constexpr std::uint32_t kIsoBracketing = 16;
// Aperture (0x4000000A): rational f-number, rational fraction of a stop.
inline constexpr std::uint32_t kApertureFNumber = 8;
inline constexpr std::uint32_t kApertureFraction = 16;
// Image size (0x40000014): u32 width, u32 height, u16 movie mode.
inline constexpr std::uint32_t kImageWidth = 8;
inline constexpr std::uint32_t kImageHeight = 12;
inline constexpr std::uint32_t kImageMovieMode = 16;

// Shooting mode (0x40000006 group): u32 code, six scene words, u32 word.
inline constexpr std::uint32_t kModeCode = 8;
inline constexpr std::uint32_t kModeScene = 12;
inline constexpr std::uint32_t kModeWord = 36;
// HDR (0x40000160 group), nine u32 from 0: 0, length, mode, range, limit,
// effect, align, ghost, model flag.
// Multiple exposure (0x4000004B group), five u32 from 0: 0, length, on,
// mode, count.
// Movie (0x40000015 group).
inline constexpr std::uint32_t kMovieFlag = 8;          // u16
inline constexpr std::uint32_t kMovieExposure = 10;     // u32
inline constexpr std::uint32_t kMovieCompression = 14;  // u32
inline constexpr std::uint32_t kMovieTime = 18;         // rational, tenths of a second
inline constexpr std::uint32_t kMovieFrameRate = 26;    // rational
inline constexpr std::uint32_t kMovieQuality = 34;      // u32
inline constexpr std::uint32_t kMovieServo = 38;        // u16
inline constexpr std::uint32_t kMovieWord66 = 40;       // u16
// Custom picture (0x4000019D): u16 HDR-PQ state, u32 picture word.
inline constexpr std::uint32_t kPictureHdrPq = 8;
inline constexpr std::uint32_t kPictureWord = 10;
// Log gamma (0x4000016C group), seven u32 from 0: 0, length, state, p6,
// p7, p8, p10.

// Location (0x40000039 group).
inline constexpr std::uint32_t kGpsVersion = 8;        // u32
inline constexpr std::uint32_t kGpsStatus = 12;        // u16
inline constexpr std::uint32_t kGpsDatePresent = 14;   // u32
inline constexpr std::uint32_t kGpsDate = 18;          // seven u32
inline constexpr std::uint32_t kGpsLatPresent = 46;    // u32
inline constexpr std::uint32_t kGpsLat = 50;           // u16 reference, three rationals
inline constexpr std::uint32_t kGpsLonPresent = 76;
inline constexpr std::uint32_t kGpsLon = 80;
inline constexpr std::uint32_t kGpsAltPresent = 106;   // u32
inline constexpr std::uint32_t kGpsAlt = 110;          // u16 reference, one rational
inline constexpr std::uint32_t kGpsDatumPresent = 120; // u32
inline constexpr std::uint32_t kGpsDatum = 124;        // 128 bytes of UTF-16
inline constexpr std::uint32_t kGpsDatumBytes = 128;
inline constexpr std::uint32_t kGpsRecordEnd = 252;

}  // namespace metarules::records
