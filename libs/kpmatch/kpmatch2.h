#pragma once
// The keypoint library's flat interface (libkpmatch2.so). A caller makes an
// engine from a parameter text (or the path of a file holding it) and an
// image size, sets it up, makes keypoint sets and match sets from it,
// detects keypoints into a set, lets its own callback turn every keypoint
// position into a value of its own, matches two sets into a match set and
// copies the match records out.
//
// Order of calls: bof_create, bof_setup (bof_release on a negative result),
// bof_create_match per parameter set; per image pair bof_create_kp (or
// reuse), bof_detect_kp, bof_convert_kp, bof_match_kps, bof_get_info
// ("rel_match_count"), bof_get_data_matches (a null buffer gives the count);
// at the end bof_release_kp, bof_release_match, then bof_release. Sets must
// be released before their engine.
//
// Every function takes a null handle: the integer results are then -7,
// pointer results null, and the others do nothing. Calls on one engine and
// its sets come from one thread at a time; the library runs its own loops
// in parallel, and the callbacks are called from several threads at once.
#include <cstddef>
#include <cstdint>

#include "libs/kpmatch/KpRecords.h"
#include "platform/hlx_export.h"

struct KeypointEngineHandle;
struct KeypointSetHandle;
struct MatchSetHandle;

extern "C" {

// The keypoint's position (a copy, two floats), its 24-byte converted field
// to fill, and the caller's context.
typedef void (*bof_convert_callback)(const float* xy, void* converted, void* context);
// The converted fields of a pair, the caller's context and the second
// keypoint's cell; false excludes the pair from matching.
typedef bool (*bof_match_callback)(const void* convertedA, const void* convertedB, void* context,
                                   const int32_t* cell);

struct bof_point {
  float x;
  float y;
};

// Codes of the integer results.
enum {
  BOF_FAILED = -1,
  BOF_NOT_CREATED = -4,
  BOF_NOT_SET_UP = -5,
  BOF_NULL_HANDLE = -7,
  BOF_UNKNOWN_KEY = -8,
  BOF_TYPE_NOT_ALLOWED = -9,
};

// Null for a size below 1, a path naming no readable file, or malformed
// text. threads sets the process-wide thread count: 0 the processors, a
// negative value the OpenMP maximum.
HLX_EXPORT KeypointEngineHandle* bof_create(const char* textOrPath, int32_t width, int32_t height, int32_t verbose,
                                            int32_t threads);
HLX_EXPORT int32_t bof_setup(KeypointEngineHandle* engine);
// outType 0: the value as a double, 1: as text ("ver_str" only takes 1),
// 2: as an int32. -1 when out cannot hold it.
HLX_EXPORT int32_t bof_get_info(KeypointEngineHandle* engine, const char* key, void* out, size_t outSize,
                                int32_t outType);
// which 0: the four version bytes; 1: the grid as fpu::GridIF.
HLX_EXPORT void* bof_get_obj(KeypointEngineHandle* engine, int32_t which);
HLX_EXPORT void bof_release(KeypointEngineHandle* engine);

// Null before a successful setup.
HLX_EXPORT KeypointSetHandle* bof_create_kp(KeypointEngineHandle* engine);
// The keypoints found; 0, with the set as it was, for an image of another
// size or one the detector cannot take.
HLX_EXPORT int32_t bof_detect_kp(KeypointSetHandle* set, const fpu::KeypointImageView* view);
HLX_EXPORT int32_t bof_convert_kp(KeypointSetHandle* set, bof_convert_callback callback, void* context);
// The position of the keypoint at (cell, slot); (0, 0) for a pair that
// addresses none.
HLX_EXPORT bof_point bof_get_kp_point(KeypointSetHandle* set, const int16_t* cellAndSlot);

// Null before a successful setup.
HLX_EXPORT MatchSetHandle* bof_create_match(KeypointEngineHandle* engine, int32_t paramSetIndex);
// The number of match records made. Both keypoint sets and the match set
// must come from one engine (else -7).
HLX_EXPORT int32_t bof_match_kps(KeypointSetHandle* first, KeypointSetHandle* second, MatchSetHandle* matches,
                                 int32_t flags, bof_match_callback callback, void* context);
HLX_EXPORT int32_t bof_match_kp(KeypointSetHandle* first, KeypointSetHandle* second, MatchSetHandle* matches,
                                int32_t flags);
HLX_EXPORT void bof_move_data_kp(KeypointSetHandle* source, KeypointSetHandle* destination);
HLX_EXPORT void bof_copy_data_kp(KeypointSetHandle* source, KeypointSetHandle* destination);
// A null buffer: the number of records. Otherwise copies the first
// elemSize bytes (at most 164) of at most count records, one every elemSize
// bytes, and returns the number copied.
HLX_EXPORT int32_t bof_get_data_matches(MatchSetHandle* matches, void* buffer, int32_t count, int32_t elemSize);
HLX_EXPORT void bof_release_kp(KeypointSetHandle* set);
HLX_EXPORT void bof_release_match(MatchSetHandle* matches);

}  // extern "C"
