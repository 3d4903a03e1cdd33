#pragma once
// The parameter blocks of matching ("matching"), consensus scoring ("mvc")
// and the reliability check ("vdet"). Each remembers the parameter set it
// was read for; a missing section leaves every value as it was. A value
// outside what the engine can run counts as unreadable and keeps the key's
// default.
#include <cstdint>
#include <string>

#include "libs/kpmatch/ParamDocument.h"

namespace fpu {

struct MatchingParams {
  double maxVectorRatioH = 0.4;
  double maxVectorRatioV = 0.2;
  int32_t maxVecH = 0;  // pixels, from the ratios and min(width, height)
  int32_t maxVecV = 0;
  bool checkCircle = false;
  int32_t k = 2;        // 1 or 2
  int32_t outMode = 0;  // 0 or 2
  int32_t penaltyMode = 1;
  int32_t penaltyRshift = 6;
  int32_t penaltyMax = 65535;
  float penaltyResCoeff = 2.0f;
  int32_t distRatioOffset = 3;
  int32_t distRatioShift = 4;
  int32_t satOffset = 0;
  int32_t scoreTh3 = 15;
  int32_t scoreTh4 = 15;
  float accTh = 6.0f;
  // Set at setup.
  int32_t imageWidth = 0;
  int32_t imageHeight = 0;
  int32_t weightDist = 0;
  int32_t patchSize = 0;
  int32_t flagBit = 0;
  int32_t paramSetIndex = -1;

  // Candidates kept per keypoint: 1 for out_mode 2, else k.
  int32_t keep() const { return outMode == 2 ? 1 : k; }
};

struct ScoringParams {
  float th = 4.0f;
  float th2 = 2.0f;
  float th3 = 3.0f;
  float th4 = 3.0f;
  int32_t readResult = 0;  // 1 once a section was read
  int32_t sortMode = 1;
  int32_t sshift = 8;
  int32_t scoreMode = 1;
  int32_t scoreMode2 = 1;  // -1 in a text means the same as scoreMode
  int32_t scoreMode3 = 1;
  int32_t scoreMode4 = 1;
  int32_t maxScore = 255;
  int32_t distRatioShift = 4;
  int32_t countRshift = 0;
  int32_t normalizingCoeff = 128;
  int32_t normalizingMode = 0;
  int32_t numMatchingInCellOut = 0;
  int32_t kpsInCell = 0;  // the grid's, set at setup
  int32_t imageWidth = 0;
  int32_t imageHeight = 0;
  int32_t normalizing = 0;
  int32_t refPrevFrameDataMode = 1;
  int32_t binWidth = 8;
  int32_t resTh = 0;
  int32_t resThBoth = 0;
  int32_t diffPtTh = 2;
  float thinningTh = 1.0f;
  float thinningOffset = 1.0f;
  int32_t keep = 1;
  int32_t neighbourMode = 2;
  int32_t gmvX = 0;
  int32_t gmvY = 0;
  int32_t paramSetIndex = -1;
};

struct CheckRule {
  int32_t ch = -1;
  int32_t scoreTh = 10000;
  int32_t distRatioTh = -1;
};

struct CheckParams {
  static constexpr int kRules = 5;
  CheckRule rules[kRules];
  int32_t resTh = 0;
  int32_t resThBoth = 0;
  int32_t rankTh = 10000;
  int32_t chBg = 0;
  int32_t resThBg = 0;
  int32_t resThBgBoth = 0;
  int32_t scoreThBg = 1000;
  float longMvThRatio0 = 0.02f;
  float longMvThRatioGmv = 0.02f;
  float longMvThRatioGmvBg = 0.01f;
  int32_t autoNightMode = 0;
  int32_t enabled = 1;
  std::string sectionName;  // the section it was read from
};

// Reads section "matching" of parameter set index into params (the image
// size must be set). Returns whether the section exists; either way the
// block is marked as read for index.
bool readMatching(MatchingParams& params, const ParamDocument& document, int index);
// Reads section "mvc" of parameter set index; as readMatching.
bool readScoring(ScoringParams& params, const ParamDocument& document, int index);
// Reads the named reliability section; false only when the document did
// not load.
bool readCheck(CheckParams& params, const ParamDocument& document, const std::string& name);

}  // namespace fpu
