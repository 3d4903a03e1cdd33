#pragma once
// PNXLUTUtil: converts decoded YCbCr frames to RGB. A flat function
// interface over an opaque handle; every operation returns a 32-bit status.
#include <cstdint>

#include "platform/hlx_export.h"

// Status codes.
enum : uint32_t {
  PNXLUT_S_OK = 0,
  PNXLUT_E_NOT_READY = 0x80000001,     // handle missing (some operations), table not selected
  PNXLUT_E_INVALIDARG = 0x80000002,    // value outside its set, missing pointer, size below 1
  PNXLUT_E_UNSUPPORTED = 0x80000003,   // RGB order, bit depth, component type or byte order
  PNXLUT_E_NO_PIPELINE = 0x80000034,   // no colour pipeline for this input and these settings
};

// Input colour description values.
enum : uint32_t {
  MATRIX_BT709 = 0,
  MATRIX_BT601 = 1,
  MATRIX_BT2020_non_constant = 2,
};
enum : uint32_t {
  GAMUT_UNSPECIFIED = 0,
  GAMUT_BT709 = 1,
  GAMUT_BT2020 = 2,
  GAMUT_KinoraGamut = 3,
};
enum : uint32_t {
  GAMMA_DEFAULT = 0,
  GAMMA_TOVINLOG = 1,
  GAMMA_PQ = 2,
  GAMMA_TOVINLOG2 = 3,
  GAMMA_TOVINLOG3 = 4,
  GAMMA_HLG = 5,
  GAMMA_ZRVC_TOVINLOG2 = 6,
  GAMMA_ZRVC_TOVINLOG3 = 7,
};
enum : uint32_t {
  RANGE_FULL = 0,
  RANGE_VIDEO = 3,
};

// Output format values.
enum : uint32_t {
  COLOR_BGRA = 1,
  COLOR_BGR_ALT = 2,  // accepted as 5 by the 8-bit order setter
  COLOR_RGB = 4,
  COLOR_BGR = 5,
};
enum : uint32_t {
  COMPONENT_TYPE_U8 = 0,
  COMPONENT_TYPE_U16 = 1,
};
enum : uint32_t {
  BYTE_ORDER_LE = 0,
};
enum : uint32_t {
  COLOR_SPACE_SRGB_MATCHING = 0,
  COLOR_SPACE_CONVERTSION_ONLY = 0xFFFFFFFFu,
};

// Range conversion codes of the 8-bit path.
enum : uint32_t {
  PNXLUT_RANGE_NONE = 0,
  PNXLUT_RANGE_LOG = 2,    // (Y-16)*256/239, (C-128)*256/224
  PNXLUT_RANGE_VIDEO = 3,  // (Y-16)*256/220, (C-128)*256/224
};

struct PNXLutInputColorInfo {
  uint32_t matrix;
  uint32_t gamut;
  uint32_t gamma;
  uint32_t range;
};

struct PNXLutOutputRgbFormat {
  uint32_t layout;
  uint32_t componentType;
  uint32_t byteOrder;
  uint32_t bitsPerComponent;
  uint32_t maxValue;
};

struct PNXLutHDRViewAssistInfo {
  int32_t mode;   // 100 plain conversion; 1, 2, 3 the HDR renderings
  int32_t value;  // key: 613, 633, 688, 696, 721, 732 or 769
};

// Handle and settings.
HLX_EXTERN_C uint32_t PNXLut_Init(void** handle);
HLX_EXTERN_C uint32_t PNXLut_Release(void* handle);
HLX_EXTERN_C uint32_t PNXLut_SetRgbOrder(void* handle, uint32_t order);
HLX_EXTERN_C uint32_t PNXLut_SetMatrix(void* handle, uint32_t matrix);
HLX_EXTERN_C uint32_t PNXLut_SetMatrixRGBtoYUV(void* handle, uint32_t matrix);
HLX_EXTERN_C uint32_t PNXLut_SetMatrixYUVtoRGB(void* handle, uint32_t matrix);
HLX_EXTERN_C uint32_t PNXLut_SetInputColorInfo(void* handle, const PNXLutInputColorInfo* info);
HLX_EXTERN_C uint32_t PNXLut_SetOutputRgbFormat(void* handle, const PNXLutOutputRgbFormat* format,
                                                uint32_t colorSpaceMode);
HLX_EXTERN_C uint32_t PNXLut_SetRangeConversion(void* handle, uint32_t range);
HLX_EXTERN_C uint32_t PNXLut_SetHDRViewAssistInfo(void* handle, const PNXLutHDRViewAssistInfo* info);
HLX_EXTERN_C uint32_t PNXLut_SetTovinLOGViewAssistInfo(void* handle, uint32_t mode);
HLX_EXTERN_C uint32_t PNXLut_SetFullCoverageLut(void* handle, uint8_t enable);
HLX_EXTERN_C uint32_t PNXLut_EnableLut(void* handle, uint8_t enable);

// 8-bit conversions (output in the handle's RGB order).
HLX_EXTERN_C uint32_t PNXLut_NV12toRGB(void* handle, const void* const* planes, int32_t pitch, int32_t width,
                                       int32_t rows, void* dst, int32_t dstPitch, uint32_t firstRow,
                                       uint32_t frameHeight);
HLX_EXTERN_C uint32_t PNXLut_YUV420_8_BiPlanar_to_RGB(void* handle, const void* const* planes,
                                                      const int32_t* pitches, int32_t width, int32_t rows,
                                                      void* dst, int32_t dstPitch, uint32_t firstRow,
                                                      uint32_t frameHeight);
HLX_EXTERN_C uint32_t PNXLut_YV12toRGB(void* handle, const void* const* planes, int32_t pitch, int32_t width,
                                       int32_t rows, void* dst, int32_t dstPitch, uint32_t firstRow,
                                       uint32_t frameHeight);
HLX_EXTERN_C uint32_t PNXLut_YUV422toRGB(void* handle, const void* const* planes, const int32_t* pitches,
                                         int32_t width, int32_t rows, void* dst, int32_t dstPitch);
HLX_EXTERN_C uint32_t PNXLut_YUY2toRGB(void* handle, const void* src, int32_t pitch, int32_t width,
                                       int32_t rows, void* dst, int32_t dstPitch);

// 10-bit 4:2:2 conversions (output in the handle's output format).
HLX_EXTERN_C uint32_t PNXLut_X210toRGB(void* handle, const void* const* planes, const int32_t* pitches,
                                       int32_t width, int32_t rows, void* dst, int32_t dstPitch);
HLX_EXTERN_C uint32_t PNXLut_P210toRGB(void* handle, const void* const* planes, const int32_t* pitches,
                                       int32_t width, int32_t rows, void* dst, int32_t dstPitch);

// Packed 8-bit 4:4:4 (Y, Cb, Cr), served by the log view assist.
HLX_EXTERN_C uint32_t PNXLut_YUV444_8_Packed_to_RGB(void* handle, const void* src, int32_t pitch, int32_t width,
                                                    int32_t rows, void* dst, int32_t dstPitch);
