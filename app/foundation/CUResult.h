#pragma once
// The two failure channels of the foundation library.
//
// Result words: the high half names the module (1 the foundation library,
// 3 the UI toolkit), the low half the code. Callers test only the low half:
// a word whose low 16 bits are 0 is success.
//
// Thrown codes: the file, folder, drive and stream operations throw a plain
// unsigned int from the list below when they fail.
#include <cstdint>

using CUResult = std::uint32_t;

inline constexpr CUResult kCUResultSuccess = 0;
inline constexpr CUResult kCUResultFailure = 0x10001;       // missing/unset input, buffer too small, refused
inline constexpr CUResult kCUResultCopyFailed = 0x10003;    // a file copy failed
inline constexpr CUResult kCUResultMoveFailed = 0x10004;    // a file move failed
inline constexpr CUResult kCUResultXmlNotSaved = 0x10005;   // an XML document could not be written

inline constexpr bool CUSucceeded(CUResult word) { return (word & 0xFFFFu) == 0; }
inline constexpr bool CUFailed(CUResult word) { return !CUSucceeded(word); }

// Codes thrown (as unsigned int) by file, folder, drive and stream operations.
// 6 is never thrown.
inline constexpr unsigned int kCUThrowBadText = 1;          // empty or malformed text, or a closed stream
inline constexpr unsigned int kCUThrowMissingArgument = 2;  // null or empty pointer where one is required
inline constexpr unsigned int kCUThrowNoFolder = 3;         // the folder does not exist
inline constexpr unsigned int kCUThrowRefused = 4;          // the system refused, or the target exists
inline constexpr unsigned int kCUThrowNotSupported = 5;     // not supported by this object or mode
inline constexpr unsigned int kCUThrowIsFolderOrNoStream = 7;  // met a folder, or no stream could be made
inline constexpr unsigned int kCUThrowNotDeleted = 8;       // a file could not be deleted
inline constexpr unsigned int kCUThrowNoFile = 9;           // the file is missing or cannot be read
