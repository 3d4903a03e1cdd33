#pragma once
// What the SDK stand-in takes from its three companion libraries, each a
// real part of it: the memory blocks of kind 1 (libcudart64_110.so), the row
// loop that spreads work over the processor's cores (libiomp5md.so) and the
// frame decoder (libqrxdec.so). The program loads all four by path; the SDK
// finds the companions by their names.
#include <cstddef>
#include <cstdint>

#include "platform/hlx_export.h"

// A zeroed block of `size` bytes aligned to 64, or null. Blocks are counted
// so that a foreign address is never freed.
HLX_EXTERN_C void* KrxBlockAllocate(std::size_t size);
// 0 when the block was one of these and is freed; -1 for any other address.
HLX_EXTERN_C int KrxBlockFree(void* block);
// The size of a live block, 0 for any other address.
HLX_EXTERN_C std::size_t KrxBlockSize(const void* block);
HLX_EXTERN_C std::size_t KrxBlockCount();

// Runs body(context, first, end) over [0, rows) in bands on up to the
// machine's core count of threads and returns when all are done.
using KrxRowBody = void (*)(void* context, std::uint32_t first, std::uint32_t end);
HLX_EXTERN_C void KrxRunRows(std::uint32_t rows, KrxRowBody body, void* context);

// Decodes one compressed frame into width x height 16-bit samples at
// `pitch` bytes a row; a krx::Error (0 on success). Every length and offset
// of the frame is checked against `length`.
HLX_EXTERN_C std::int32_t KrxDecodeFrame(const std::uint8_t* frame, std::uint32_t length, std::uint32_t width,
                                         std::uint32_t height, std::uint16_t* out, std::size_t pitch);
