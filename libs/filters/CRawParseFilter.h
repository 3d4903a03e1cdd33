#pragma once
// The raw movie source filter "Tovin RAW Movie Parser": loads a raw clip
// through its stream manager with the program's raw SDK table, exposes the
// video, audio and timecode pins, and offers the program ICRawParserFilter
// for the clip's header entries and timecode description, single frames
// for the lens calibration and the measurement report.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/moviekit/KrxSdkFunc.h"
#include "libs/filters/CRawAudioOutputPin.h"
#include "libs/filters/CRawParserOutputPin.h"
#include "libs/filters/CRawStreamManager.h"
#include "libs/filters/ParserSourceFilter.h"
#include "libs/filters/TVRParseFilter.h"

namespace tvrflts {

inline constexpr IID IID_ICRawParserFilter = hlx::com::MakeGuid("{CF93337C-608F-47F6-BA8F-5E405C3241ED}");

class ICRawParserFilter : public virtual hlx::com::IUnknown {
 public:
  virtual HRESULT SetReductionMode(std::uint32_t mode) = 0;
  virtual bool HasAudio() = 0;
  virtual HRESULT GetTimecodeInfo(BasicTimecodeInfo* info) = 0;
  // Reads the copied-form payload of a frame; its size, 0 on failure.
  virtual std::int64_t PrepareVideoBuffer(std::int64_t frame) = 0;
  // Copies the prepared payload into an array of exactly its size.
  virtual bool getVideoBuffer(std::int64_t frame, std::vector<std::uint8_t>* buffer) = 0;
  virtual std::int64_t GetKeyFrameIndex(std::int64_t frame) = 0;
  virtual HRESULT ClearIPBGroup() = 0;
  virtual HRESULT GetIPBGroupToFrame(std::int64_t frame, std::vector<std::int64_t>* frames) = 0;
  virtual std::int64_t GetReportLineCount() = 0;
  virtual HRESULT GetReportLines(char16_t (*lines)[kReportLineChars]) = 0;
  // Writes the three entries' sizes; returns the third.
  virtual std::uint32_t GetHeaderEntrySizes(RawHeaderEntry* entries) = 0;
  // Writes kinds and sizes and copies each entry into the caller's buffer
  // (its data pointer, at least its size in bytes).
  virtual HRESULT GetHeaderEntries(RawHeaderEntry* entries) = 0;
  virtual HRESULT LoadClip(const char16_t* path, KrxSdkFunc sdk) = 0;
  virtual HRESULT SetVideoStopped(bool stopped) = 0;
  virtual HRESULT SetEndCallback(ParserCallback callback, void* user) = 0;
};

class CRawParseFilter final : public ParserSourceFilter, public ICRawParserFilter {
 public:
  // The factory table's creation function.
  static hlx::com::CUnknown* CreateInstance(hlx::com::IUnknown* outer, HRESULT* result);
  ~CRawParseFilter() override;

  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

  // IFileSourceFilter: clips load through LoadClip only.
  HRESULT Load(const char16_t* fileName, const MediaType* type) override;
  HRESULT GetCurFile(std::u16string* fileName, MediaType* type) override;

  // ICRawParserFilter
  HRESULT SetReductionMode(std::uint32_t mode) override;
  bool HasAudio() override;
  HRESULT GetTimecodeInfo(BasicTimecodeInfo* info) override;
  std::int64_t PrepareVideoBuffer(std::int64_t frame) override;
  bool getVideoBuffer(std::int64_t frame, std::vector<std::uint8_t>* buffer) override;
  std::int64_t GetKeyFrameIndex(std::int64_t frame) override;
  HRESULT ClearIPBGroup() override;
  HRESULT GetIPBGroupToFrame(std::int64_t frame, std::vector<std::int64_t>* frames) override;
  std::int64_t GetReportLineCount() override;
  HRESULT GetReportLines(char16_t (*lines)[kReportLineChars]) override;
  std::uint32_t GetHeaderEntrySizes(RawHeaderEntry* entries) override;
  HRESULT GetHeaderEntries(RawHeaderEntry* entries) override;
  HRESULT LoadClip(const char16_t* path, KrxSdkFunc sdk) override;
  HRESULT SetVideoStopped(bool stopped) override;
  HRESULT SetEndCallback(ParserCallback callback, void* user) override;

  // For the pins.
  CRawStreamManager* Manager() const { return manager_.get(); }

  CRawVideoOutputPin* VideoPin() const { return video_; }
  CRawAudioOutputPin* AudioPin() const { return audio_; }
  CRawTimecodeOutputPin* TimecodePin() const { return timecode_; }

 private:
  friend class ParserSourceFilter;
  CRawParseFilter();
  bool MakePins() override;
  // A seek restart flushes only while the seeking pin streams; the video
  // pin fills no sample while it does.
  bool FlushesOnlyWhileStreaming() const override { return true; }
  void SetPinsFlushing(bool flushing) override;

  std::unique_ptr<CRawStreamManager> manager_;
  CRawVideoOutputPin* video_ = nullptr;
  CRawAudioOutputPin* audio_ = nullptr;
  CRawTimecodeOutputPin* timecode_ = nullptr;
  std::vector<std::uint8_t> preparedFrame_;
};

}  // namespace tvrflts
