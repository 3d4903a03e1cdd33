// The AVX2-level remap workers (groups of 8 output pixels). The group
// samplers they call are the AVX2 kernels; this file itself is built for the
// baseline processor, so nothing here depends on the instruction set.
#include "libs/optra/core/HLXRemapGroups.inl"

namespace hlx::optra {

namespace {
void Sample8(const CPackedImage_8bitRGB& s, const float* x, const float* y, float* a, float* b, float* c) {
  SampleBicubic8_8bitRGB(s, x, y, a, b, c);
}
void Sample16(const CPackedImage_16bitRGB& s, const float* x, const float* y, float* a, float* b, float* c) {
  SampleBicubic8_16bitRGB(s, x, y, a, b, c);
}
void SampleYUY2(const CPackedImage_YUY2& s, const float* x, const float* y, float* l, float* c) {
  SampleBicubic8_YUY2(s, x, y, l, c);
}
void SampleV216(const CPackedImage_v216& s, const float* x, const float* y, const std::uint32_t* p, bool full,
                float* l, float* c) {
  SampleBicubic8_v216(s, x, y, p, full, l, c);
}
}  // namespace

void RemapSlice_8bitRGB_AVX2(HLXOptraRemapTarget* t, std::uint32_t first, std::uint32_t end) {
  remap::RemapRGBGroups<8, CPackedImage_8bitRGB, false, false, Sample8>(t, first, end, SampleFixedRun_RGB24_AVX2);
}
void RemapSlice_8bitRGBSwap_AVX2(HLXOptraRemapTarget* t, std::uint32_t first, std::uint32_t end) {
  remap::RemapRGBGroups<8, CPackedImage_8bitRGB, false, true, Sample8>(t, first, end, SampleFixedRun_RGB24_AVX2);
}
void RemapSlice_16bitRGB_AVX2(HLXOptraRemapTarget* t, std::uint32_t first, std::uint32_t end) {
  remap::RemapRGBGroups<8, CPackedImage_16bitRGB, true, false, Sample16>(t, first, end);
}
void RemapSlice_YUY2_AVX2(HLXOptraRemapTarget* t, std::uint32_t first, std::uint32_t end) {
  remap::Remap422Groups<8, CPackedImage_YUY2, ePackedPixelFormat_YUY2>(
      t, first, end, remap::SampleYUY2WithParity<SampleYUY2>);
}
void RemapSlice_v216_AVX2(HLXOptraRemapTarget* t, std::uint32_t first, std::uint32_t end) {
  remap::Remap422Groups<8, CPackedImage_v216, ePackedPixelFormat_v216>(t, first, end, SampleV216);
}

}  // namespace hlx::optra
