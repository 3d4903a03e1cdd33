#pragma once
// Camera model codes, lens kinds and image kinds, shared by the information
// manager, the optical transform and the upscaler. The numbers are the ones
// the media files carry (maker-note tag 0x0010 for the model).
#include <cstdint>

// Camera model code. Models B, H, J and L are the second-generation bodies
// and carry bit 30; no other model does.
enum EModelID : std::uint32_t {
  kModelNone = 0,
  kModelA = 0x00001001,
  kModelB = 0x40001002,
  kModelC = 0x00001003,
  kModelD = 0x00001004,
  kModelE = 0x00001005,
  kModelF = 0x00001006,
  kModelG = 0x00001007,
  kModelH = 0x40001008,
  kModelI = 0x00001009,
  kModelJ = 0x4000100A,
  kModelK = 0x0000100B,
  kModelL = 0x4000100C,
  kModelM = 0x0000100D,
  kModelN = 0x0000100E,
  kModelO = 0x0000100F,
  kModelP = 0x00001010,
  kModelQ = 0x00001011,
  kModelR = 0x00001012,
  kModelS = 0x00001013,
};

// Lens kind; 0 when the lens was not identified.
enum ELensID : std::uint32_t {
  kLensNone = 0,
  kLens1 = 1,
  kLens2 = 2,
  kLens3 = 3,
  kLens101 = 101,
};

struct HLXCameraLensInfo {
  enum EImageType : std::uint32_t {
    kImageTypeNone = 0,
    kImageTypeMovie = 1,          // MP4 movie
    kImageTypeMovieReadout2 = 2,  // MP4 movie in the sensor's second read-out mode
    kImageTypeRawMovie = 3,       // KRX movie
    kImageTypeStill = 4,
    kImageTypeMovieShared = 5,    // MP4 movie that shares the type-1 sizes where it has none of its own
  };
};
