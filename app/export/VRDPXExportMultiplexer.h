#pragma once
// The export multiplexers of the DPX formats: a new folder inside the
// output folder receives one DPX file per frame of the range and the cut
// audio as a WAV file (VRDPXExportMultiplexer), or one WAV file per stream
// of a clip with four audio streams (VRDPXExportMultiplexer2).
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/export/VRExportMultiplexer.h"
#include "libs/dpx/HLXDPXExporter.h"

// The minutes a zone text (sign, two hour digits, separator, two minute
// digits, as "+09:00") gives; 0 for a blank sign or a text that is not one.
std::int32_t ZoneTextMinutes(const char* zone, std::size_t length);

class VRDPXExportMultiplexer : public VRExportMultiplexer {
 public:
  // Made, initialised and started; empty when initialisation fails (its
  // writers cannot be opened or its thread cannot be started), and then
  // no working folder is left. A folder that cannot be made leaves it
  // unstarted with start status 5.
  static CUSharedPtr<VRDPXExportMultiplexer> Create(const CUSharedPtr<VRExportMultiplexerInitParam>& parameters);
  ~VRDPXExportMultiplexer() override;

  void WriteAudio(const CUSharedPtr<FBCMovieKitMediaSample>& sample) override;
  FBCMovieKitResult WriteVideo(const CUSharedPtr<FBCMovieKitMediaSample>& sample) override;
  void Finish() override;
  // Unless complete: finishes the writers and deletes the files this export
  // wrote, then its folder when nothing else is left in it.
  void Abort() override;
  void GetOutputLocation(std::u16string& folder) override;
  // No sample once the range's last frame is in: the source reads on to the
  // next group's start, and a frame past the range would be transformed
  // only to be dropped here.
  CUSharedPtr<FBCMovieKitMediaSample> GetInputSample() override;

  // The names this export uses (the base name after Create's trimming).
  std::u16string MakeFrameFileName(std::uint32_t number) const;
  std::u16string MakeFrameFilePath(std::uint32_t number) const;
  std::u16string MakeWaveFileName() const;
  std::u16string MakeWaveFilePath() const;
  std::u16string MakeStreamWaveFileName(std::int32_t stream) const;
  std::u16string MakeStreamWaveFilePath(std::int32_t stream) const;
  std::u16string GetBaseName() const { return m_baseName; }
  std::int32_t GetBitDepth() const { return m_bitDepth; }

 protected:
  VRDPXExportMultiplexer() = default;
  FBCMovieKitResult InitializeDPX(const CUSharedPtr<VRExportMultiplexerInitParam>& parameters);
  virtual FBCMovieKitResult OpenWaveWriter();
  FBCMovieKitResult OpenExporter();
  // A writer for `record` at `path`; null when it cannot be made or opened.
  std::unique_ptr<HLXWaveFileWriter> OpenWave(const BasicAudioInfo& record, const std::u16string& path);
  // Makes the export's working folder, a hidden temporary one beside the
  // export's final folder: the sequence carries its name only once complete.
  FBCMovieKitResult CreateExportFolder();
  // Renames the finished working folder to its final name: the base name,
  // else "<base>_<n>" for n = 2, 3, ..., never over a folder that exists.
  bool PlaceExportFolder();
  // Removes what this export wrote and its working folder when left empty.
  void DiscardWritten(const std::vector<std::u16string>& alsoPlaced = {});
  bool HasAudio(const BasicAudioInfo& record) const;
  // False when a wave that was open could not be finished and placed.
  virtual bool FinishWaves(std::vector<std::u16string>* placed);
  // Files this export put in its folder (a frame written twice is listed twice).
  void Wrote(const std::u16string& path);

  std::u16string m_exportFolder;
  std::unique_ptr<HLXDPXExporter> m_exporter;
  std::unique_ptr<HLXWaveFileWriter> m_wave;
  std::uint64_t m_audioSampleCount = 0;
  std::uint64_t m_audioSampleStart = 0;
  std::int32_t m_frameCount = 0;
  std::int32_t m_frameWidth = 0;
  std::int32_t m_frameHeight = 0;
  std::int32_t m_first = 0;
  std::int32_t m_bitDepth = 10;
  bool m_folderMade = false;
  bool m_folderPlaced = false;
  std::u16string m_folderBase;  // the name the final folder is chosen from
  std::vector<std::u16string> m_written;
};

class VRDPXExportMultiplexer2 : public VRDPXExportMultiplexer {
 public:
  // As VRDPXExportMultiplexer::Create, with each stream's own audio record.
  static CUSharedPtr<VRDPXExportMultiplexer2> Create(const CUSharedPtr<VRExportMultiplexerInitParam>& parameters,
                                                     const std::array<BasicAudioInfo, 4>& streams);
  ~VRDPXExportMultiplexer2() override;

  // The single-stream path is not used: the sample is dropped.
  void WriteAudio(const CUSharedPtr<FBCMovieKitMediaSample>& sample) override;
  FBCMovieKitResult ReceiveStreamAudioSample(std::int32_t stream,
                                             const CUSharedPtr<FBCMovieKitMediaSample>& sample) override;

 protected:
  FBCMovieKitResult OpenWaveWriter() override;
  bool FinishWaves(std::vector<std::u16string>* placed) override;

 private:
  VRDPXExportMultiplexer2() = default;
  // Cuts with the stream's own record.
  void CutStreamAudio(std::int32_t stream, FBCMovieKitMediaSample& sample);

  std::array<BasicAudioInfo, 4> m_streams;
  std::array<std::unique_ptr<HLXWaveFileWriter>, 4> m_streamWaves;
};
