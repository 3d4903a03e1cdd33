/*
 * Declares the parser's program interface and the filter that implements it beside the source
 * filter base. The filter owns the stream manager, while the pins and the Manager accessor work
 * with plain pointers to it. The interface has paired calls that must run in order, the loading or
 * counting call before the one that copies out.
 */
#pragma once
// The MP4 source filter "Tovin VR Video Parser": opens the clip through the
// stream manager, exposes the video, audio and timecode pins, and offers
// the program ITVRParserFilter for the codec configuration, the timecode
// description, single frames for the lens calibration and the measurement
// report.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "libs/filters/ParserSourceFilter.h"
#include "libs/filters/TVRParserOutputPin.h"
#include "libs/mediainfo/records/BasicMediaInfo.h"

namespace tvrflts {

using hlx::dshow::CLSID;
using hlx::dshow::IID;

// NonDelegatingQueryInterface compares against this value, so callers and filter must be built
// with the same one.
inline constexpr IID IID_ITVRParserFilter = hlx::com::MakeGuid("{CEE23C45-8E8E-40D8-8E02-D053A05E389C}");

// Callers reach these methods through the virtual table, so their order and signatures are part of
// the contract; inserting or moving one breaks callers that are not rebuilt.
class ITVRParserFilter : public virtual hlx::com::IUnknown {
 public:
  virtual HRESULT SetDivisionMode(std::uint32_t mode) = 0;
  virtual HRESULT GetVideoParameterSets(std::vector<std::vector<std::uint8_t>>* sets) = 0;
  virtual HRESULT GetAudioConfiguration(std::vector<std::vector<std::uint8_t>>* configs) = 0;
  virtual bool HasAudio() = 0;
  virtual HRESULT GetTimecodeInfo(BasicTimecodeInfo* info) = 0;
  // Returns the size in bytes, or 0 for a negative frame, no clip or a failed read; getVideoBuffer
  // then fetches the bytes.
  virtual std::int64_t LoadVideoFrame(std::int64_t frame) = 0;
  virtual bool getVideoBuffer(std::int64_t frame, std::vector<std::uint8_t>* buffer) = 0;
  virtual std::int64_t GetKeyFrameIndex(std::int64_t frame) = 0;
  // Returns the number of frames in the group, 0 on failure, which tells the caller what
  // GetIPBGroupToFrame will have to copy.
  virtual std::int64_t LoadIPBGroup(std::int64_t frame) = 0;
  virtual HRESULT GetIPBGroupToFrame(std::int64_t frame, std::vector<std::int64_t>* frames) = 0;
  virtual std::uint32_t GetGOPKind() = 0;
  virtual std::int64_t GetMeasureReportCount() = 0;
  // Points to rows of kReportLineChars characters each. No row count is passed, so the array has
  // to be sized from GetMeasureReportCount beforehand.
  virtual HRESULT GetMeasureReport(char16_t (*lines)[kReportLineChars]) = 0;
  virtual HRESULT SetHoldVideo(std::uint8_t hold) = 0;
  virtual HRESULT SetCallback(ParserCallback callback, void* user) = 0;
};

class TVRParseFilter final : public ParserSourceFilter, public ITVRParserFilter {
 public:
  // The factory table's creation function.
  static hlx::com::CUnknown* CreateInstance(hlx::com::IUnknown* outer, HRESULT* result);
  ~TVRParseFilter() override;

  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

  // IFileSourceFilter
  HRESULT Load(const char16_t* fileName, const MediaType* type) override;
  // Always returns E_FAIL and leaves both arguments unwritten.
  HRESULT GetCurFile(std::u16string* fileName, MediaType* type) override;

  // ITVRParserFilter
  HRESULT SetDivisionMode(std::uint32_t mode) override;
  HRESULT GetVideoParameterSets(std::vector<std::vector<std::uint8_t>>* sets) override;
  HRESULT GetAudioConfiguration(std::vector<std::vector<std::uint8_t>>* configs) override;
  bool HasAudio() override;
  HRESULT GetTimecodeInfo(BasicTimecodeInfo* info) override;
  std::int64_t LoadVideoFrame(std::int64_t frame) override;
  bool getVideoBuffer(std::int64_t frame, std::vector<std::uint8_t>* buffer) override;
  std::int64_t GetKeyFrameIndex(std::int64_t frame) override;
  std::int64_t LoadIPBGroup(std::int64_t frame) override;
  HRESULT GetIPBGroupToFrame(std::int64_t frame, std::vector<std::int64_t>* frames) override;
  std::uint32_t GetGOPKind() override;
  std::int64_t GetMeasureReportCount() override;
  HRESULT GetMeasureReport(char16_t (*lines)[kReportLineChars]) override;
  HRESULT SetHoldVideo(std::uint8_t hold) override;
  HRESULT SetCallback(ParserCallback callback, void* user) override;

  // For the pins: reads one sample under the data lock, 1 on success, 0 on
  // failure.
  int GetFrameData(std::int64_t frame, std::vector<std::uint8_t>& out, std::uint32_t kind);
  // Null before the first successful Load. The filter keeps ownership, and a later successful Load
  // destroys the object, so don't hold the pointer across one.
  StreamManager* Manager() const { return manager_.get(); }

  TVRVideoOutputPin* VideoPin() const { return video_; }
  TVRAudioOutputPin* AudioPin() const { return audio_; }
  TVRTimecodeOutputPin* TimecodePin() const { return timecode_; }

 private:
  friend class ParserSourceFilter;
  // Private because the constructor makes no pins; CreateInstance goes through CreateWithPins
  // instead.
  TVRParseFilter();
  bool MakePins() override;
  HRESULT StreamLoaded();

  // Replaced only in Load, under the data lock, and only while the filter is stopped if a clip was
  // already open.
  std::unique_ptr<StreamManager> manager_;
  // The three pins are set by MakePins and released through DeletePins in the destructor, so
  // nothing else should delete them.
  TVRVideoOutputPin* video_ = nullptr;
  TVRAudioOutputPin* audio_ = nullptr;
  TVRTimecodeOutputPin* timecode_ = nullptr;
  // Holds the last frame read by LoadVideoFrame, and is empty after a failed load.
  std::vector<std::uint8_t> frameBuffer_;
};

}  // namespace tvrflts
