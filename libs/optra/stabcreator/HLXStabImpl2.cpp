/*
 * Reads the per-frame stabilisation records of one clip from its side-car, keeps them as angles in
 * stored units next to a smoothed list, and answers per-frame queries from them. The constructor
 * analyses the clip first, because the frame count it gets is what a section is checked against,
 * and then loads modes 1 to 3. Each loaded mode has one entry in a list guarded by entryLock_.
 * Queries pick the stored or the computed lists of an entry by the selected variant, and
 * PrepareVariant fills the computed ones through the stabilisation library. The stored angles can
 * also be written out as CSV text.
 */
#include "libs/optra/stabcreator/HLXStabImpl2.h"

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "app/foundation/HLXSharedHelpers.h"
#include "libs/mediainfo/manager/PNXInformationManager.h"
#include "libs/mediainfo/sidecar/HLXLibCryptedFileReader.h"
#include "libs/mediainfo/sidecar/StabParamSidecar.h"
#include "libs/optra/stabcreator/HLXLibCryptedFileWriter.h"
#include "libs/optra/stabcreator/StabLibraryBinding.h"
#include "libs/stabparam/HLXStabDLL2.h"
#include "platform/bytes/ByteReader.h"
#include "platform/fs/AtomicReplace.h"
#include "platform/fs/RegularFile.h"
#include "platform/text/Text.h"

namespace hlx::optra {

namespace {

constexpr int kSmoothingRadius = 24;  // 49 frames centred on the frame
constexpr double kSmoothingWindow = 2 * kSmoothingRadius + 1;
constexpr std::int32_t kCorrectionPeriod = 301;
constexpr std::uint32_t kVersionVariant1 = 0x10001;

// The eight bytes are the bit pattern of the double, so no numeric conversion takes place.
double LoadF64(const std::uint8_t* p) { return std::bit_cast<double>(hlx::bytes::LoadLE64(p)); }

// Degrees {1.5, -0.25, 2} become {1500, -250, -2000}. WriteStabAngleCsv undoes this by dividing by
// 1000, 1000 and -1000, so the two must change together.
AngleTriple ToStoredUnits(const double degrees[3]) {
  return {1000.0 * degrees[0], 1000.0 * degrees[1], -1000.0 * degrees[2]};
}

// Adds the elapsed time when it goes out of scope, so early returns and exceptions are counted
// too. It keeps a reference, so the timing object must outlive it, and it takes no lock itself.
class TimedSection {
 public:
  explicit TimedSection(StabLoadTiming& timing) : timing_(timing), start_(std::chrono::steady_clock::now()) {}
  ~TimedSection() {
    timing_.nanoseconds += static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count());
    ++timing_.count;
  }
  TimedSection(const TimedSection&) = delete;
  TimedSection& operator=(const TimedSection&) = delete;

 private:
  StabLoadTiming& timing_;
  std::chrono::steady_clock::time_point start_;
};

// Whether the clip's side-car exists; a missing one says nothing.
bool SidecarExists(const char16_t* sidecar) {
  // Only a regular file, opened without waiting on a FIFO of that name.
  const int probe = hlx::fs::OpenRegularFileForReading(hlx::text::Utf16ToUtf8(sidecar));
  if (probe < 0) {
    // Copied at once, because the calls made for printing may overwrite errno.
    const int error = errno;
    if (error != ENOENT) DebugPrint("fopen Error : %d \n", error);
    return false;
  }
  ::close(probe);
  return true;
}

// Six decimals whatever the locale, so the decimal separator can't be mistaken for the comma
// between fields: 1.5 gives 1.500000.
void AppendFixed(std::string& line, double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
  // Fixed notation of a very large value such as 1e100 does not fit 64 characters.
  // WriteStabAngleCsv catches this and counts the file as not written.
  if (result.ec != std::errc()) throw std::runtime_error("angle text");
  line.append(text, result.ptr);
}

}  // namespace

// Sums the window afresh for each frame. `smoothed` must not be the same list as `angles`, since
// it is overwritten before the first angle is read. An empty list gives an empty result and an
// excursion of 0.
void SmoothAngles(const AngleList& angles, AngleList& smoothed, double& excursion) {
  const auto n = static_cast<std::int64_t>(angles.size());
  smoothed.assign(angles.size(), AngleTriple{});
  excursion = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    double sum[3] = {0, 0, 0};
    // The window is cut at both ends of the clip: with 100 frames, frame 10 sums frames 0 to 34
    // and frame 90 sums frames 66 to 99.
    const std::int64_t first = std::max<std::int64_t>(0, i - kSmoothingRadius);
    const std::int64_t last = std::min<std::int64_t>(n - 1, i + kSmoothingRadius);
    for (std::int64_t j = first; j <= last; ++j) {
      const AngleTriple& a = angles[static_cast<std::size_t>(j)];
      sum[0] += a[0];
      sum[1] += a[1];
      sum[2] += -a[2];
    }
    AngleTriple& mean = smoothed[static_cast<std::size_t>(i)];
    // The divisor stays 49 for a cut window too, which pulls the ends towards 0: in a long clip
    // with a constant pan of 490, frame 0 sums 25 frames to 12250 and gets 250, not 490.
    for (int k = 0; k < 3; ++k) mean[static_cast<std::size_t>(k)] = sum[k] / kSmoothingWindow;
    const AngleTriple& a = angles[static_cast<std::size_t>(i)];
    const double dx = a[0] - mean[0];
    const double dy = a[1] - mean[1];
    // Twice the distance between the angle and its mean: offsets of 3 and 4 give a distance of 5
    // and an excursion of 10.
    excursion = std::max(excursion, 2.0 * std::sqrt(dx * dx + dy * dy));
  }
}

// A null path is kept as an empty one. Failed analysis does not stop construction: video_ then
// keeps what it held and the loads below are still tried.
HLXStabImpl2::HLXStabImpl2(const char16_t* clipPath) : path_(clipPath ? clipPath : u"") {
  std::unique_ptr<HLXInformationManager4> manager;
  try {
    manager.reset(HLXInformationManagerDLL::CreateManager4(path_.c_str()));
    if (manager && manager->Analyze()) manager->GetBasicVideoInfo(video_);
  } catch (...) {
    // Dropping the manager makes the mode choice below be skipped, which leaves mode 0.
    manager.reset();
  }
  // Has to follow the analysis, since ReadSection compares with video_.sampleCount. variant_ is
  // still 1 here, so an entry stored as variant 2 gets its variant 1 angles computed during this
  // load.
  for (const std::int32_t mode : {1, 2, 3}) LoadStabParams(mode, false);
  mode_ = 0;
  if (manager) {
    try {
      // Mode 2 wins over mode 1, and mode 3 is reached only through SetMode. Mode 0 means none:
      // IsModeSupported rejects it and no entry is looked up for it.
      mode_ = manager->CanStabilize(2) ? 2 : manager->CanStabilize(1) ? 1 : 0;
    } catch (...) {
      mode_ = 0;
    }
  }
}

HLXStabImpl2::~HLXStabImpl2() = default;

bool HLXStabImpl2::IsModeSupported(std::int32_t mode) { return mode != 0 && IsMovieStabCompatible(path_.c_str(), mode); }

// Asks about the side-car by path and does not look at entries_, so a true result does not prove
// that an entry is loaded.
bool HLXStabImpl2::HasModeParams(std::int32_t mode) {
  // A section that does not hold one record per frame of the clip is not
  // loaded, so it does not count here either.
  return mediainfo::StabSectionOfMode(mode) != 0 &&
         mediainfo::HasStabParamSidecar(path_.c_str(), mode, video_.sampleCount);
}

bool HLXStabImpl2::GetModeEntry(std::int32_t mode, std::uint32_t& version) {
  std::lock_guard<std::mutex> hold(entryLock_);
  // The sign is tested before the cast, because a negative mode would turn into a large unsigned
  // one.
  const StabModeEntry* entry = mode > 0 ? FindModeEntry(static_cast<std::uint32_t>(mode)) : nullptr;
  version = entry != nullptr ? entry->version : 0;
  return entry != nullptr;
}

std::uint32_t HLXStabImpl2::GetModeParamVersion(std::int32_t mode) {
  std::uint32_t version = 0;
  GetModeEntry(mode, version);
  return version;
}

// The flag changes only when the current mode passes both checks; after a refusal it keeps its
// former value.
bool HLXStabImpl2::SetEnabled(std::uint8_t on) {
  if (!IsModeSupported(mode_) || !HasModeParams(mode_)) return false;
  enabled_ = on;
  return true;
}

// Neither loads nor computes anything. If the new mode's entry lacks the selected variant, the
// angle queries return false until PrepareVariant has run for it.
bool HLXStabImpl2::SetMode(std::int32_t mode) {
  if (!IsModeSupported(mode)) return false;
  mode_ = mode;
  return true;
}

// The pointer leads into entries_, so a later push_back can invalidate it. Callers hold entryLock_
// for as long as they use it.
StabModeEntry* HLXStabImpl2::FindModeEntry(std::uint32_t mode) {
  for (StabModeEntry& entry : entries_)
    if (entry.mode == mode) return &entry;
  return nullptr;
}

// Fills only the caller's entry and leaves entries_ alone, so the file work needs no entryLock_.
// Every refusal comes before the first write to `read`.
bool HLXStabImpl2::ReadSection(std::int32_t mode, bool report, StabModeEntry& read) {
  const std::uint32_t section = mediainfo::StabSectionOfMode(mode);
  if (section == 0) return false;
  char16_t sidecar[mediainfo::kSidecarPathLength];
  if (mediainfo::MakeCryptedSidecarPath(path_.c_str(), sidecar) == nullptr) return false;
  if (!SidecarExists(sidecar)) return false;
  // Started after the existence check, so a clip without a side-car adds nothing to the
  // statistics.
  TimedSection timed(timing_);
  HLXLibCryptedFileReader reader(sidecar);
  std::uint32_t version = 0;
  std::vector<std::uint8_t> data;
  const bool loaded = reader.Load() && reader.GetData(section, version, data);
  // The section counts only with an accepted version, a size that holds its
  // records exactly, and as many records as the clip has frames.
  if (!loaded || !mediainfo::HasStabParams(reader, mode, video_.sampleCount)) {
    if (report) {
      // The data may be empty or short when loading failed, so the leading count is read only if
      // its eight bytes are there.
      const std::size_t records = data.size() >= 8 ? static_cast<std::size_t>(hlx::bytes::LoadLE64(data.data())) : 0;
      DebugPrint("Error : paramArray.size()=%zu, videoInfo.sampleCount=%zu \n", records,
                 static_cast<std::size_t>(video_.sampleCount));
    }
    return false;
  }
  // The block is an 8-byte count followed by the records; with 48-byte records, 4808 bytes hold
  // 100. The subtraction relies on the size check above.
  const std::size_t count = (data.size() - 8) / mediainfo::kStabRecordSize;
  read.mode = static_cast<std::uint32_t>(mode);
  read.version = version;
  // Tells which variant the file's angles already are. LoadStabParams, PrepareVariant and
  // ActiveEntry compare it with the selected variant to decide whether computed angles are needed.
  read.storedVariant = mode == 1 && version == kVersionVariant1 ? 1 : 2;
  read.stored.resize(count);
  read.motions.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* record = data.data() + 8 + i * mediainfo::kStabRecordSize;
    double r[6];
    for (int k = 0; k < 6; ++k) r[k] = LoadF64(record + 8 * k);
    // The first three values are the correction angles and change units; the last three are the
    // motion and stay in degrees, the form CalcCorrMotions hands to the library.
    read.stored[i] = ToStoredUnits(r);
    read.motions[i] = {r[3], r[4], r[5]};
  }
  return true;
}

bool HLXStabImpl2::LoadStabParams(std::int32_t mode, bool report) {
  try {
    // Read into a local entry first, so a section that fails to load leaves the mode's earlier
    // entry as it was.
    StabModeEntry read;
    if (!ReadSection(mode, report, read)) return false;
    std::lock_guard<std::mutex> hold(entryLock_);
    // An entry already there is overwritten, which keeps one entry per mode. The assignment also
    // discards its old computed lists, as computedVariant goes back to 0.
    StabModeEntry* entry = FindModeEntry(read.mode);
    if (entry == nullptr) {
      entries_.push_back(StabModeEntry{});
      entry = &entries_.back();
    }
    *entry = std::move(read);
    {
      // The timer has its own scope because ComputeVariant times its smoothing itself; one wider
      // section would count that time twice.
      TimedSection timed(timing_);
      SmoothAngles(entry->stored, entry->storedSmoothed, entry->storedExcursion);
    }
    // If the library cannot compute the variant, the load still succeeds and the stored angles
    // remain usable for their own variant.
    if (entry->storedVariant != static_cast<std::uint32_t>(variant_)) ComputeVariant(*entry, variant_);
    return true;
  } catch (...) {
    return false;
  }
}

// Called with entryLock_ held. The result goes into a local list first, so a failed calculation
// keeps the earlier computed lists together with their variant number.
void HLXStabImpl2::ComputeVariant(StabModeEntry& entry, std::int32_t variant) {
  AngleList computed;
  if (!CalcCorrMotions(entry.motions, variant, computed)) return;
  entry.computed = std::move(computed);
  entry.computedVariant = static_cast<std::uint32_t>(variant);
  TimedSection timed(timing_);
  SmoothAngles(entry.computed, entry.computedSmoothed, entry.computedExcursion);
}

// Works on the current mode's entry only; those of other modes keep the variant they were computed
// for.
void HLXStabImpl2::PrepareVariant(std::int32_t variant) {
  try {
    // Under the lock, so that a reader sees the new variant together with
    // the angles computed for it.
    std::lock_guard<std::mutex> hold(entryLock_);
    variant_ = variant;
    StabModeEntry* entry = mode_ > 0 ? FindModeEntry(static_cast<std::uint32_t>(mode_)) : nullptr;
    const auto wanted = static_cast<std::uint32_t>(variant);
    // Skips the library when the angles are already at hand: with variant 2 stored and variant 1
    // computed, switching back and forth costs nothing more.
    if (entry != nullptr && entry->storedVariant != wanted && entry->computedVariant != wanted)
      ComputeVariant(*entry, variant);
  } catch (...) {
    // The entry keeps the angles it had.
  }
}

bool HLXStabImpl2::CalcCorrMotions(const AngleList& motions, std::int32_t variant, AngleList& angles) {
  auto calc = reinterpret_cast<HLXCalcCorrMotion_fn>(StabLibrary().Entry("HLXCalcCorrMotion"));
  if (calc == nullptr) return false;
  // A clip without a frame rate has no correction to compute.
  if (video_.timeScale == 0 || video_.firstSampleDuration == 0) return false;
  // Converted to double before dividing, to keep the fraction: a time scale of 30000 and a
  // duration of 1001 give about 29.97.
  const double frameRate = static_cast<double>(video_.timeScale) / video_.firstSampleDuration;
  const std::size_t n = motions.size();
  // The triples are packed flat, frame i at 3 * i to 3 * i + 2. The library works on this copy, so
  // the entry's motions stay as they were read.
  std::vector<double> working(3 * n);
  std::vector<double> output(3 * n, 0.0);
  for (std::size_t i = 0; i < n; ++i) std::memcpy(&working[3 * i], motions[i].data(), sizeof(AngleTriple));
  const bool second = variant == 2;
  // Variant 2 passes 5.0 and 1, every other variant 0.0 and 0. A zero return means failure, and
  // `angles` is not resized before that is known.
  if (!calc(working.data(), output.data(), n, frameRate, kCorrectionPeriod, second ? 5.0 : 0.0, second ? 1 : 0))
    return false;
  angles.resize(n);
  for (std::size_t i = 0; i < n; ++i) angles[i] = ToStoredUnits(&output[3 * i]);
  return true;
}

std::uint32_t HLXStabImpl2::GetModeEntryCount(std::int32_t mode) {
  std::lock_guard<std::mutex> hold(entryLock_);
  const StabModeEntry* entry = mode > 0 ? FindModeEntry(static_cast<std::uint32_t>(mode)) : nullptr;
  return entry != nullptr ? static_cast<std::uint32_t>(entry->stored.size()) : 0;
}

// Called with entryLock_ held, which must last as long as the pointer is used. `computed` is set
// only when the mode has an entry.
const StabModeEntry* HLXStabImpl2::ActiveEntry(std::int32_t mode, bool& computed) {
  const StabModeEntry* entry = mode > 0 ? FindModeEntry(static_cast<std::uint32_t>(mode)) : nullptr;
  if (entry == nullptr) return nullptr;
  const auto wanted = static_cast<std::uint32_t>(variant_);
  computed = entry->storedVariant != wanted;
  // With variant 2 stored, variant 1 selected and nothing computed, the result is null, so a query
  // fails rather than return angles of the wrong variant.
  if (computed && entry->computedVariant != wanted) return nullptr;
  return entry;
}

bool HLXStabImpl2::GetStabAngles(std::int32_t mode, std::int64_t frame, double angles[3]) {
  std::lock_guard<std::mutex> hold(entryLock_);
  bool computed = false;
  const StabModeEntry* entry = ActiveEntry(mode, computed);
  // On every false return the caller's array is left untouched.
  if (entry == nullptr || frame < 0) return false;
  const AngleList& list = computed ? entry->computed : entry->stored;
  if (static_cast<std::uint64_t>(frame) >= list.size()) return false;
  std::copy(list[static_cast<std::size_t>(frame)].begin(), list[static_cast<std::size_t>(frame)].end(), angles);
  return true;
}

// The roll has the opposite sign convention to that of GetStabAngles, because SmoothAngles flips
// it while summing.
bool HLXStabImpl2::GetCorrectedMotion(std::int32_t mode, std::int64_t frame, double motion[3]) {
  std::lock_guard<std::mutex> hold(entryLock_);
  bool computed = false;
  const StabModeEntry* entry = ActiveEntry(mode, computed);
  if (entry == nullptr || frame < 0) return false;
  const AngleList& list = computed ? entry->computedSmoothed : entry->storedSmoothed;
  if (static_cast<std::uint64_t>(frame) >= list.size()) return false;
  std::copy(list[static_cast<std::size_t>(frame)].begin(), list[static_cast<std::size_t>(frame)].end(), motion);
  return true;
}

bool HLXStabImpl2::GetLargestExcursion(std::int32_t mode, double& excursion) {
  std::lock_guard<std::mutex> hold(entryLock_);
  bool computed = false;
  const StabModeEntry* entry = ActiveEntry(mode, computed);
  if (entry == nullptr) return false;
  excursion = computed ? entry->computedExcursion : entry->storedExcursion;
  return true;
}

// The copy includes all the lists, so the caller can use it without the lock.
bool HLXStabImpl2::CopyModeEntry(std::int32_t mode, StabModeEntry& out) {
  std::lock_guard<std::mutex> hold(entryLock_);
  const StabModeEntry* entry = mode > 0 ? FindModeEntry(static_cast<std::uint32_t>(mode)) : nullptr;
  if (entry == nullptr) return false;
  out = *entry;
  return true;
}

StabLoadTiming HLXStabImpl2::Timing() {
  std::lock_guard<std::mutex> hold(entryLock_);
  return timing_;
}

// Copies the entries under the lock and writes the files after releasing it, so slow file work
// does not hold up the per-frame queries.
bool HLXStabImpl2::WriteStabAngleFiles() {
  std::vector<StabModeEntry> entries;
  {
    std::lock_guard<std::mutex> hold(entryLock_);
    entries = entries_;
  }
  bool all = true;
  // The call stands left of the &&, so the remaining entries are still written after one has
  // failed.
  for (const StabModeEntry& entry : entries) all = WriteStabAngleCsv(*this, entry) && all;
  return all;
}

// Writes the stored angles whichever variant is selected; computed and smoothed lists do not
// appear in the file.
bool WriteStabAngleCsv(const HLXStabImpl2& object, const StabModeEntry& entry) {
  const std::uint32_t section = mediainfo::StabSectionOfMode(static_cast<int>(entry.mode));
  if (section == 0) return false;
  char16_t sidecar[mediainfo::kSidecarPathLength];
  if (mediainfo::MakeCryptedSidecarPath(object.ClipPath().c_str(), sidecar) == nullptr) return false;
  // "<folder>/<name>_<extension>_<id>.CSV" from the side-car's name and
  // extension: clip.MP4 gives clip.MP4_.HLXL_StH0.CSV in mode 2.
  const std::string sidecarPath = hlx::text::Utf16ToUtf8(sidecar);
  const std::size_t slash = sidecarPath.rfind('/');
  const std::size_t dot = sidecarPath.rfind('.');
  // The last dot must belong to the file name: in "/a.b/clip" it lies before the last slash, and
  // cutting there would damage the folder name.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  const std::string path = sidecarPath.substr(0, dot) + "_" + sidecarPath.substr(dot) + "_" +
                           SectionIdText(section) + ".CSV";

  std::string text;
  bool written = true;
  try {
    for (std::size_t i = 0; i < entry.stored.size() && written; ++i) {
      const AngleTriple& a = entry.stored[i];
      const AngleTriple motion = i < entry.motions.size() ? entry.motions[i] : AngleTriple{};
      std::string line;
      AppendFixed(line, a[0] / 1000.0);
      line += ',';
      AppendFixed(line, a[1] / 1000.0);
      line += ',';
      AppendFixed(line, a[2] / -1000.0);
      line += ", ";
      AppendFixed(line, motion[0]);
      line += ',';
      AppendFixed(line, motion[1]);
      line += ',';
      AppendFixed(line, motion[2]);
      line += '\n';
      // A line longer than 127 characters, newline included, ends the loop and fails the whole
      // file.
      written = line.size() <= 127;
      text += line;
    }
  } catch (...) {
    written = false;
  }
  // Replaced whole: a failed write keeps the earlier file.
  written = written && hlx::fs::ReplaceFileContents(path, text) == hlx::fs::ReplaceResult::Done;
  return written;
}

}  // namespace hlx::optra
