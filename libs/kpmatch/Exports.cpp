// The exports of libkpmatch2.so: each bof_ function runs the engine
// operation of the same meaning.
#include "libs/kpmatch/KpEngine.h"
#include "libs/kpmatch/kpmatch2.h"

namespace engine = fpu::engine;

extern "C" {

// C linkage puts no parameter types in the symbol name, so after a change of parameter order or
// width, callers built earlier still link but their arguments are misread. The same holds for
// every function in this block.
KeypointEngineHandle* bof_create(const char* textOrPath, int32_t width, int32_t height, int32_t verbose,
                                 int32_t threads) {
  return engine::create(textOrPath, width, height, verbose, threads);
}

int32_t bof_setup(KeypointEngineHandle* e) { return engine::setup(e); }

int32_t bof_get_info(KeypointEngineHandle* e, const char* key, void* out, size_t outSize, int32_t outType) {
  return engine::getInfo(e, key, out, outSize, outType);
}

void* bof_get_obj(KeypointEngineHandle* e, int32_t which) { return engine::getObject(e, which); }

// Engine, keypoint set and match set each have a release function of their own; a handle must go
// to the one for its type.
void bof_release(KeypointEngineHandle* e) { engine::release(e); }

KeypointSetHandle* bof_create_kp(KeypointEngineHandle* e) { return engine::createKeypoints(e); }

int32_t bof_detect_kp(KeypointSetHandle* set, const fpu::KeypointImageView* view) {
  return engine::detect(set, view);
}

int32_t bof_convert_kp(KeypointSetHandle* set, bof_convert_callback callback, void* context) {
  return engine::convert(set, callback, context);
}

// The point is returned by value, so the layout of bof_point is part of the binary interface.
bof_point bof_get_kp_point(KeypointSetHandle* set, const int16_t* cellAndSlot) {
  return engine::keypointPoint(set, cellAndSlot);
}

MatchSetHandle* bof_create_match(KeypointEngineHandle* e, int32_t paramSetIndex) {
  return engine::createMatches(e, paramSetIndex);
}

int32_t bof_match_kps(KeypointSetHandle* first, KeypointSetHandle* second, MatchSetHandle* matches, int32_t flags,
                      bof_match_callback callback, void* context) {
  return engine::match(first, second, matches, flags, callback, context);
}

// Runs the same engine operation as bof_match_kps, with neither callback nor context, so a change
// in engine::match reaches both.
int32_t bof_match_kp(KeypointSetHandle* first, KeypointSetHandle* second, MatchSetHandle* matches, int32_t flags) {
  return engine::match(first, second, matches, flags, nullptr, nullptr);
}

// The source comes first, unlike in memcpy; both handles have the same type, so the compiler
// cannot catch a swap.
void bof_move_data_kp(KeypointSetHandle* source, KeypointSetHandle* destination) {
  engine::moveKeypoints(source, destination);
}

void bof_copy_data_kp(KeypointSetHandle* source, KeypointSetHandle* destination) {
  engine::copyKeypoints(source, destination);
}

int32_t bof_get_data_matches(MatchSetHandle* matches, void* buffer, int32_t count, int32_t elemSize) {
  return engine::matchRecords(matches, buffer, count, elemSize);
}

void bof_release_kp(KeypointSetHandle* set) { engine::releaseKeypoints(set); }

void bof_release_match(MatchSetHandle* matches) { engine::releaseMatches(matches); }

}  // extern "C"
