// Portable one-lane operations of the kernel templates. Included inside an
// unnamed namespace of every kernel file (each compiles its own copy with
// its own flags); the SIMD operation sets mirror these lane by lane.
#pragma once

struct ScalarOps {
  using I = int32_t;
  using F = float;
  static constexpr int kLanes = 1;

  static I SetI(int32_t v) { return v; }
  static F SetF(float v) { return v; }
  static I Load8(const uint8_t* p, int) { return p[0]; }
  static I Load8Dup(const uint8_t* p, int) { return p[0]; }
  static I Load16(const uint16_t* p, int) { return p[0]; }
  static I Load16Dup(const uint16_t* p, int) { return p[0]; }
  static I LoadI(const int32_t* p) { return *p; }
  static void StoreI(int32_t* p, I v) { *p = v; }
  static I PickSecond(int pixel, I first, I second) { return (pixel & 1) ? second : first; }
  static I Lut8(const uint8_t* t, I i) { return t[i]; }
  static I Lut16(const uint16_t* t, I i) { return t[i]; }
  static I Lut32(const int32_t* t, I i) { return t[i]; }
  static I LutU32(const uint32_t* t, I i) { return static_cast<int32_t>(t[i]); }
  static F LutF(const float* t, I i) { return t[i]; }
  static I Interp(const uint8_t* table, I near, I far) { return table[near * 256 + far]; }
  // Video-range 10-bit samples to full range.
  static I ExpandLuma(const hlx::lut::CurveTables* t, I v) { return t->lumaExpand[v]; }
  static I ExpandChroma(const hlx::lut::CurveTables* t, I v) { return t->chromaExpand[v]; }
  static I Round10000(I s) { return hlx::lut::Round10000(s); }
  static F ToF(I v) { return static_cast<float>(v); }
  // Clamp to 0..n, then round half to even.
  static I Quantise(F v, float n) {
    float c = v <= 0.0f ? 0.0f : (v >= n ? n : v);
    // Adding and taking away 2^23 leaves c rounded half to even (the default
    // rounding of float addition) for 0 <= c < 2^23; every compiler keeps it.
    return static_cast<int32_t>((c + 8388608.0f) - 8388608.0f);
  }
  static I Shl(I v, int n) { return static_cast<int32_t>(static_cast<uint32_t>(v) << n); }
  static I Shr(I v, int n) { return static_cast<int32_t>(static_cast<uint32_t>(v) >> n); }
  static I And(I v, int32_t m) { return v & m; }
  static I Min(I v, int32_t m) { return v < m ? v : m; }

  static void Store8x3(uint8_t* d, I a, I b, I c) {
    d[0] = static_cast<uint8_t>(a);
    d[1] = static_cast<uint8_t>(b);
    d[2] = static_cast<uint8_t>(c);
  }
  static void Store8x4(uint8_t* d, I a, I b, I c, I e) {
    d[0] = static_cast<uint8_t>(a);
    d[1] = static_cast<uint8_t>(b);
    d[2] = static_cast<uint8_t>(c);
    d[3] = static_cast<uint8_t>(e);
  }
  static void Put16(uint8_t* d, I v) {
    d[0] = static_cast<uint8_t>(v);
    d[1] = static_cast<uint8_t>(v >> 8);
  }
  static void Store16x3(uint8_t* d, I a, I b, I c) {
    Put16(d, a);
    Put16(d + 2, b);
    Put16(d + 4, c);
  }
  static void Store16x4(uint8_t* d, I a, I b, I c, I e) {
    Put16(d, a);
    Put16(d + 2, b);
    Put16(d + 4, c);
    Put16(d + 6, e);
  }
};
