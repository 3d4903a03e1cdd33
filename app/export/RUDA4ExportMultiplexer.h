#pragma once
// The export multiplexer of the MP4 formats: every frame is encoded as it
// arrives (H.264 in software, HEVC on the encoder host when a GPU can), the
// cut audio through an AAC track writer, one time-code value per frame, and
// after the last frame the MP4 multiplexer library joins the tracks into
// the final file under a free name in the output folder.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <string>

#include "app/export/VRExportMultiplexer.h"
#include "libs/mp4mux/mux/CMP4Multiplexer.h"
#include "libs/mp4mux/tracks/HLXAudioTrackWriter.h"
#include "libs/mp4mux/tracks/HLXTimecodeTrackWriter.h"
#include "libs/mp4mux/tracks/HLXVideoTrackWriter.h"

// The output file name: base name + ".sbs.MP4" (side-by-side name), else
// ".pi.MP4" (2D name), else ".vr.MP4"; when that exists in the folder,
// "<base>_<n><suffix>" for n = 2, 3, ... until a name is free.
std::u16string ChooseMP4OutputName(const std::u16string& folder, const std::u16string& base, bool sideBySide,
                                   bool twoD);

class RUDA4ExportMultiplexer : public VRExportMultiplexer {
 public:
  // Made with every writer and the library multiplexer opened, and
  // started; empty when one of them cannot be made or opened, the base
  // name is not a file name, or its thread cannot be started.
  static CUSharedPtr<RUDA4ExportMultiplexer> Create(const CUSharedPtr<VRExportMultiplexerInitParam>& parameters);
  ~RUDA4ExportMultiplexer() override;

  // With the transform on the GPU and a hardware writer: a sample whose
  // image is a picture of the encoder's own (a device buffer of its
  // allocator, one per sample), which the transform renders into and the
  // writer encodes without a copy through host memory. Otherwise the
  // base's sample. Waits until the writer is opened on the task thread.
  CUSharedPtr<FBCMovieKitMediaSample> GetInputSample() override;
  void OnThreadStart() override;
  void OnThreadEnd() override;
  void WriteAudio(const CUSharedPtr<FBCMovieKitMediaSample>& sample) override;
  FBCMovieKitResult WriteVideo(const CUSharedPtr<FBCMovieKitMediaSample>& sample) override;
  void Finish() override;
  // Unless complete: no file is produced. The flag is set before the lock
  // is taken, so a running Multiplex stops at its next progress question.
  void Abort() override;

  // After Finish: the chosen file name (suffix included).
  std::u16string GetBaseName();
  const HLXVideoTrackWriterParam& GetEncodeParameters() const { return m_encode; }
  bool IsHardwareMode() const { return m_hardware; }

 private:
  RUDA4ExportMultiplexer() = default;
  FBCMovieKitResult SetUp(const CUSharedPtr<VRExportMultiplexerInitParam>& parameters);
  bool SetUpVideo(const CUSharedPtr<VRExportMultiplexerInitParam>& parameters);
  bool SetUpAudio();
  bool SetUpTimecode();
  bool SetUpMultiplexer(const CUSharedPtr<VRExportMultiplexerInitParam>& parameters);
  // Whether the video track holds every frame it was given.
  bool FinishWriters();
  static std::uint32_t OnMultiplexProgress(std::uint32_t percent, void* user);

  bool m_finishing = false;
  std::unique_ptr<CMP4Multiplexer> m_multiplexer;
  HLXVideoTrackWriterParam m_encode;
  std::unique_ptr<HLXVideoTrackWriter> m_video;
  std::unique_ptr<HLXAudioTrackWriter> m_audio;
  std::unique_ptr<HLXTimecodeTrackWriter> m_timecode;
  bool m_hevc8Hardware = false;
  bool m_hevc10Hardware = false;
  bool m_hardware = false;
  bool m_gpuSurfaces = false;  // the transform runs on the GPU
  // The hardware writer's opening on the task thread, for GetInputSample.
  std::mutex m_openLock;
  std::condition_variable m_openChanged;
  bool m_openDone = false;
  VRExportFormatTraits m_format;
  std::atomic<bool> m_audioFailed{false};
};
