/*
 * Exports a cut as a folder of numbered DPX frames with its sound in WAV files beside them.
 * InitializeDPX makes a hidden working folder inside the output folder, then opens the sound and
 * frame writers and starts the task thread, in that order because the file paths are built from
 * the folder. Frames and sound arrive through the write methods, and Finish closes the sound and
 * renames the folder to a free final name. m_written lists the files to delete should the export
 * fail or be aborted, and m_folderPlaced turns that deletion off once the rename has succeeded.
 * VRDPXExportMultiplexer2 keeps this path but replaces the single WAV with up to four, one for
 * each audio stream.
 */
#include "app/export/VRDPXExportMultiplexer.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "app/foundation/CUAutoLock.h"
#include "app/foundation/CUStringWin.h"
#include "app/foundation/HLXPathChecks.h"
#include "app/moviekit/VRMovieSourceReader.h"
#include "platform/fs/AtomicReplace.h"
#include "platform/fs/RenameNoReplace.h"
#include "platform/fs/WorkFolder.h"
#include "platform/text/Text.h"

namespace {

// Goes into m_startStatus when no working folder could be made. InitializeDPX reports success in
// that case, so the creator has to look at this value before it counts on a running export.
constexpr std::int32_t kStartStatusNoFolder = 5;
// Numbers the working folders this process makes.
std::atomic<std::uint32_t> g_workingFolders{0};

// Pads with zeros to at least `digits` places and never cuts: Number(7, 8) gives "00000007" and
// Number(12, 1) gives "12".
std::u16string Number(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*u", digits, static_cast<unsigned>(value));
  return hlx::text::Utf8ToUtf16(text);
}

// Takes dots and spaces off both ends and leaves inner ones, so ". my.clip ." becomes "my.clip". A
// name made of nothing else comes back empty, which callers must check before they build a path
// from it.
std::u16string Trim(std::u16string_view name) {
  auto trimmed = [](char16_t c) { return c == u'.' || c == u' '; };
  while (!name.empty() && trimmed(name.front())) name.remove_prefix(1);
  while (!name.empty() && trimmed(name.back())) name.remove_suffix(1);
  return std::u16string(name);
}

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// Where `needle` (upper case) starts in `text`, ignoring ASCII case; npos when absent.
std::size_t FindIgnoringCase(std::u16string_view text, std::u16string_view needle) {
  // The bound is a sum because text.size() - needle.size() would wrap to a huge unsigned value
  // when the text is the shorter one.
  for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
    bool same = true;
    for (std::size_t k = 0; k < needle.size() && same; ++k) same = Upper(text[i + k]) == needle[k];
    if (same) return i;
  }
  return std::u16string_view::npos;
}

// The source file's name without ".MP4" or ".KRX": the first part of the
// path after the first that holds either; empty when none does.
std::u16string SourceStem(const std::u16string& path) {
  // The search starts at the first slash, so a path without one gives an empty stem. For
  // "/media/Clip.mp4" the part "media" holds no extension and "Clip.mp4" gives "Clip". Folders
  // count as parts too: "/a.krx/b.mp4" gives "a".
  std::size_t start = path.find(u'/');
  while (start != std::u16string::npos) {
    const std::size_t end = path.find(u'/', start + 1);
    std::u16string part = path.substr(start + 1, end == std::u16string::npos ? std::u16string::npos : end - start - 1);
    for (std::u16string_view extension : {std::u16string_view(u".MP4"), std::u16string_view(u".KRX")}) {
      const std::size_t at = FindIgnoringCase(part, extension);
      // Only the extension's own characters go, wherever they stand in the part: "Clip.MP4.bak"
      // becomes "Clip.bak".
      if (at != std::u16string_view::npos) return part.erase(at, extension.size());
    }
    start = end;
  }
  return {};
}

// Decides the byte order given to the WAV writer. A PCM configuration, when present, decides
// alone, and any flags value but 1 counts as big-endian; otherwise the sample entry's
// four-character code decides.
bool BigEndianRecord(const BasicAudioInfo& audio) {
  if (audio.hasPcmConfig) return audio.pcmFormatFlags != 1;
  const std::uint32_t type = audio.sampleEntryType;
  return type == 0x696E3234u /* in24 */ || type == 0x6970636Du /* ipcm */ || type == 0x74776F73u /* twos */;
}

std::string Narrow(const std::u16string& path) { return hlx::text::Utf16ToUtf8(path); }

}  // namespace

// Reads a sign, two hour digits, a separator that is not checked, and two minute digits: "+05:30"
// gives 5 * 60 + 30 = 330 and "-03:30" gives -210. Null, short or malformed text gives 0, which a
// caller cannot tell from a zero offset.
std::int32_t ZoneTextMinutes(const char* zone, std::size_t length) {
  if (zone == nullptr || length < 6 || (zone[0] != '+' && zone[0] != '-')) return 0;
  auto digit = [&](std::size_t i) { return zone[i] >= '0' && zone[i] <= '9' ? zone[i] - '0' : -1; };
  const int h1 = digit(1), h2 = digit(2), m1 = digit(4), m2 = digit(5);
  if (h1 < 0 || h2 < 0 || m1 < 0 || m2 < 0) return 0;
  const std::int32_t minutes = (h1 * 10 + h2) * 60 + m1 * 10 + m2;
  return zone[0] == '-' ? -minutes : minutes;
}

// A non-empty result is not yet proof of a running export, because InitializeDPX also succeeds
// when the working folder could not be made.
CUSharedPtr<VRDPXExportMultiplexer> VRDPXExportMultiplexer::Create(const CUSharedPtr<VRExportMultiplexerInitParam>& p) {
  CUSharedPtr<VRDPXExportMultiplexer> mux(new (std::nothrow) VRDPXExportMultiplexer());
  if (!mux || !MovieKitSucceeded(mux->InitializeDPX(p))) return {};
  return mux;
}

// Terminate runs while the exporter and the wave writer still exist. By this point a derived
// object's overrides are gone, so a derived class has to call Terminate in its own destructor as
// well.
VRDPXExportMultiplexer::~VRDPXExportMultiplexer() {
  Terminate();
  m_exporter.reset();
  m_wave.reset();
}

FBCMovieKitResult VRDPXExportMultiplexer::InitializeDPX(const CUSharedPtr<VRExportMultiplexerInitParam>& p) {
  const FBCMovieKitResult base = Initialize(p);
  if (!MovieKitSucceeded(base)) return base;
  m_first = static_cast<std::int32_t>(m_firstFrame);
  // Both ends belong to the cut, hence the + 1: frames 10 to 19 are 10 frames.
  m_frameCount = static_cast<std::int32_t>(m_lastFrame - m_firstFrame + 1);
  m_frameWidth = p->outputWidth;
  m_frameHeight = p->outputHeight;
  // Only 16 is kept as asked; every other depth is exported as 10 bits.
  m_bitDepth = p->format.bitDepth == 16 ? 16 : 10;
  if (!MovieKitSucceeded(CreateExportFolder())) {
    m_startStatus = kStartStatusNoFolder;
    return ResultSuccess;  // returned unstarted; the creator reads the status
  }
  // The exporter is opened only when the sound could be; a failed wave writer is reported as
  // ResultSinkFailed whatever code it returned.
  FBCMovieKitResult opened = MovieKitSucceeded(OpenWaveWriter()) ? OpenExporter() : ResultSinkFailed;
  // Without its thread nothing would take a frame: the export would wait
  // for ever.
  if (opened == ResultSuccess) opened = StartTaskThread();
  // A sink that is not run leaves no working folder behind: nothing is in
  // it yet (the sound is written to a temporary file elsewhere, which goes
  // with its writer).
  if (opened != ResultSuccess) DiscardWritten();
  return opened;
}

bool VRDPXExportMultiplexer::HasAudio(const BasicAudioInfo& record) const {
  return record.bitsPerSample != 0 && record.channelCount != 0 && record.sampleRate != 0;
}

// The base name must be a single path component, since it is joined to the output folder. Failures
// all return ResultNoMoreData, and InitializeDPX turns them into the start status.
FBCMovieKitResult VRDPXExportMultiplexer::CreateExportFolder() {
  const std::u16string& base = m_baseName;
  if (base.empty() || base == u"." || base == u".." || base.find(u'/') != std::u16string::npos) return ResultNoMoreData;
  const std::u16string name = Trim(base);
  if (name.empty()) return ResultNoMoreData;
  struct stat st {};
  const std::string output = Narrow(m_outputFolder);
  if (::stat(output.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ResultNoMoreData;
  // What exports killed here left goes first; should this one be killed,
  // the next start finds the folder noted and takes what it leaves.
  hlx::fs::RemoveStaleTemporariesBeside(output);
  hlx::fs::NoteTemporariesBeside(output);
  // ".NAME.PID-N.tmp": hidden, and known for this program's by its pattern.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    // For the name "clip", process 4321 and counter 0 this is ".clip.4321-0.tmp". The counter
    // moves on at every attempt, so a retry after EEXIST tries a new name.
    const std::u16string folder = m_outputFolder + u"/." + name + u"." + Number(static_cast<std::uint32_t>(::getpid()), 1) +
                                  u"-" + Number(g_workingFolders.fetch_add(1), 1) + u".tmp";
    // mkdir tests for the name and claims it in one step, so two exports cannot end up sharing a
    // folder.
    if (::mkdir(Narrow(folder).c_str(), 0777) != 0) {
      if (errno == EEXIST) continue;
      return ResultNoMoreData;
    }
    // The name as given is kept for PlaceExportFolder, because m_baseName may be trimmed just
    // below.
    m_folderBase = base;
    m_exportFolder = folder;
    m_folderMade = true;
    // The files inside take the trimmed name only when it equals the source's stem; otherwise they
    // keep the name as given, though the folder's name is trimmed. This has to be settled before
    // OpenWaveWriter builds its path.
    if (name == SourceStem(m_sourcePath)) m_baseName = Trim(m_baseName);
    return ResultSuccess;
  }
  return ResultNoMoreData;
}

bool VRDPXExportMultiplexer::PlaceExportFolder() {
  // The frames reach the disk before the folder takes its final name.
  {
    // syncfs flushes the whole file system that holds the folder, so one call covers every frame
    // without opening each file again. If it fails, the folder keeps its working name and the
    // caller discards it.
    const int fd = ::open(Narrow(m_exportFolder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::syncfs(fd) == 0;
    ::close(fd);
    if (!synced) return false;
  }
  // n = 1 tries the bare name, then "_2", "_3" and so on; the loop ends should n wrap to 0.
  // Trimming comes after the number is added, so the base "clip." gives "clip" first and "clip._2"
  // next.
  for (std::uint32_t n = 1; n != 0; ++n) {
    const std::u16string name = Trim(n == 1 ? m_folderBase : m_folderBase + u"_" + Number(n, 1));
    if (name.empty()) return false;
    const std::u16string folder = m_outputFolder + u"/" + name;
    // The rename itself finds out whether the name is taken. A separate check beforehand would
    // leave a gap in which another program could create the folder.
    if (hlx::fs::RenameNoReplace(Narrow(m_exportFolder), Narrow(folder)) != 0) {
      if (errno == EEXIST || errno == ENOTEMPTY) continue;
      return false;
    }
    // From here GetOutputLocation gives the final folder, and DiscardWritten and Abort leave its
    // files alone.
    m_exportFolder = folder;
    m_folderPlaced = true;
    m_written.clear();  // the export's files are the user's now
    // Syncing the parent folder makes the new name itself last through a power loss. The export
    // already counts as placed, so a failure here does not change the result.
    const int fd = ::open(Narrow(m_outputFolder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
    return true;
  }
  return false;
}

// `alsoPlaced` names finished files that are not in m_written yet, such as sound closed on the
// failure path. m_written is emptied, so a second call does not try the same paths again.
void VRDPXExportMultiplexer::DiscardWritten(const std::vector<std::u16string>& alsoPlaced) {
  if (m_folderPlaced) return;
  // Only what this export wrote; the folder goes only when left empty.
  for (const std::u16string& path : m_written) ::unlink(Narrow(path).c_str());
  for (const std::u16string& path : alsoPlaced) ::unlink(Narrow(path).c_str());
  m_written.clear();
  if (m_folderMade && !m_exportFolder.empty()) ::rmdir(Narrow(m_exportFolder).c_str());
}

std::u16string VRDPXExportMultiplexer::MakeFrameFileName(std::uint32_t number) const {
  return m_baseName + u"_" + Number(number, 8) + u".DPX";
}
std::u16string VRDPXExportMultiplexer::MakeFrameFilePath(std::uint32_t number) const {
  return m_exportFolder + u"/" + MakeFrameFileName(number);
}
// The WAV carries number 1, like the first frame of a source: "clip_00000001.WAV" beside
// "clip_00000001.DPX".
std::u16string VRDPXExportMultiplexer::MakeWaveFileName() const { return m_baseName + u"_" + Number(1, 8) + u".WAV"; }
std::u16string VRDPXExportMultiplexer::MakeWaveFilePath() const { return m_exportFolder + u"/" + MakeWaveFileName(); }
// Streams count from 0 and file names from 1: stream 0 gives "_00000001.WAV", the same name as a
// single WAV, and stream 3 gives "_00000004.WAV".
std::u16string VRDPXExportMultiplexer::MakeStreamWaveFileName(std::int32_t stream) const {
  return m_baseName + u"_" + Number(static_cast<std::uint32_t>(stream + 1), 8) + u".WAV";
}
std::u16string VRDPXExportMultiplexer::MakeStreamWaveFilePath(std::int32_t stream) const {
  return m_exportFolder + u"/" + MakeStreamWaveFileName(stream);
}

void VRDPXExportMultiplexer::GetOutputLocation(std::u16string& folder) { folder = m_exportFolder; }

// Hands out no more samples once the last frame has been received. The video lock is held for the
// check alone and released before the base is called.
CUSharedPtr<FBCMovieKitMediaSample> VRDPXExportMultiplexer::GetInputSample() {
  {
    CUAutoLock hold(&m_videoLock);
    if (m_lastFrameReceived) return {};
  }
  return VRExportMultiplexer::GetInputSample();
}

std::unique_ptr<HLXWaveFileWriter> VRDPXExportMultiplexer::OpenWave(const BasicAudioInfo& record,
                                                                   const std::u16string& path) {
  // The cut's frames expressed as audio samples at this track's own rate. The count also goes to
  // the writer when it is opened, before any sound has arrived.
  const VRAudioSampleRange range =
      CalcAudioSampleRange(m_videoInfo.timeScale, m_videoInfo.firstSampleDuration, static_cast<std::uint32_t>(m_first),
                           static_cast<std::uint32_t>(m_frameCount), record.sampleRate);
  m_audioSampleStart = range.start;
  m_audioSampleCount = range.count;
  std::unique_ptr<HLXWaveFileWriter> writer(HLXWaveFileWriter::CreateWriter());
  if (!writer || path.empty()) return {};
  HLXWaveFileWriter::Param param;
  param.nChannels = static_cast<std::uint16_t>(record.channelCount);
  // The header describes the samples as they are stored and written.
  param.wBitsPerSample = static_cast<std::uint16_t>(StoredBitsPerSample(record));
  param.nSamplesPerSec = record.sampleRate;
  param.bBigEndian = BigEndianRecord(record) ? 1 : 0;
  param.nTotalFrames = range.count;
  if (!writer->Open(param, path.c_str())) return {};
  return writer;
}

FBCMovieKitResult VRDPXExportMultiplexer::OpenWaveWriter() {
  // A source without sound is no error: m_wave stays empty, and WriteAudio and FinishWaves both
  // allow for that.
  if (!HasAudio(m_audioInfo)) return ResultSuccess;
  m_wave = OpenWave(m_audioInfo, MakeWaveFilePath());
  if (!m_wave) return ResultNoMoreData;
  ExpectAudio(0);
  return ResultSuccess;
}

FBCMovieKitResult VRDPXExportMultiplexer::OpenExporter() {
  m_exporter.reset(HLXDPXExporter::CreateExporter());
  if (!m_exporter) return ResultNoMoreData;
  HLXDPXExporter::Param param;
  param.nWidth = m_frameWidth;
  param.nHeight = m_frameHeight;
  param.nLayout = m_projectionMode;
  const VRExportFrameRate rate = ExportFrameRate(m_videoInfo.timeScale, m_videoInfo.firstSampleDuration);
  param.nRate = static_cast<std::int32_t>(rate.rate);
  param.nScale = static_cast<std::int32_t>(rate.scale);
  if (m_timecodeInfo.HasStream()) {
    // Only bit 0 of the flags matters here: flags 3 give drop-frame, flags 2 do not.
    param.nDropFrame = (m_timecodeInfo.timecodeFlags & 1) != 0 ? 1 : 0;
    param.byTimecodeBase = m_timecodeInfo.framesPerSecond;
    if (!param.InitFirstTimecodeSampleData(m_timecodeInfo.firstSample, 4)) return ResultNoMoreData;
  }
  // A raw source is not opened with the movie reader, so its creation time and zone keep the
  // values Param starts with. For other sources, -1 stands for a reader that could not be made.
  if (!m_rawSource) {
    std::shared_ptr<VRMovieSourceReader> reader = VRMovieSourceReader::Create(m_sourcePath);
    param.tCreationTime = reader ? reader->GetCreationTime() : -1;
    param.nTimeZoneMinutes = ZoneTextMinutes(m_videoInfo.timeZoneOffset, sizeof m_videoInfo.timeZoneOffset);
  }
  param.nStartFrame = m_first;
  param.nFrameCount = m_frameCount;
  param.nBitDepth = m_bitDepth;
  std::snprintf(param.szCreator, sizeof param.szCreator, "%s", "Halvista");
  if (!param.InitOriginalMP4Filename(m_sourcePath.c_str())) return ResultNoMoreData;
  std::size_t serial = 0;
  while (serial < 15 && m_commonInfo.bodySerialNumber[serial] != '\0') ++serial;
  // The scan stops at the terminator or after 15 characters, whichever comes first, and the
  // terminator itself is not copied.
  std::memcpy(param.szInputDeviceSerial, m_commonInfo.bodySerialNumber, serial);
  return m_exporter->Open(param) ? ResultSuccess : ResultNoMoreData;
}

void VRDPXExportMultiplexer::Wrote(const std::u16string& path) { m_written.push_back(path); }

void VRDPXExportMultiplexer::WriteAudio(const CUSharedPtr<FBCMovieKitMediaSample>& sample) {
  if (m_wave && sample && sample->GetSize() > 0)
    m_wave->Write(sample->GetData(), static_cast<std::size_t>(sample->GetSize()));
}

FBCMovieKitResult VRDPXExportMultiplexer::WriteVideo(const CUSharedPtr<FBCMovieKitMediaSample>& sample) {
  // UINT32_MAX is refused because index + 1 must still fit in 32 bits; the largest index accepted
  // is 4294967294.
  if (!m_exporter || sample->GetSize() <= 0 || sample->frameIndex < 0 || sample->frameIndex >= UINT32_MAX)
    return ResultNoMoreData;
  const auto index = static_cast<std::uint32_t>(sample->frameIndex);
  // Files are numbered from 1 while indices start at 0, so index 0 is written as "_00000001.DPX".
  const std::u16string path = MakeFrameFilePath(index + 1);
  // The frame's time-code sample as the source stored it (big-endian).
  const std::int32_t timecode = sample->timecode;
  bool written = false;
  if (m_rawSource) {
    const CUSharedPtr<FBCMovieKitSampleBuffer>& records = sample->GetMetadata();
    written = m_exporter->WriteKRXFrameBuffer(
        sample->GetData(), static_cast<std::size_t>(m_frameWidth) * 6, static_cast<std::size_t>(sample->GetSize()),
        &timecode, 4, records ? records->GetData() : nullptr, records ? static_cast<std::size_t>(records->GetSize()) : 0,
        index, index + 1, path.c_str());
  } else {
    written = m_exporter->WriteMP4FrameBuffer(sample->GetData(), static_cast<std::size_t>(sample->GetSize()), &timecode,
                                              4, index, index + 1, path.c_str());
  }
  if (!written) {
    // The first failed frame ends the export: no part of it is left.
    std::vector<std::u16string> placed;
    // The sound is closed before anything is deleted. Its paths come back in `placed` because
    // m_written does not list them yet, and without them the WAV would stay behind and keep the
    // folder from being removed.
    FinishWaves(&placed);
    DiscardWritten(placed);
    return ResultNoMoreData;
  }
  Wrote(path);
  return ResultSuccess;
}

// Holds the audio lock so that no sample is being written while the writer is closed. Without a
// writer, or on a second call, it returns true and adds no path; a writer that fails to finish
// gives false and is released all the same.
bool VRDPXExportMultiplexer::FinishWaves(std::vector<std::u16string>* placed) {
  CUAutoLock audio(&m_audioLock);
  bool finished = true;
  if (m_wave) {
    finished = m_wave->Finish();
    if (finished && placed != nullptr) placed->push_back(MakeWaveFilePath());
  }
  m_wave.reset();
  return finished;
}

void VRDPXExportMultiplexer::Finish() {
  if (!m_exportFolder.empty() && IsFolderWritable(CUStringWin::CreateWithText(m_exportFolder))) {
    if (Report(SinkError, 6.0) != 0) return;
    std::vector<std::u16string> placed;
    const bool waves = FinishWaves(&placed);
    // The WAV paths must be in m_written before the folder is placed, so that DiscardWritten below
    // removes them too when placing fails.
    for (const std::u16string& path : placed) Wrote(path);
    // A sound file that could not be finished fails the export, as a frame
    // does: a sequence without its sound is not handed over as complete.
    if (waves && PlaceExportFolder()) {
      Report(SinkFinished, 0.0);
      return;
    }
    DiscardWritten();
  }
  // Reached when the folder is missing or not writable, the sound could not be finished, or the
  // folder could not be placed.
  Report(SinkError, 3.0);
}

void VRDPXExportMultiplexer::Abort() {
  if (!MarkAborted()) return;
  std::vector<std::u16string> files;
  {
    // A frame being written is completed first; none is written after.
    CUAutoLock hold(&m_writeLock);
    if (m_exporter) m_exporter->Finish();
    // The list is copied under the write lock, after any running frame has been added to it, and
    // the deletion below works from the copy.
    files = m_written;
  }
  std::vector<std::u16string> placed;
  // Called after the write lock is released, so the audio lock is not taken inside it.
  FinishWaves(&placed);
  files.insert(files.end(), placed.begin(), placed.end());
  // An export that was already placed is complete, and its files stay.
  if (m_folderPlaced) return;
  // Only what this export wrote; the folder goes only when left empty.
  for (const std::u16string& path : files) ::unlink(Narrow(path).c_str());
  if (m_folderMade && !m_exportFolder.empty()) ::rmdir(Narrow(m_exportFolder).c_str());
}

CUSharedPtr<VRDPXExportMultiplexer2> VRDPXExportMultiplexer2::Create(const CUSharedPtr<VRExportMultiplexerInitParam>& p,
                                                                     const std::array<BasicAudioInfo, 4>& streams) {
  CUSharedPtr<VRDPXExportMultiplexer2> mux(new (std::nothrow) VRDPXExportMultiplexer2());
  if (!mux) return {};
  // The streams must be set before InitializeDPX, which calls this class's OpenWaveWriter, and
  // that reads them.
  mux->m_streams = streams;
  if (!MovieKitSucceeded(mux->InitializeDPX(p))) return {};
  return mux;
}

VRDPXExportMultiplexer2::~VRDPXExportMultiplexer2() {
  // Must be called here and not left to the base destructor, where calls to FinishWaves or
  // WriteAudio would no longer reach this class and the stream writers would already be destroyed.
  Terminate();
  for (auto& wave : m_streamWaves) wave.reset();
}

// The single-track path writes nothing in this class; sound comes in through
// ReceiveStreamAudioSample.
void VRDPXExportMultiplexer2::WriteAudio(const CUSharedPtr<FBCMovieKitMediaSample>& sample) { (void)sample; }

FBCMovieKitResult VRDPXExportMultiplexer2::OpenWaveWriter() {
  for (std::int32_t s = 0; s < 4; ++s) {
    const BasicAudioInfo& record = m_streams[static_cast<std::size_t>(s)];
    // A stream without sound leaves its slot empty and its number unused: with streams 0 and 2
    // present, the files are "_00000001.WAV" and "_00000003.WAV".
    if (!HasAudio(record)) continue;
    m_streamWaves[static_cast<std::size_t>(s)] = OpenWave(record, MakeStreamWaveFilePath(s));
    if (!m_streamWaves[static_cast<std::size_t>(s)]) return ResultNoMoreData;
    ExpectAudio(s);
  }
  return ResultSuccess;
}

FBCMovieKitResult VRDPXExportMultiplexer2::ReceiveStreamAudioSample(std::int32_t stream,
                                                                    const CUSharedPtr<FBCMovieKitMediaSample>& sample) {
  // Carried out of the locked block so that FinishFromTheTask is called without the audio lock,
  // which FinishWaves takes for itself.
  bool complete = false;
  {
    CUAutoLock audio(&m_audioLock);
    if (!sample) return ResultFailed;
    if (IsDraining()) return ResultFailed;  // without the video lock, as ReceiveAudioSample
    // A stream outside the four slots is dropped and reported as success, so it does not stop the
    // export.
    if (stream < 0 || stream > 3) return ResultSuccess;
    // Cutting comes before the size is read, so only what is left of the sample is written.
    // Reaching the end is noted even when nothing is left to write.
    const bool reachesEnd = CutAudioToRange(*sample, m_streams[static_cast<std::size_t>(stream)]);
    HLXWaveFileWriter* writer = m_streamWaves[static_cast<std::size_t>(stream)].get();
    if (writer != nullptr && sample->GetSize() > 0)
      writer->Write(sample->GetData(), static_cast<std::size_t>(sample->GetSize()));
    if (reachesEnd) complete = AudioReachedEnd(stream);
  }
  if (complete) FinishFromTheTask();
  return ResultSuccess;
}

// Every stream is finished even after one has failed, so each writer is closed and each finished
// file is listed for removal. If stream 1 of three fails, the other two are in `placed` and the
// result is false.
bool VRDPXExportMultiplexer2::FinishWaves(std::vector<std::u16string>* placed) {
  CUAutoLock audio(&m_audioLock);
  bool finished = true;
  for (std::int32_t s = 0; s < 4; ++s) {
    auto& wave = m_streamWaves[static_cast<std::size_t>(s)];
    if (wave) {
      const bool done = wave->Finish();
      if (done && placed != nullptr) placed->push_back(MakeStreamWaveFilePath(s));
      finished = finished && done;
    }
    wave.reset();
  }
  return finished;
}
