/*
 * Builds an MP4 file through a write callback, in three passes over copies of the finished track
 * writers. WriteHeader plans the chunks, computes the box sizes and writes ftyp, moov and an open
 * mdat header, with placeholder numbers in the tables that depend on the samples. InterleavePCM or
 * InterleaveAAC then appends the samples, noting sizes and file offsets, and PatchTables
 * overwrites the placeholders with them. The passes share the chunk lists, the remembered table
 * positions and filePosition_, so the order is Attach, BindSink, ResetCounters, WriteHeader, one
 * interleave, PatchTables. Results are 0 to go on, 2 for failure, or whatever non-zero value the
 * sink returned.
 */
#include "libs/mp4mux/mux/CMP4MuxCore.h"

#include <new>

#include "app/foundation/HLXSharedHelpers.h"
#include "libs/mp4mux/convert/HLXMP4Time.h"
#include "libs/mp4mux/mux/MP4BoxBytes.h"
#include "libs/mp4mux/mux/MP4SphericalMetadata.h"

namespace {

// Fixed box sizes of the layout.
constexpr uint32_t kFtypSize = 24;
constexpr uint32_t kMoovHeadSize = 8 + 108;  // moov header and mvhd
// These sizes count the box's own 8-byte header, the 4 bytes of version and flags where there are
// any, and the children. For example edts is 8 + 28 for its elst, and dinf is 8 + 28 for a dref
// that itself holds the 12-byte url box. A field added in a writer below needs its constant
// changed too.
constexpr uint32_t kMvhdSize = 108;
constexpr uint32_t kTkhdSize = 92;
constexpr uint32_t kEdtsSize = 36;
constexpr uint32_t kElstSize = 28;
constexpr uint32_t kMdhdSize = 32;
constexpr uint32_t kHdlrSize = 40;
constexpr uint32_t kVmhdSize = 20;
constexpr uint32_t kSmhdSize = 16;
constexpr uint32_t kNmhdSize = 12;
constexpr uint32_t kDinfSize = 36;
constexpr uint32_t kDrefSize = 28;
constexpr uint32_t kUrlSize = 12;
constexpr uint32_t kSttsSize = 24;
// The fixed part of a visual sample entry, from its box header to the last pre_defined field; the
// codec configuration, colr and stereoscopic boxes come on top.
constexpr uint32_t kVisualEntryHead = 86;
constexpr uint32_t kColrSize = 19;
constexpr uint32_t kPCMStsdSize = 52;
constexpr uint32_t kPCMEntrySize = 36;
constexpr uint32_t kTimecodeStsdSize = 50;
constexpr uint32_t kTimecodeEntrySize = 34;
// A 32-bit size field, the type and a 64-bit size: 4 + 4 + 8.
constexpr uint32_t kMdatHeaderSize = 16;
constexpr uint32_t kAACFrameSamples = 1024;
// 48000.0 as a 16.16 value.
constexpr uint32_t kPCMRate48k = 0xBB800000;

// The IDs are fixed per kind of track and do not close up: without audio the timecode track is
// still 3.
constexpr uint32_t kVideoTrackID = 1;
constexpr uint32_t kAudioTrackID = 2;
constexpr uint32_t kTimecodeTrackID = 3;

// A size in 64 bits that must fit a 32-bit box size field.
uint32_t Fit(uint64_t size, bool& fits) {
  // The flag is only ever cleared here, so one flag can run through a whole chain of sizes and be
  // tested once at the end. The 0 returned on overflow is no usable size.
  if (size > UINT32_MAX) {
    fits = false;
    return 0;
  }
  return static_cast<uint32_t>(size);
}

// 12 bytes of full box header, 4 of entry count and 12 per run: two runs give 40. The size passes
// use the same formula, and both must agree.
uint32_t StscSize(const MP4ChunkList& chunks) { return static_cast<uint32_t>(16 + 12 * chunks.Stsc().size()); }

// Width and height come in whole pixels and are shifted to 16.16, so 3840 is stored as 0x0F000000;
// a value above 65535 would lose its upper bits. Audio and timecode tracks pass 0 for both.
void WriteTkhd(MP4BoxBytes& out, uint32_t ct, uint32_t mt, uint32_t trackId, uint32_t duration, uint16_t volume,
               uint32_t width, uint32_t height) {
  out.FullBox(kTkhdSize, "tkhd", 0, 7);  // enabled, in movie, in preview
  out.U32(ct);
  out.U32(mt);
  out.U32(trackId);
  out.U32(0);         // reserved
  out.U32(duration);
  out.Zeros(8);       // reserved
  out.U16(0);         // layer
  out.U16(0);         // alternate_group
  out.U16(volume);    // 8.8
  out.U16(0);         // reserved
  out.UnityMatrix();
  out.U32(width << 16);   // 16.16
  out.U32(height << 16);
}

// Writes a single edit at normal speed. The two times use different clocks: segmentDuration counts
// in the movie timescale of mvhd, mediaTime in the timescale of the track's own mdhd.
void WriteEdts(MP4BoxBytes& out, uint32_t segmentDuration, uint32_t mediaTime) {
  out.Box(kEdtsSize, "edts");
  out.FullBox(kElstSize, "elst", 0, 0);
  out.U32(1);  // entry_count
  out.U32(segmentDuration);
  out.U32(mediaTime);
  out.U16(1);  // media_rate_integer
  out.U16(0);  // media_rate_fraction
}

void WriteMdhd(MP4BoxBytes& out, uint32_t ct, uint32_t mt, uint32_t timescale, uint32_t duration) {
  out.FullBox(kMdhdSize, "mdhd", 0, 0);
  out.U32(ct);
  out.U32(mt);
  out.U32(timescale);
  out.U32(duration);
  out.U16(0);  // language
  out.U16(0);  // pre_defined
}

// The name is 8 bytes with its zero padding.
void WriteHdlr(MP4BoxBytes& out, const char* handler, const char (&name)[9]) {
  out.FullBox(kHdlrSize, "hdlr", 0, 0);
  out.U32(0);  // pre_defined
  out.Type(handler);
  out.Zeros(12);  // reserved
  out.Bytes(name, 8);
}

void WriteDinf(MP4BoxBytes& out) {
  out.Box(kDinfSize, "dinf");
  out.FullBox(kDrefSize, "dref", 0, 0);
  out.U32(1);                            // entry_count
  out.FullBox(kUrlSize, "url ", 0, 1);  // the media is in this file
}

// One run covers the whole track, which holds only because every sample of a track has the same
// duration.
void WriteStts(MP4BoxBytes& out, uint32_t count, uint32_t delta) {
  out.FullBox(kSttsSize, "stts", 0, 0);
  out.U32(1);  // entry_count
  out.U32(count);
  out.U32(delta);
}

// Fetches the run list itself while StscSize fetches it again for the box size; the chunk list
// must not change between the size pass and this call.
void WriteStsc(MP4BoxBytes& out, const MP4ChunkList& chunks) {
  const std::vector<MP4StscEntry> entries = chunks.Stsc();
  out.FullBox(StscSize(chunks), "stsc", 0, 0);
  out.U32(static_cast<uint32_t>(entries.size()));
  for (const MP4StscEntry& e : entries) {
    out.U32(e.firstChunk);
    out.U32(e.samplesPerChunk);
    out.U32(e.descriptionIndex);
  }
}

// stsz with one entry per sample, placeholders 0, 1, 2, ...; returns the
// position of the first entry.
uint64_t WriteStszEntries(MP4BoxBytes& out, uint32_t size, uint32_t count) {
  out.FullBox(size, "stsz", 0, 0);
  out.U32(0);  // sample_size: one entry per sample
  out.U32(count);
  const uint64_t first = out.Position();
  // The values do not matter, only their width: each entry already takes its final 4 bytes, so
  // patching it later moves nothing.
  for (uint32_t i = 0; i < count; ++i) out.U32(i);
  return first;
}

// A common sample size replaces the per-sample table, so the box stays at 20 bytes and needs no
// patch.
void WriteStszFixed(MP4BoxBytes& out, uint32_t sampleSize, uint32_t count) {
  out.FullBox(20, "stsz", 0, 0);
  out.U32(sampleSize);
  out.U32(count);
}

// co64 with placeholders 0, 1, 2, ...; returns the position of the first entry.
uint64_t WriteCo64(MP4BoxBytes& out, uint32_t size, uint32_t chunks) {
  out.FullBox(size, "co64", 0, 0);
  out.U32(chunks);
  const uint64_t first = out.Position();
  // Offsets take 64 bits each, so chunks that start beyond 4 GiB can still be addressed.
  for (uint32_t i = 0; i < chunks; ++i) out.U64(i);
  return first;
}

}  // namespace

CMP4MuxCore::CMP4MuxCore() = default;
CMP4MuxCore::~CMP4MuxCore() = default;

// Copies the writers, so the caller's objects are not needed afterwards. PCM wins if both audio
// pointers are set, and with neither the kind is eAudioNone. Returns false when memory runs out
// during the copying.
bool CMP4MuxCore::Attach(const CMP4MuxSettings& settings, const HLXVideoTrackReaderWriter& video,
                         const HLXAudioTrackReaderWriter_PCM* pcm, const HLXAudioTrackReaderWriter_AAC* aac,
                         const HLXTimecodeTrackReaderWriter* timecode) {
  settings_ = settings;
  try {
    video_ = std::make_unique<HLXVideoTrackReaderWriter>(video);
    pcm_.reset();
    aac_.reset();
    if (pcm != nullptr) {
      pcm_ = std::make_unique<HLXAudioTrackReaderWriter_PCM>(*pcm);
      audioKind_ = eAudioPCM;
    } else if (aac != nullptr) {
      aac_ = std::make_unique<HLXAudioTrackReaderWriter_AAC>(*aac);
      audioKind_ = eAudioAAC;
      // The edit list skips the encoder's priming sample frames.
      aacEditMediaTime_ = uint64_t{aac->GetReservedValue()} + aac->GetEncoderDelay();
    } else {
      audioKind_ = eAudioNone;
    }
    // Held by value: with no timecode writer a default one takes its place, so planning and
    // progress can ask for its frame count without a null check.
    timecode_ = timecode != nullptr ? *timecode : HLXTimecodeTrackReaderWriter();
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Decides the brand, the sample entry type and the configuration box. Every codec value other
  // than 2 is written as AVC.
  hevc_ = video.GetParam().codec == 2;
  // The writes that carry no samples, counted for the progress: with PCM and timecode they are the
  // header, the video sizes, three offset tables and the mdat size. A file with video alone makes
  // only four of them.
  stepCount_ = 6;
  return true;
}

void CMP4MuxCore::BindSink(CMP4WriteSink sink, void* context) {
  sink_ = sink;
  sinkContext_ = context;
}

// Clears only the progress counts, not the file position or the collected tables. It belongs
// before WriteHeader, which counts the first step.
void CMP4MuxCore::ResetCounters() {
  stepsDone_ = 0;
  videoSamplesWritten_ = audioSamplesWritten_ = timecodeSamplesWritten_ = 0;
}

// A writer that is attached but stored nothing counts as no audio: it gets no trak box, and the
// sample pass does not open it.
bool CMP4MuxCore::HasAudioTrack() const { return AudioSampleCount() != 0; }

// The unit depends on the kind: single sample frames for PCM, whole coded frames of 1024 sample
// frames for AAC.
uint32_t CMP4MuxCore::AudioSampleCount() const {
  if (pcm_) return pcm_->GetStoredCount();
  if (aac_) return aac_->GetStoredCount();
  return 0;
}

// The unit is 1/rateNumerator second, the movie timescale, in which one frame lasts
// rateDenominator units. 300 frames at 30000/1001 give 300300, that is 10.01 seconds.
uint32_t CMP4MuxCore::VideoDuration() const {
  return static_cast<uint32_t>(uint64_t{VideoSampleCount()} * video_->GetParam().rateDenominator);
}

uint32_t CMP4MuxCore::AudioTrackDuration() const {
  const HLXAudioTrackReaderWriter_Base* audio = pcm_ ? static_cast<const HLXAudioTrackReaderWriter_Base*>(pcm_.get())
                                                     : aac_.get();
  const uint32_t video = VideoDuration();
  if (audio == nullptr || audio->GetSampleRate() == 0) return video;
  // Converts sample frames to the movie timescale, multiplying in 64 bits before the division. At
  // 30000/1001 and 48000 Hz, 481280 sample frames give 300800 units.
  const uint32_t sound = static_cast<uint32_t>(uint64_t{video_->GetParam().rateNumerator} *
                                               audio->GetSampleFrameCount() / audio->GetSampleRate());
  // Sound that runs on after the last picture is cut to the video's length: 300800 units of sound
  // beside 300300 of video are stored as 300300.
  return sound < video ? sound : video;
}

uint32_t CMP4MuxCore::CodedWidth() const { return video_->GetEncodedWidth(); }
uint32_t CMP4MuxCore::CodedHeight() const { return video_->GetEncodedHeight(); }

// ---------------------------------------------------------------------------
// Size pass

bool CMP4MuxCore::PlanTracks() {
  // Fills the chunk lists and the video tables on which the size and write passes rest, so it has
  // to run before both. Chunks are planned in groups of framesPerChunk video frames, the unit in
  // which the tracks are interleaved.
  const uint32_t n = VideoSampleCount();
  const uint32_t f = settings_.framesPerChunk;
  if (f == 0) return false;
  // Rounds up so that a last, shorter group gets its own chunk: 100 frames at 30 per chunk make
  // 129 / 30 = 4 groups, the last with 10 frames. The zero test above protects this division.
  const uint32_t groups = (n + f - 1) / f;
  if (!PlanFixedChunks(n, f, groups, videoChunks_)) return false;
  if (!PlanFixedChunks(timecode_.GetFrameCount(), f, groups, timecodeChunks_)) return false;
  if (!MakeVideoTables(video_->GetRecords(), video_->GetParam().gopMode, videoTables_)) return false;
  if (pcm_) return PlanFixedChunks(pcm_->GetStoredCount(), settings_.pcmSamplesPerChunk, groups, audioChunks_);
  if (aac_) {
    return PlanAACChunks(aac_->GetStoredCount(), aac_->GetSampleRate(), n, f, video_->GetParam().rateNumerator,
                         video_->GetParam().rateDenominator, audioChunks_);
  }
  // PatchTables compares the collected audio offsets with this list, so without audio it has to be
  // empty.
  audioChunks_ = MP4ChunkList{};
  return true;
}

// Works from the innermost box outwards, since every parent's size includes its children. It also
// fills parameterSets_ and uuidBox_, which the write pass uses as they are; PlanTracks must have
// run, because the table sizes follow from its lists.
bool CMP4MuxCore::ComputeVideoTrackSizes() {
  MP4VideoTrackSizes& s = videoSizes_;
  s = MP4VideoTrackSizes{};
  if (!parameterSets_.Fill(hevc_, video_->GetVPS(), video_->GetSPS(), video_->GetPPS(), 1)) return false;
  if (hevc_ && !CanWriteHVCC(parameterSets_)) return false;
  const uint32_t imageType = video_->GetParam().layout;
  s.configuration = hevc_ ? HVCCBoxSize(parameterSets_) : AVCCBoxSize(parameterSets_);
  // The spherical metadata sits in two places, stereoscopic boxes inside the sample entry and a
  // uuid box at the end of trak. One setting switches both, here and in WriteVideoSampleEntry.
  s.stereoscopic = settings_.writeSphericalMetadata != 0 ? StereoscopicBoxesSize(imageType) : 0;
  uuidBox_.clear();
  if (settings_.writeSphericalMetadata != 0) {
    uuidBox_ = MakeSphericalUuidBox(imageType, video_->GetParam().width, video_->GetParam().height);
  }
  const uint64_t n = VideoSampleCount();
  const MP4VideoTables& t = videoTables_;
  bool fits = true;
  s.sampleEntry = Fit(uint64_t{kVisualEntryHead} + s.configuration + kColrSize + s.stereoscopic, fits);
  s.stsd = Fit(16 + uint64_t{s.sampleEntry}, fits);
  s.stts = kSttsSize;
  // A size of 0 tells WriteVideoTrack to leave the box out. Without ctts, decoding and display
  // times are equal; without stss, every sample counts as a sync sample.
  s.ctts = t.ctts.empty() ? 0 : Fit(16 + 8 * uint64_t{t.ctts.size()}, fits);
  s.stss = t.hasStss ? Fit(16 + 4 * uint64_t{t.syncSamples.size()}, fits) : 0;
  s.stsc = Fit(16 + 12 * uint64_t{videoChunks_.Stsc().size()}, fits);
  // 300 samples take 20 + 1200 = 1220 bytes; the 20 are the full box header, the common size field
  // and the count.
  s.stsz = Fit(20 + 4 * n, fits);
  s.co64 = Fit(16 + 8 * uint64_t{videoChunks_.ChunkCount()}, fits);
  s.stbl = Fit(8 + uint64_t{s.stsd} + s.stts + s.ctts + s.stss + s.stsc + s.stsz + s.co64, fits);
  s.minf = Fit(uint64_t{s.stbl} + 8 + kVmhdSize + kDinfSize, fits);
  s.mdia = Fit(uint64_t{s.minf} + 8 + kMdhdSize + kHdlrSize, fits);
  // An edit is needed only when the first picture is not shown at media time 0; otherwise the box
  // is left out.
  s.edts = t.editMediaTime != 0 ? kEdtsSize : 0;
  s.uuid = static_cast<uint32_t>(uuidBox_.size());
  s.trak = Fit(8 + uint64_t{kTkhdSize} + s.edts + s.mdia + s.uuid, fits);
  return fits;
}

bool CMP4MuxCore::ComputePCMTrackSizes() {
  MP4OtherTrackSizes& s = audioSizes_;
  s = MP4OtherTrackSizes{};
  bool fits = true;
  s.stsd = kPCMStsdSize;
  s.stts = kSttsSize;
  s.stsc = Fit(16 + 12 * uint64_t{audioChunks_.Stsc().size()}, fits);
  s.stsz = 20;
  s.co64 = Fit(16 + 8 * uint64_t{audioChunks_.ChunkCount()}, fits);
  s.stbl = Fit(8 + uint64_t{s.stsd} + s.stts + s.stsc + s.stsz + s.co64, fits);
  // The fixed sums stand for the boxes around stbl. 60 is the minf header 8, smhd 16 and dinf 36;
  // 140 adds the mdia header 8, mdhd 32 and hdlr 40; 240 adds the trak header 8 and tkhd 92.
  s.minf = Fit(uint64_t{s.stbl} + 60, fits);
  s.mdia = Fit(uint64_t{s.stbl} + 140, fits);
  s.trak = Fit(uint64_t{s.stbl} + 240, fits);
  return fits;
}

bool CMP4MuxCore::ComputeAACTrackSizes() {
  MP4OtherTrackSizes& s = audioSizes_;
  s = MP4OtherTrackSizes{};
  bool fits = true;
  // The AAC sample entry comes from the writer as finished bytes, so only its length counts here;
  // 16 is the stsd header with its entry count.
  s.stsd = Fit(16 + uint64_t{aac_->GetSampleEntry().size()}, fits);
  s.stts = kSttsSize;
  s.stsc = Fit(16 + 12 * uint64_t{audioChunks_.Stsc().size()}, fits);
  // Coded frames differ in length, so unlike PCM this track needs one size entry per frame.
  s.stsz = Fit(20 + 4 * uint64_t{aac_->GetStoredCount()}, fits);
  s.co64 = Fit(16 + 8 * uint64_t{audioChunks_.ChunkCount()}, fits);
  s.stbl = Fit(8 + uint64_t{s.stsd} + s.stts + s.stsc + s.stsz + s.co64, fits);
  s.minf = Fit(uint64_t{s.stbl} + 60, fits);
  s.mdia = Fit(uint64_t{s.stbl} + 140, fits);
  s.edts = kEdtsSize;
  // The 240 bytes around a PCM stbl plus the 36-byte edts that skips the priming.
  s.trak = Fit(uint64_t{s.stbl} + 276, fits);
  return fits;
}

// Runs even when there is no timecode track; WriteHeader adds the result to moov only if there is
// one.
bool CMP4MuxCore::ComputeTimecodeTrackSizes() {
  MP4OtherTrackSizes& s = timecodeSizes_;
  s = MP4OtherTrackSizes{};
  bool fits = true;
  s.stsd = kTimecodeStsdSize;
  s.stts = kSttsSize;
  s.stsc = Fit(16 + 12 * uint64_t{timecodeChunks_.Stsc().size()}, fits);
  s.stsz = 20;
  s.co64 = Fit(16 + 8 * uint64_t{timecodeChunks_.ChunkCount()}, fits);
  s.stbl = Fit(8 + uint64_t{s.stsd} + s.stts + s.stsc + s.stsz + s.co64, fits);
  // As in the audio tracks, but with the 12-byte nmhd in place of the 16-byte smhd, which makes
  // each of the three sums 4 smaller.
  s.minf = Fit(uint64_t{s.stbl} + 56, fits);
  s.mdia = Fit(uint64_t{s.stbl} + 136, fits);
  s.trak = Fit(uint64_t{s.stbl} + 236, fits);
  return fits;
}

// ---------------------------------------------------------------------------
// Write pass

void CMP4MuxCore::CheckBox(MP4BoxBytes& out, uint64_t start, uint32_t planned) {
  // Sizes are written before their contents, so a difference between plan and content would make a
  // reader lose its place in the file. A mismatch clears sizesFit_, and WriteHeader then stops
  // before anything reaches the sink.
  if (out.Position() - start != planned) sizesFit_ = false;
}

void CMP4MuxCore::WriteFileType(MP4BoxBytes& out) {
  out.Box(kFtypSize, "ftyp");
  out.Type("mp42");  // major_brand
  out.U32(1);        // minor_version
  out.Type("mp42");
  out.Type(hevc_ ? "hvc1" : "avc1");
}

void CMP4MuxCore::WriteMovieHeader(MP4BoxBytes& out) {
  out.Box(moovSize_, "moov");
  out.FullBox(kMvhdSize, "mvhd", 0, 0);
  out.U32(creationTime_);
  out.U32(modificationTime_);
  // With the rate numerator as timescale, a frame lasts a whole number of units even at fractional
  // rates such as 30000/1001.
  out.U32(video_->GetParam().rateNumerator);  // timescale
  out.U32(VideoDuration());
  out.U32(0x00010000);  // rate 1.0
  out.U16(0x0100);      // volume 1.0
  out.Zeros(10);        // reserved
  out.UnityMatrix();
  out.Zeros(24);        // pre_defined
  // Must lie above every ID in use. Since the IDs are fixed, video with timecode but no audio
  // gives 4, not 3.
  const uint32_t nextTrackId = HasTimecodeTrack() ? 4 : HasAudioTrack() ? 3 : 2;
  out.U32(nextTrackId);
}

// The order of the child boxes is configuration, colr, stereoscopic; each must also be counted in
// the sampleEntry sum of ComputeVideoTrackSizes.
void CMP4MuxCore::WriteVideoSampleEntry(MP4BoxBytes& out) {
  const MP4VideoTrackSizes& s = videoSizes_;
  const HLXVideoTrackWriterParam& p = video_->GetParam();
  const uint64_t start = out.Position();
  out.Box(s.sampleEntry, hevc_ ? "hvc1" : "avc1");
  out.Zeros(6);   // reserved
  out.U16(1);     // data_reference_index
  out.Zeros(16);  // pre_defined, reserved
  out.U16(static_cast<uint16_t>(CodedWidth()));
  out.U16(static_cast<uint16_t>(CodedHeight()));
  out.U32(0x00480000);  // horizresolution 72 dpi
  out.U32(0x00480000);  // vertresolution 72 dpi
  out.U32(0);           // reserved
  out.U16(1);           // frame_count
  out.Zeros(32);        // compressorname
  out.U16(0x0018);      // depth
  out.U16(0xFFFF);      // pre_defined
  const uint32_t configuration =
      hevc_ ? WriteHVCC(out, parameterSets_, p.bitDepth) : WriteAVCC(out, parameterSets_);
  if (configuration != s.configuration) sizesFit_ = false;
  out.Box(kColrSize, "colr");
  out.Type("nclx");
  out.U16(p.colourPrimaries);
  out.U16(p.transferCharacteristics);
  out.U16(p.matrixCoefficients);
  // The flag is the top bit of the byte and the other seven are reserved, hence 0x80 rather than
  // 1.
  out.U8(p.ycbcrFullRange != 0 ? 0x80 : 0);  // full_range_flag, reserved
  if (settings_.writeSphericalMetadata != 0) {
    WriteStereoscopicBoxes(out, p.layout, settings_.pixelAspectH, settings_.pixelAspectV);
  }
  CheckBox(out, start, s.sampleEntry);
}

// Writes the boxes in the nesting planned by ComputeVideoTrackSizes and keeps the positions of the
// stsz and co64 entries for PatchTables.
void CMP4MuxCore::WriteVideoTrack(MP4BoxBytes& out) {
  const MP4VideoTrackSizes& s = videoSizes_;
  const MP4VideoTables& t = videoTables_;
  const uint32_t n = VideoSampleCount();
  const uint64_t start = out.Position();
  out.Box(s.trak, "trak");
  WriteTkhd(out, creationTime_, modificationTime_, kVideoTrackID, VideoDuration(), 0, CodedWidth(), CodedHeight());
  if (s.edts != 0) WriteEdts(out, VideoDuration(), static_cast<uint32_t>(t.editMediaTime));
  out.Box(s.mdia, "mdia");
  WriteMdhd(out, creationTime_, modificationTime_, video_->GetParam().rateNumerator, VideoDuration());
  WriteHdlr(out, "vide", "RUDA4V\0\0");
  out.Box(s.minf, "minf");
  out.FullBox(kVmhdSize, "vmhd", 0, 1);
  out.U16(0);    // graphicsmode
  out.Zeros(6);  // opcolor
  WriteDinf(out);
  const uint64_t stblStart = out.Position();
  out.Box(s.stbl, "stbl");
  out.FullBox(s.stsd, "stsd", 0, 0);
  out.U32(1);  // entry_count
  WriteVideoSampleEntry(out);
  WriteStts(out, n, video_->GetParam().rateDenominator);
  if (s.ctts != 0) {
    // Version 1 stores signed offsets and is chosen as soon as one of them is negative; version 0
    // readers would take -1001 for a huge positive offset.
    out.FullBox(s.ctts, "ctts", t.minimumOffset < 0 ? 1 : 0, 0);
    out.U32(static_cast<uint32_t>(t.ctts.size()));
    for (const MP4CttsRun& run : t.ctts) {
      out.U32(run.count);
      out.U32(static_cast<uint32_t>(run.offset));
    }
  }
  if (s.stss != 0) {
    out.FullBox(s.stss, "stss", 0, 0);
    out.U32(static_cast<uint32_t>(t.syncSamples.size()));
    for (uint32_t sample : t.syncSamples) out.U32(sample);
  }
  WriteStsc(out, videoChunks_);
  videoStszPosition_ = WriteStszEntries(out, s.stsz, n);
  videoCo64Position_ = WriteCo64(out, s.co64, videoChunks_.ChunkCount());
  CheckBox(out, stblStart, s.stbl);
  // Placed after mdia, directly inside trak; with spherical metadata switched off the vector is
  // empty and adds nothing.
  out.Bytes(uuidBox_.data(), uuidBox_.size());
  CheckBox(out, start, s.trak);
}

// Describes each sample frame as one MP4 sample with a duration of 1 in a timescale equal to the
// sample rate, so durations are plain sample frame counts.
void CMP4MuxCore::WritePCMTrack(MP4BoxBytes& out) {
  const MP4OtherTrackSizes& s = audioSizes_;
  const uint32_t frames = pcm_->GetStoredCount();
  const bool pcm24 = pcm_->GetFormat().bitsPerSample == 24;
  const uint64_t start = out.Position();
  out.Box(s.trak, "trak");
  WriteTkhd(out, creationTime_, modificationTime_, kAudioTrackID, AudioTrackDuration(), 0x0100, 0, 0);
  out.Box(s.mdia, "mdia");
  WriteMdhd(out, creationTime_, modificationTime_, pcm_->GetSampleRate(), pcm_->GetSampleFrameCount());
  WriteHdlr(out, "soun", "RUDA4A\0\0");
  out.Box(s.minf, "minf");
  out.FullBox(kSmhdSize, "smhd", 0, 0);
  out.U16(0);  // balance
  out.U16(0);  // reserved
  WriteDinf(out);
  out.Box(s.stbl, "stbl");
  out.FullBox(s.stsd, "stsd", 0, 0);
  out.U32(1);  // entry_count
  // 24-bit samples are described as 24-bit big-endian, not as 16-bit "twos".
  out.Box(kPCMEntrySize, pcm24 ? "in24" : "twos");
  out.Zeros(6);  // reserved
  out.U16(1);    // data_reference_index
  out.U16(0);    // version
  out.U16(0);    // revision level
  out.U32(0);    // vendor
  out.U16(pcm_->GetFormat().channels);
  out.U16(pcm24 ? 24 : 16);  // sample size
  out.U16(0);    // compression ID
  out.U16(0);    // packet size
  // Can be a constant because CMP4MultiplexerImpl::AttachTracks refuses stored PCM at any rate
  // other than 48000.
  out.U32(kPCMRate48k);
  WriteStts(out, frames, 1);
  WriteStsc(out, audioChunks_);
  // The size covers all channels of one sample frame: 2 x 3 = 6 bytes for 24-bit stereo, 2 x 2 = 4
  // for 16-bit.
  WriteStszFixed(out, uint32_t{pcm_->GetFormat().channels} * (pcm24 ? 3 : 2), frames);
  audioCo64Position_ = WriteCo64(out, s.co64, audioChunks_.ChunkCount());
  CheckBox(out, start, s.trak);
}

void CMP4MuxCore::WriteAACTrack(MP4BoxBytes& out) {
  const MP4OtherTrackSizes& s = audioSizes_;
  const uint32_t frames = aac_->GetStoredCount();
  const uint64_t start = out.Position();
  out.Box(s.trak, "trak");
  const uint32_t duration = AudioTrackDuration();
  WriteTkhd(out, creationTime_, modificationTime_, kAudioTrackID, duration, 0x0100, 0, 0);
  // The segment length is in movie units, while the start is in sample frames, the unit of this
  // track's mdhd. Playback thus begins after the priming.
  WriteEdts(out, duration, static_cast<uint32_t>(aacEditMediaTime_));
  out.Box(s.mdia, "mdia");
  WriteMdhd(out, creationTime_, modificationTime_, aac_->GetSampleRate(), aac_->GetSampleFrameCount());
  WriteHdlr(out, "soun", "RUDA4A\0\0");
  out.Box(s.minf, "minf");
  out.FullBox(kSmhdSize, "smhd", 0, 0);
  out.U16(0);  // balance
  out.U16(0);  // reserved
  WriteDinf(out);
  out.Box(s.stbl, "stbl");
  out.FullBox(s.stsd, "stsd", 0, 0);
  out.U32(1);  // entry_count
  out.Bytes(aac_->GetSampleEntry().data(), aac_->GetSampleEntry().size());
  // Each coded frame stands for 1024 sample frames, whatever its size in bytes.
  WriteStts(out, frames, kAACFrameSamples);
  WriteStsc(out, audioChunks_);
  audioStszPosition_ = WriteStszEntries(out, s.stsz, frames);
  audioCo64Position_ = WriteCo64(out, s.co64, audioChunks_.ChunkCount());
  CheckBox(out, start, s.trak);
}

// Stores one 4-byte sample per video frame; AttachTracks has already refused a timecode writer
// whose frame count differs from the video's. The times use the timecode's own timescale and frame
// duration.
void CMP4MuxCore::WriteTimecodeTrack(MP4BoxBytes& out) {
  const MP4OtherTrackSizes& s = timecodeSizes_;
  const HLXTimecodeDescription& d = timecode_.GetDescription();
  const uint32_t m = timecode_.GetFrameCount();
  const uint32_t duration = static_cast<uint32_t>(uint64_t{m} * d.frameDuration);
  const uint64_t start = out.Position();
  out.Box(s.trak, "trak");
  WriteTkhd(out, creationTime_, modificationTime_, kTimecodeTrackID, duration, 0x0100, 0, 0);
  out.Box(s.mdia, "mdia");
  WriteMdhd(out, creationTime_, modificationTime_, d.timeScale, duration);
  WriteHdlr(out, "tmcd", "RUDA4TC\0");
  out.Box(s.minf, "minf");
  out.FullBox(kNmhdSize, "nmhd", 0, 0);
  WriteDinf(out);
  out.Box(s.stbl, "stbl");
  out.FullBox(s.stsd, "stsd", 0, 0);
  out.U32(1);  // entry_count
  out.Box(kTimecodeEntrySize, "tmcd");
  out.Zeros(6);  // reserved
  out.U16(1);    // data_reference_index
  out.U32(0);    // reserved
  out.U32(d.flags);
  out.U32(d.timeScale);
  out.U32(d.frameDuration);
  out.U8(d.framesPerSecond);
  out.U8(0);     // reserved
  WriteStts(out, m, d.frameDuration);
  WriteStsc(out, timecodeChunks_);
  WriteStszFixed(out, 4, m);
  timecodeCo64Position_ = WriteCo64(out, s.co64, timecodeChunks_.ChunkCount());
  CheckBox(out, start, s.trak);
}

// Builds the complete header in memory and hands it to the sink in one write, so a planning or
// size error is found while the file is still untouched. Sizes have to be known first because moov
// stands before the samples and cannot grow later.
uint32_t CMP4MuxCore::WriteHeader() {
  if (!video_) return 2;
  sizesFit_ = true;
  if (!PlanTracks() || !ComputeVideoTrackSizes()) return 2;
  const bool audio = HasAudioTrack();
  if (audio && !(pcm_ ? ComputePCMTrackSizes() : ComputeAACTrackSizes())) return 2;
  if (!ComputeTimecodeTrackSizes()) return 2;
  uint64_t moov = uint64_t{kMoovHeadSize} + videoSizes_.trak;
  if (audio) moov += audioSizes_.trak;
  if (HasTimecodeTrack()) moov += timecodeSizes_.trak;
  // The moov box is written with a 32-bit size, and each trak passing its own check does not prove
  // that their sum fits.
  if (moov > UINT32_MAX) return 2;
  moovSize_ = static_cast<uint32_t>(moov);

  CDataBlock block(kFtypSize + moov + kMdatHeaderSize);
  // Checked before any box is written, since a block shorter than the plan could not hold the
  // header.
  if (block.Capacity() < kFtypSize + moov + kMdatHeaderSize) return 2;
  MP4BoxBytes out(block);
  WriteFileType(out);
  if (settings_.useGivenTimes != 0) {
    creationTime_ = settings_.creationTime;
    modificationTime_ = settings_.modificationTime;
  } else {
    creationTime_ = modificationTime_ = GetMP4CurrentTime();
  }
  const uint64_t moovStart = out.Position();
  WriteMovieHeader(out);
  WriteVideoTrack(out);
  if (audio) {
    if (pcm_) {
      WritePCMTrack(out);
    } else {
      WriteAACTrack(out);
    }
  }
  if (HasTimecodeTrack()) WriteTimecodeTrack(out);
  CheckBox(out, moovStart, moovSize_);
  // A 32-bit size of 1 announces a 64-bit size after the type, which lets the sample data exceed 4
  // GiB.
  out.U32(1);  // the 64-bit size follows
  out.Type("mdat");
  mdatSizePosition_ = out.Position();
  out.U64(UINT64_MAX);  // all one-bits until the patch pass
  if (!out.Ok() || !sizesFit_) return 2;

  // Counted before the write because the percentage passed along is meant to include it; the later
  // writes do the same.
  ++stepsDone_;
  const uint32_t result = WriteAt(block.Data(), block.Size(), 0, Percent());
  if (result != 0) return result;
  // The first sample follows directly after the mdat header. From here on filePosition_ is the end
  // of the file, and Append moves it.
  filePosition_ = block.Size();
  return 0;
}

// ---------------------------------------------------------------------------
// Sample pass

uint32_t CMP4MuxCore::Percent() const {
  // Fixed steps and samples weigh the same, whatever their size in bytes. With 300 video samples
  // alone, the header and 150 samples give 151 * 100 / 306 = 49.
  const uint64_t done = uint64_t{stepsDone_} + videoSamplesWritten_ + audioSamplesWritten_ + timecodeSamplesWritten_;
  const uint64_t total = uint64_t{stepCount_} + timecode_.GetFrameCount() + AudioSampleCount() + VideoSampleCount();
  const uint64_t percent = done * 100 / total;
  return percent > 100 ? 100 : static_cast<uint32_t>(percent);
}

uint32_t CMP4MuxCore::WriteAt(const void* data, uint64_t size, uint64_t offset, uint32_t percent) {
  if (sink_ == nullptr) return 2;
  return sink_(data, size, offset, percent, sinkContext_);
}

// The position advances only after a write that returned 0, so it can serve as the offset of the
// next chunk.
uint32_t CMP4MuxCore::Append(const void* data, uint64_t size) {
  const uint32_t result = WriteAt(data, size, filePosition_, Percent());
  if (result == 0) filePosition_ += size;
  return result;
}

uint32_t CMP4MuxCore::WriteVideoChunk(uint32_t chunk) {
  try {
    // Has to happen before the first sample is appended, since Append moves filePosition_ and co64
    // wants the start of the chunk.
    videoChunkOffsets_.push_back(filePosition_);
  } catch (const std::bad_alloc&) {
    return 2;
  }
  std::vector<uint8_t> sample;
  const uint64_t first = videoChunks_.first[chunk];
  for (uint32_t i = 0; i < videoChunks_.count[chunk]; ++i) {
    const uint32_t index = static_cast<uint32_t>(first + i);
    // The stsz entry has 32 bits, so a larger sample is refused rather than stored with a cut
    // size.
    if (!video_->ReadSample(index, sample) || sample.size() > UINT32_MAX) return 2;
    try {
      // Sizes are collected in the order of writing, which is the sample order of the table, as
      // the chunks are written in ascending order.
      videoSampleSizes_.push_back(static_cast<uint32_t>(sample.size()));
    } catch (const std::bad_alloc&) {
      return 2;
    }
    ++videoSamplesWritten_;
    const uint32_t result = Append(sample.data(), sample.size());
    if (result != 0) return result;
    videoBytes_ += sample.size();
  }
  return 0;
}

// Reads and writes the whole chunk at once, unlike video and AAC, which go sample by sample; the
// fixed sample size leaves only the chunk's offset to record.
uint32_t CMP4MuxCore::WritePCMChunk(uint32_t chunk) {
  std::vector<uint8_t> samples;
  const uint32_t count = audioChunks_.count[chunk];
  if (!pcm_->ReadSamples(audioChunks_.first[chunk], count, samples)) return 2;
  try {
    audioChunkOffsets_.push_back(filePosition_);
  } catch (const std::bad_alloc&) {
    return 2;
  }
  audioSamplesWritten_ += count;
  const uint32_t result = Append(samples.data(), samples.size());
  if (result != 0) return result;
  audioBytes_ += samples.size();
  return 0;
}

// Follows WriteVideoChunk: the offset first, then each frame with its size. The sizes go to
// aacFrameSizes_, which PatchTables later writes over the audio stsz entries.
uint32_t CMP4MuxCore::WriteAACChunk(uint32_t chunk) {
  try {
    audioChunkOffsets_.push_back(filePosition_);
  } catch (const std::bad_alloc&) {
    return 2;
  }
  std::vector<uint8_t> frame;
  const uint64_t first = audioChunks_.first[chunk];
  for (uint32_t i = 0; i < audioChunks_.count[chunk]; ++i) {
    if (!aac_->ReadFrame(static_cast<uint32_t>(first + i), frame) || frame.size() > UINT32_MAX) return 2;
    try {
      aacFrameSizes_.push_back(static_cast<uint32_t>(frame.size()));
    } catch (const std::bad_alloc&) {
      return 2;
    }
    ++audioSamplesWritten_;
    const uint32_t result = Append(frame.data(), frame.size());
    if (result != 0) return result;
    audioBytes_ += frame.size();
  }
  return 0;
}

uint32_t CMP4MuxCore::WriteTimecodeChunk(uint32_t chunk) {
  const uint32_t count = timecodeChunks_.count[chunk];
  const uint64_t first = timecodeChunks_.first[chunk];
  std::vector<uint8_t> bytes;
  try {
    // Four bytes per frame number, so a chunk of 30 frames takes 120 bytes and goes out in one
    // write.
    bytes.resize(uint64_t{count} * 4);
    timecodeChunkOffsets_.push_back(filePosition_);
  } catch (const std::bad_alloc&) {
    return 2;
  }
  // Frame numbers go into the file big-endian, as the tmcd sample format wants.
  for (uint32_t i = 0; i < count; ++i) {
    if (!timecode_.GetSampleBytes(static_cast<uint32_t>(first + i), &bytes[uint64_t{i} * 4])) return 2;
  }
  timecodeSamplesWritten_ += count;
  const uint32_t result = Append(bytes.data(), bytes.size());
  if (result != 0) return result;
  timecodeBytes_ += bytes.size();
  return 0;
}

// Also serves a file without audio: eAudioNone passes this test, and the empty audio chunk list
// means no PCM is read.
uint32_t CMP4MuxCore::InterleavePCM() {
  if (!video_ || audioKind_ == eAudioAAC || audioKind_ == eAudioUnknown) return 2;
  return Interleave(false);
}

uint32_t CMP4MuxCore::InterleaveAAC() {
  if (!video_ || audioKind_ != eAudioAAC) return 2;
  return Interleave(true);
}

// For runs that end before the sample pass, such as a failed header; Interleave closes and deletes
// the tracks it uses itself.
void CMP4MuxCore::DeleteTemporaryTracks() {
  if (video_) video_->CloseAndDelete();
  if (pcm_) pcm_->CloseAndDelete();
  if (aac_) aac_->CloseAndDelete();
}

uint32_t CMP4MuxCore::Interleave(bool aac) {
  // An audio writer without samples has no track and no file to read.
  HLXAudioTrackReaderWriter_Base* audio =
      !HasAudioTrack() ? nullptr : aac ? static_cast<HLXAudioTrackReaderWriter_Base*>(aac_.get()) : pcm_.get();
  auto closeAll = [&] {
    video_->CloseAndDelete();
    if (audio != nullptr) audio->CloseAndDelete();
  };
  // The temporary tracks go whichever way the pass ends.
  if (!video_->OpenForReading()) {
    closeAll();
    return 2;
  }
  if (audio != nullptr && !audio->OpenForReading()) {
    closeAll();
    return 2;
  }
  uint32_t result = 0;
  uint32_t audioChunk = 0;
  // Each group is laid down as timecode, then audio, then video, so that data played together lies
  // close together in the file.
  for (uint32_t group = 0; group < videoChunks_.ChunkCount() && result == 0; ++group) {
    if (group < timecodeChunks_.ChunkCount()) result = WriteTimecodeChunk(group);
    // A group may hold no audio chunk or several. The index only moves forward, so the planned
    // group numbers must ascend; a chunk passed over would be missing from the offsets, and
    // PatchTables would return 2.
    while (result == 0 && audioChunk < audioChunks_.ChunkCount() && audioChunks_.group[audioChunk] == group) {
      result = aac ? WriteAACChunk(audioChunk) : WritePCMChunk(audioChunk);
      ++audioChunk;
    }
    if (result == 0) result = WriteVideoChunk(group);
  }
  // The temporary tracks can go before the patch pass, which works only from the lists gathered in
  // memory.
  closeAll();
  return result;
}

// ---------------------------------------------------------------------------
// Patch pass

uint32_t CMP4MuxCore::PatchU32List(const std::vector<uint32_t>& values, uint64_t position) {
  // An empty list writes nothing and counts no step, so the callback is not called for it.
  if (values.empty()) return 0;
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(values.size() * 4);
  } catch (const std::bad_alloc&) {
    return 2;
  }
  for (size_t i = 0; i < values.size(); ++i) MP4BoxBytes::StoreU32(&bytes[i * 4], values[i]);
  ++stepsDone_;
  // The position was taken inside the header block; it is also the place in the file because that
  // block was written at offset 0.
  return WriteAt(bytes.data(), bytes.size(), position, Percent());
}

uint32_t CMP4MuxCore::PatchU64List(const std::vector<uint64_t>& values, uint64_t position) {
  if (values.empty()) return 0;
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(values.size() * 8);
  } catch (const std::bad_alloc&) {
    return 2;
  }
  for (size_t i = 0; i < values.size(); ++i) MP4BoxBytes::StoreU64(&bytes[i * 8], values[i]);
  ++stepsDone_;
  return WriteAt(bytes.data(), bytes.size(), position, Percent());
}

uint32_t CMP4MuxCore::PatchTables() {
  if (sink_ == nullptr) return 0;
  if (!video_) return 2;
  // Every planned placeholder must have its value: a short sample pass is
  // never patched into a file that looks complete.
  if (videoSampleSizes_.size() != VideoSampleCount() || videoChunkOffsets_.size() != videoChunks_.ChunkCount() ||
      audioChunkOffsets_.size() != audioChunks_.ChunkCount() ||
      timecodeChunkOffsets_.size() != timecodeChunks_.ChunkCount() ||
      (aac_ && aacFrameSizes_.size() != aac_->GetStoredCount())) {
    return 2;
  }
  uint32_t result = PatchU32List(videoSampleSizes_, videoStszPosition_);
  if (result == 0) result = PatchU64List(videoChunkOffsets_, videoCo64Position_);
  if (result == 0 && HasAudioTrack()) {
    // PCM skips this because its stsz holds one common size and no entries.
    if (aac_) result = PatchU32List(aacFrameSizes_, audioStszPosition_);
    if (result == 0) result = PatchU64List(audioChunkOffsets_, audioCo64Position_);
  }
  if (result == 0 && HasTimecodeTrack()) result = PatchU64List(timecodeChunkOffsets_, timecodeCo64Position_);
  if (result != 0) return result;
  uint8_t size[8];
  // The size of a box includes its header, here 16 bytes: 1000000 bytes of samples give 1000016.
  // The sum is right because the chunks follow one another without gaps.
  MP4BoxBytes::StoreU64(size, kMdatHeaderSize + videoBytes_ + audioBytes_ + timecodeBytes_);
  ++stepsDone_;
  // Comes last, so a failure in an earlier patch leaves the size at all one-bits. The percentage
  // is given as 100 outright because files with fewer tracks never reach the full count of steps.
  result = WriteAt(size, sizeof size, mdatSizePosition_, 100);
  if (result != 0) return result;
  complete_ = true;
  return 0;
}
