/*
 * Declares the three handles and the operations on them. The order of calls is create, setup, then
 * createKeypoints and createMatches; detect fills keypoint sets, match combines two of them, and
 * matchRecords reads the outcome. Each create function passes ownership to the caller, who gives
 * it back through the release function of that kind.
 */
#pragma once
// The keypoint engine behind the flat interface: the handles and the
// operations the bof_ functions run. Other deliverables that need another
// form of the interface build it on these.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "libs/kpmatch/Grid.h"
#include "libs/kpmatch/KpRecords.h"
#include "libs/kpmatch/MatchCore.h"
#include "libs/kpmatch/ParamDocument.h"
#include "libs/kpmatch/Veka.h"
#include "libs/kpmatch/kpmatch2.h"

struct KeypointEngineHandle {
  bool created = false;
  // Set by a successful setup and not cleared by a later one that fails, since the earlier grid
  // and blocks are then still in use.
  bool ready = false;
  int32_t width = 0;
  int32_t height = 0;
  fpu::ParamDocument document;
  fpu::Grid grid;
  std::unique_ptr<fpu::VEKA_Impl> detector;
  // Not constant after setup: a matching that throws sets relMatchCount in here to 0.
  fpu::MatchBlocks blocks;
  bool verbose = false;  // kept; it changes nothing
};

struct KeypointSetHandle {
  // Borrowed, not owned; deleting the set leaves the engine alone.
  KeypointEngineHandle* engine = nullptr;
  fpu::KeypointSet set;
};

struct MatchSetHandle {
  // Must equal the engine of both keypoint sets given to match.
  KeypointEngineHandle* engine = nullptr;
  fpu::MatchSetData data;
};

namespace fpu::engine {

// The library's version, 2.2.1.0.
extern const uint8_t kVersion[4];

KeypointEngineHandle* create(const char* textOrPath, int32_t width, int32_t height, int32_t verbose, int32_t threads);
int32_t setup(KeypointEngineHandle* engine);
int32_t getInfo(KeypointEngineHandle* engine, const char* key, void* out, size_t outSize, int32_t outType);
void* getObject(KeypointEngineHandle* engine, int32_t which);
void release(KeypointEngineHandle* engine);

KeypointSetHandle* createKeypoints(KeypointEngineHandle* engine);
int32_t detect(KeypointSetHandle* set, const KeypointImageView* view);
int32_t convert(KeypointSetHandle* set, bof_convert_callback callback, void* context);
bof_point keypointPoint(KeypointSetHandle* set, const int16_t* cellAndSlot);
void moveKeypoints(KeypointSetHandle* source, KeypointSetHandle* destination);
void copyKeypoints(KeypointSetHandle* source, KeypointSetHandle* destination);
void releaseKeypoints(KeypointSetHandle* set);

MatchSetHandle* createMatches(KeypointEngineHandle* engine, int32_t paramSetIndex);
int32_t match(KeypointSetHandle* first, KeypointSetHandle* second, MatchSetHandle* matches, int32_t flags,
              bof_match_callback callback, void* context);
int32_t matchRecords(MatchSetHandle* matches, void* buffer, int32_t count, int32_t elemSize);
void releaseMatches(MatchSetHandle* matches);

}  // namespace fpu::engine
