#pragma once
// The result word of the kit and of the export engine: the module in the
// high 16 bits, the code in the low 16 bits. Callers decide on the low half
// alone: 0 success, 0x2110 no more data, anything else a failure.
#include <cstdint>

using FBCMovieKitResult = std::uint32_t;

// Module 0x14: events, allocators and sample buffers; 0x21: tasks and sinks.
inline constexpr FBCMovieKitResult ResultSuccess = 0x00000000;
inline constexpr FBCMovieKitResult ResultInvalidArgument = 0x00140001;
inline constexpr FBCMovieKitResult ResultOutOfResources = 0x00140002;
inline constexpr FBCMovieKitResult ResultFailed = 0x00210001;
inline constexpr FBCMovieKitResult ResultInitFailed = 0x00210002;
inline constexpr FBCMovieKitResult ResultOutputFailed = 0x00210005;
inline constexpr FBCMovieKitResult ResultDecodeFailed = 0x00212100;
inline constexpr FBCMovieKitResult ResultProcessFailed = 0x00212101;
inline constexpr FBCMovieKitResult ResultNotSupported = 0x00212102;
inline constexpr FBCMovieKitResult ResultNoMoreData = 0x00212110;
inline constexpr FBCMovieKitResult ResultSinkFailed = 0x00212112;

inline constexpr std::uint32_t kMovieKitCodeNoMoreData = 0x2110;

inline constexpr std::uint32_t MovieKitCode(FBCMovieKitResult result) { return result & 0xFFFFu; }
inline constexpr bool MovieKitSucceeded(FBCMovieKitResult result) { return MovieKitCode(result) == 0; }
inline constexpr bool MovieKitNoMoreData(FBCMovieKitResult result) {
  return MovieKitCode(result) == kMovieKitCodeNoMoreData;
}
