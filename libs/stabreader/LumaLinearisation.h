#pragma once
// Linear-light luma for the stabiliser: a decoded NV12, X210 or AYCbCr16
// image becomes one float per pixel, its transfer curve inverted, converted
// in row slices on the caller's worker pool.
#include <cstdint>

#include "libs/stabreader/HLXReaderImageObjects.h"

class HLXQueueThread;

// Transfer kinds of the media information records.
enum ETransferKind : int32_t {
  eTransfer_Raw14 = -1,  // raw SDK output, 14-bit scale, no curve
  eTransfer_BT709 = 1,
  eTransfer_PQ = 2,
  eTransfer_Qlog = 3,
  eTransfer_Qlog2 = 4,
  eTransfer_Qlog3 = 5,
  eTransfer_HLG = 6,
};

// The inverse curves on a normalised code value (single precision). PQ
// gives 1.0 for 10,000 cd/m2.
float InverseBT709(float x);
float InversePQ(float x);
float InverseHLG(float x);
float InverseQlog(float x);
float InverseQlog2(float x);
float InverseQlog3(float x);

// The normalised code value of a luma sample of `bits` (8, 10 or 16) in full
// or video range, clamped where the range asks for it.
float NormaliseLuma(std::uint32_t value, int bits, bool fullRange);

// The linear value of one luma sample of a source type (3, 4 or 6) under a
// transfer kind; false when that pairing has no curve.
bool LinearLuma(std::uint32_t sourceType, std::int32_t transfer, bool fullRange, std::uint32_t value, float& out);

// Dispatches by the source's type; false without writing for another type, a
// transfer kind that has no curve for it, or a source that does not cover
// the destination (size, or stride x height against its buffer).
bool createLinearY(HLXQueueThread& pool, const HLXImageObject* source, HLXImageObject_Luma<float>* destination);
bool createLinearYFromNV12(const HLXImageObject_NV12& source, HLXImageObject_Luma<float>& destination,
                           HLXQueueThread& pool);
bool createLinearYFromX210(const HLXImageObject_X210& source, HLXImageObject_Luma<float>& destination,
                           HLXQueueThread& pool);
bool createLinearYFromAYCbCr16(const HLXImageObject_AYCbCr16& source, HLXImageObject_Luma<float>& destination,
                               HLXQueueThread& pool);
