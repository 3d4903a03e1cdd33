/*
 * Runs the keypoint library behind opaque handles: an engine is created from a parameter document,
 * set up once its sections are read, and then serves keypoint sets and match sets. Detection fills
 * a set's cell-major slots and descriptors, and matching takes two such sets and leaves records
 * that are copied out separately. Sets hold plain pointers to their engine and its grid, so the
 * engine must outlive them. Failures come back as null, a BOF_ code or 0.
 */
#include "libs/kpmatch/KpEngine.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "libs/kpmatch/Orderings.h"
#include "libs/kpmatch/Paral.h"
#include "libs/kpmatch/ThreadSetting.h"

namespace fpu::engine {

const uint8_t kVersion[4] = {2, 2, 1, 0};

namespace {

// Only the first bytes of a match record leave the library per element.
constexpr int32_t kRecordBytes = static_cast<int32_t>(sizeof(MatchRecord));

// The integer values bof_get_info answers, by key.
struct InfoKey {
  // Two keys may share one getter: horz_cell_size and cell_width give the same number. Brace
  // initialisation in the getters makes a narrowing conversion a compile error.
  const char* key;
  int32_t (*value)(const KeypointEngineHandle&);
};
const InfoKey kInfoKeys[] = {
    {"horz_cell_size", [](const KeypointEngineHandle& e) { return int32_t{e.grid.cellWidth()}; }},
    {"cell_width", [](const KeypointEngineHandle& e) { return int32_t{e.grid.cellWidth()}; }},
    {"vert_cell_size", [](const KeypointEngineHandle& e) { return int32_t{e.grid.cellHeight()}; }},
    {"cell_height", [](const KeypointEngineHandle& e) { return int32_t{e.grid.cellHeight()}; }},
    {"max_num_data_in_cell", [](const KeypointEngineHandle& e) { return int32_t{e.grid.maxNumDataInCell()}; }},
    {"max_num_kps_in_frame", [](const KeypointEngineHandle& e) { return int32_t{e.grid.maxNumKpsInFrame()}; }},
    {"rel_match_count", [](const KeypointEngineHandle& e) { return e.blocks.relMatchCount; }},
    {"num_vert_cell", [](const KeypointEngineHandle& e) { return int32_t{e.grid.numVertCell()}; }},
    {"num_horz_cell", [](const KeypointEngineHandle& e) { return int32_t{e.grid.numHorzCell()}; }},
};

// Copies text with its terminator, at most size bytes; the buffer's last
// byte is 0 afterwards.
void copyText(const std::string& text, void* out, size_t size) {
  // The terminator counts towards n, so text that fits arrives whole. Size must be at least 1,
  // because the last byte is written unconditionally; getInfo checks that first. "1234" into 3
  // bytes first copies "123", then becomes "12" and a terminator.
  const size_t n = std::min(text.size() + 1, size);
  std::memcpy(out, text.c_str(), n);
  static_cast<char*>(out)[size - 1] = '\0';
}

std::string versionText() {
  // std::to_string takes the bytes as integers, so the result holds digits and not raw characters.
  return std::to_string(kVersion[0]) + "." + std::to_string(kVersion[1]) + "." + std::to_string(kVersion[2]) + "." +
         std::to_string(kVersion[3]);
}

}  // namespace

KeypointEngineHandle* create(const char* textOrPath, int32_t width, int32_t height, int32_t verbose,
                             int32_t threads) {
  if (width < 1 || height < 1 || textOrPath == nullptr) return nullptr;
  try {
    auto engine = std::make_unique<KeypointEngineHandle>();
    engine->verbose = verbose != 0;
    // A document that does not load ends here, and the unique_ptr frees the half-built engine.
    if (!engine->document.loadParameters(textOrPath)) return nullptr;
    engine->width = width;
    engine->height = height;
    engine->created = true;
    // The thread setting is passed without an engine, so it is not kept per handle. Coming last,
    // it is not touched by a create that fails on its arguments or its document.
    paral::setThreadSetting(threads);
    return engine.release();
  } catch (...) {  // no exception leaves the library
    return nullptr;
  }
}

// Builds the detector, grid and blocks in locals and stores them only after every read has
// succeeded, so an early return leaves the results of a previous setup in place. The detector
// comes first because its patch size feeds both the grid and the matching block.
int32_t setup(KeypointEngineHandle* engine) {
  if (engine == nullptr) return BOF_NULL_HANDLE;
  if (!engine->created) return BOF_NOT_CREATED;
  try {
    auto detector = std::make_unique<VEKA_Impl>();
    if (!engine->document.loaded() || !detector->read(engine->document.section("VEKA"))) return BOF_FAILED;
    const int patch = detector->patchSize();

    Grid grid;
    grid.imageWidth = engine->width;
    grid.imageHeight = engine->height;
    // The division is on integers: a patch size of 31 passes 15 + 8 = 23.
    if (!grid.read(engine->document, patch / 2 + 8, engine->verbose)) return BOF_FAILED;

    MatchBlocks blocks;
    MatchingParams& matching = blocks.matching;
    // The image size has to be in the block before readMatching, which derives the pixel limits
    // from its shorter side.
    matching.imageWidth = engine->width;
    matching.imageHeight = engine->height;
    matching.weightDist = detector->weightDist();
    matching.patchSize = patch;
    // The result is ignored on purpose of the defaults: a document without this section still sets
    // up, with the values the block already holds.
    readMatching(matching, engine->document, 0);

    ScoringParams& scoring = blocks.scoring;
    // These two go in before readScoring, where the grid's count is the fallback for the number of
    // matches let out per cell.
    scoring.kpsInCell = grid.kpsInCell;
    scoring.numMatchingInCellOut = grid.kpsInCell;
    scoring.imageWidth = engine->width;
    scoring.imageHeight = engine->height;
    // keep() depends on k and out_mode, so it can be asked only after readMatching. With out_mode
    // 2 it is 1 even when k is 2.
    scoring.keep = matching.keep();
    readScoring(scoring, engine->document, 0);

    if (!readCheck(blocks.check, engine->document, "vdet")) return BOF_FAILED;

    // The grid object stays where it is: sets and callers hold its address.
    engine->grid = grid;
    // Sets reach the detector through the engine at each call, so replacing it leaves no set with
    // an old pointer.
    engine->detector = std::move(detector);
    engine->blocks = blocks;
    engine->ready = true;
    return 0;
  } catch (...) {
    return BOF_FAILED;
  }
}

// Looks the key up before it judges the type, so an unknown key is reported as such whatever
// outType says. Types are 0 for a double, 1 for text and 2 for a 32-bit integer; ver_str comes as
// text only.
int32_t getInfo(KeypointEngineHandle* engine, const char* key, void* out, size_t outSize, int32_t outType) {
  if (engine == nullptr) return BOF_NULL_HANDLE;
  if (!engine->ready) return BOF_NOT_SET_UP;
  if (key == nullptr) return BOF_UNKNOWN_KEY;
  try {
    const std::string_view name = key;
    if (name == "ver_str") {
      if (outType != 1) return BOF_TYPE_NOT_ALLOWED;
      const std::string text = versionText();
      if (out == nullptr || outSize < text.size() + 1) return BOF_FAILED;
      copyText(text, out, outSize);
      return 0;
    }
    const auto found =
        std::find_if(std::begin(kInfoKeys), std::end(kInfoKeys), [&](const InfoKey& k) { return name == k.key; });
    if (found == std::end(kInfoKeys)) return BOF_UNKNOWN_KEY;
    const int32_t value = found->value(*engine);
    switch (outType) {
      case 0: {
        if (out == nullptr || outSize < sizeof(double)) return BOF_FAILED;
        const double v = value;
        // memcpy is used because the caller's buffer need not be aligned for a double.
        std::memcpy(out, &v, sizeof v);
        return 0;
      }
      case 1:
        if (out == nullptr || outSize < 1) return BOF_FAILED;
        copyText(std::to_string(value), out, outSize);
        return 0;
      case 2:
        if (out == nullptr || outSize < sizeof(int32_t)) return BOF_FAILED;
        std::memcpy(out, &value, sizeof value);
        return 0;
      default:
        return BOF_TYPE_NOT_ALLOWED;
    }
  } catch (...) {
    return BOF_FAILED;
  }
}

void* getObject(KeypointEngineHandle* engine, int32_t which) {
  if (engine == nullptr) return nullptr;
  if (which == 0) return const_cast<uint8_t*>(kVersion);
  // The cast to GridIF* must happen before the pointer turns into void*, since the caller can only
  // cast back to that exact type. The engine keeps ownership, and the pointer ends with it.
  if (which == 1) return static_cast<GridIF*>(&engine->grid);
  return nullptr;
}

void release(KeypointEngineHandle* engine) { delete engine; }

KeypointSetHandle* createKeypoints(KeypointEngineHandle* engine) {
  // The grid has its shape only after setup, and the slots are sized from it.
  if (engine == nullptr || !engine->ready) return nullptr;
  try {
    auto set = std::make_unique<KeypointSetHandle>();
    set->engine = engine;
    if (!set->set.reset(engine->grid)) return nullptr;
    return set.release();
  } catch (...) {
    return nullptr;
  }
}

// Returns the number of keypoints. Apart from a null set, every refusal or failure gives 0, the
// same as an image in which nothing was found.
int32_t detect(KeypointSetHandle* set, const KeypointImageView* view) {
  if (set == nullptr) return BOF_NULL_HANDLE;
  KeypointEngineHandle* engine = set->engine;
  if (view == nullptr || engine == nullptr || !engine->ready || engine->detector == nullptr) return 0;
  // The grid was laid out for the size given to create, so an image of another size is refused,
  // not scaled.
  if (view->cols != engine->width || view->rows != engine->height) return 0;
  try {
    KeypointSet& keypoints = set->set;
    // A set whose lists went to another by a move gets fresh ones.
    if (!keypoints.fitsGrid() && !keypoints.reset(engine->grid)) return 0;
    zve::XMat image;
    image.cols = view->cols;
    image.rows = view->rows;
    image.step = view->step;
    // The header points at the caller's pixels, which must stay valid until this call returns.
    image.data = static_cast<uint8_t*>(view->data);
    image.type = view->type;
    if (!engine->detector->detect(1, image, keypoints)) return 0;
    // Descriptors are computed from the keypoints just found, so this has to follow detect.
    engine->detector->describe(1, keypoints, keypoints.descriptors);
    return keypoints.total;
  } catch (...) {
    return 0;
  }
}

// Hands each stored point to the callback, which writes its own form into the record's 24
// converted bytes. Cells are spread over threads, so the callback and its context must bear
// concurrent calls.
int32_t convert(KeypointSetHandle* set, bof_convert_callback callback, void* context) {
  if (set == nullptr) return BOF_NULL_HANDLE;
  KeypointSet& keypoints = set->set;
  // fitsGrid also proves that the grid pointer is set and that no count exceeds its cell, which
  // the indexing below relies on.
  if (callback == nullptr || !keypoints.fitsGrid()) return 0;
  const size_t capacity = static_cast<size_t>(keypoints.cellCapacity);
  paral::parallelFor(paral::policyFor(paral::kGuided), 0, keypoints.grid->numCells(), [&](int cell) {
    // Cell c starts at c x capacity: with 50 slots per cell, cell 3 starts at record 150. Slots of
    // different cells never overlap, so threads write to separate records.
    KeypointRecord* slots = keypoints.records.data() + static_cast<size_t>(cell) * capacity;
    for (int s = 0; s < keypoints.cellCounts[static_cast<size_t>(cell)]; ++s) {
      const float xy[2] = {slots[s].x, slots[s].y};
      callback(xy, slots[s].converted, context);
    }
  });
  return 0;
}

bof_point keypointPoint(KeypointSetHandle* set, const int16_t* cellAndSlot) {
  if (set == nullptr || cellAndSlot == nullptr) return bof_point{0.0f, 0.0f};
  const KeypointRecord* record = keypointAt(set->set, cellAndSlot[0], cellAndSlot[1]);
  // A missing record gives (0, 0), which a caller cannot tell from a point at the origin.
  if (record == nullptr) return bof_point{0.0f, 0.0f};
  return bof_point{record->x, record->y};
}

void moveKeypoints(KeypointSetHandle* source, KeypointSetHandle* destination) {
  // Moving a set onto itself must be refused, because the clears below would wipe the lists just
  // moved.
  if (source == nullptr || destination == nullptr || source == destination) return;
  KeypointSet& from = source->set;
  KeypointSet& to = destination->set;
  to.records = std::move(from.records);
  to.cellCounts = std::move(from.cellCounts);
  // A moved-from vector has unspecified contents, so clearing makes the source reliably empty.
  // fitsGrid then rejects it until detect resets it. The destination keeps its own engine and grid
  // pointers.
  from.records.clear();
  from.cellCounts.clear();
  to.cellCapacity = from.cellCapacity;
  to.total = from.total;
  to.descriptors.shareFrom(from.descriptors);
  from.descriptors.clearHeader();
}

void copyKeypoints(KeypointSetHandle* source, KeypointSetHandle* destination) {
  if (source == nullptr || destination == nullptr || source == destination) return;
  try {
    const KeypointSet& from = source->set;
    // Copies first, so that a failure leaves the destination as it was.
    auto records = from.records;
    auto counts = from.cellCounts;
    zve::XMat_<uint8_t> descriptors;
    zve::deepCopy(from.descriptors, descriptors);
    KeypointSet& to = destination->set;
    to.records = std::move(records);
    to.cellCounts = std::move(counts);
    to.cellCapacity = from.cellCapacity;
    to.total = from.total;
    to.descriptors = descriptors;
  } catch (...) {
  }
}

void releaseKeypoints(KeypointSetHandle* set) { delete set; }

MatchSetHandle* createMatches(KeypointEngineHandle* engine, int32_t paramSetIndex) {
  if (engine == nullptr || !engine->ready) return nullptr;
  try {
    auto matches = std::make_unique<MatchSetHandle>();
    matches->engine = engine;
    // Each cell gets room for its keypoints times the candidates kept per keypoint.
    if (!matches->data.reset(engine->grid, engine->blocks.matching.keep(), paramSetIndex)) return nullptr;
    return matches.release();
  } catch (...) {
    return nullptr;
  }
}

int32_t match(KeypointSetHandle* first, KeypointSetHandle* second, MatchSetHandle* matches, int32_t flags,
              bof_match_callback callback, void* context) {
  if (matches == nullptr || first == nullptr || second == nullptr) return BOF_NULL_HANDLE;
  KeypointEngineHandle* engine = first->engine;
  // Cell and slot numbers refer to one grid, so both sets and the result must belong to the same
  // engine.
  if (engine == nullptr || !engine->ready || second->engine != engine || matches->engine != engine) {
    return BOF_NULL_HANDLE;
  }
  try {
    return matchCore(engine->blocks, engine->document, engine->grid, first->set, second->set, matches->data, flags,
                     callback, context);
  } catch (...) {
    // An exception may leave partial results, so all is emptied and later readers see a matching
    // that found nothing. The counts keep their length, one per cell.
    std::fill(matches->data.cellCounts.begin(), matches->data.cellCounts.end(), 0);
    matches->data.total = 0;
    matches->data.records.clear();
    engine->blocks.relMatchCount = 0;
    return 0;
  }
}

// With a null buffer it only returns the number of records, so a caller can ask first, allocate
// and call again.
int32_t matchRecords(MatchSetHandle* matches, void* buffer, int32_t count, int32_t elemSize) {
  if (matches == nullptr) return BOF_NULL_HANDLE;
  const std::vector<MatchRecord>& records = matches->data.records;
  if (buffer == nullptr) return static_cast<int32_t>(records.size());
  if (count < 1 || elemSize < 1) return 0;
  const size_t n = std::min(static_cast<size_t>(count), records.size());
  // elemSize is the stride in the caller's buffer, while the bytes copied stop at the record's
  // 164. A size of 16 takes just the two points; a size of 200 leaves the last 36 bytes of each
  // element untouched.
  const size_t bytes = static_cast<size_t>(std::min(elemSize, kRecordBytes));
  auto* out = static_cast<uint8_t*>(buffer);
  for (size_t i = 0; i < n; ++i) std::memcpy(out + i * static_cast<size_t>(elemSize), &records[i], bytes);
  return static_cast<int32_t>(n);
}

void releaseMatches(MatchSetHandle* matches) { delete matches; }

}  // namespace fpu::engine
