#pragma once
// "Tovin VR LUT Convert Filter": between the movie decoder and the Optra
// filter, converts every decoded NV12 or X210 frame into 24-bit RGB with
// the clip's matrix, range and transfer handling, and with the view-assist
// LUT of log and HDR recordings when the user switches it on. Receive only
// queues; the apply thread converts on the converter's worker pool and its
// deliver thread delivers.
#include <cstdint>
#include <memory>
#include <vector>

#include "libs/filters/CLUTApplyThread.h"
#include "libs/filters/QueuedTransformFilter.h"
#include "libs/filters/TVRParserOutputPin.h"
#include "platform/dshow/Transform.h"

namespace tvrflts {

inline constexpr hlx::dshow::IID IID_ITVRLUTFilter = hlx::com::MakeGuid("{1089A358-B020-4D60-BA22-733F750DE2C0}");

class ITVRLUTFilter : public virtual hlx::com::IUnknown {
 public:
  virtual void SetLutMode(bool mode) = 0;
  virtual bool IsLutAvailable() = 0;
  virtual std::uint32_t GetRGBBufferSize() = 0;
  // Converts an uncompressed frame (pixels only) into the caller's array
  // of GetRGBBufferSize bytes; answers false in every case.
  virtual bool ConvertToRGBBufer(const std::uint8_t* frame, std::uint64_t size, std::vector<std::uint8_t>* rgb) = 0;
  virtual void SetNotifyCallback(FilterNotifyCallback callback, std::int64_t context) = 0;
};

// The conversion code of a clip: its colour primaries kind (0 unknown,
// 1 BT.709, 2 BT.2020, 3 the maker's gamut), transfer kind (0 unknown,
// 1 BT.709, 2 PQ, 3 to 5 the maker's log curves, 6 HLG), the frame kind of
// its decoded frames and its record's format code; -1 when none fits.
std::int32_t SelectColorConversion(int primariesKind, int transferKind, std::uint32_t inputKind,
                                   std::int32_t formatCode);

class TVRLUTFilter final : public QueuedTransformFilter<CLUTApplyThread>, public ITVRLUTFilter {
 public:
  static hlx::com::CUnknown* CreateInstance(hlx::com::IUnknown* outer, HRESULT* result);
  ~TVRLUTFilter() override;

  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

  HRESULT CheckInputType(const MediaType&) override { return hlx::com::S_OK; }
  HRESULT CheckTransform(const MediaType& input, const MediaType& output) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  HRESULT GetMediaType(int position, MediaType* type) override;
  HRESULT CompleteConnect(hlx::dshow::PIN_DIRECTION direction, hlx::dshow::IPin* pin) override;

  // ITVRLUTFilter
  void SetLutMode(bool mode) override;
  bool IsLutAvailable() override;
  std::uint32_t GetRGBBufferSize() override;
  bool ConvertToRGBBufer(const std::uint8_t* frame, std::uint64_t size, std::vector<std::uint8_t>* rgb) override;
  void SetNotifyCallback(FilterNotifyCallback callback, std::int64_t context) override;

  // For tests.
  CLUTApplyThread* ApplyThread() { return thread_.get(); }
  HLXYCbCrToRGBThreadConverterImpl* Converter() { return converter_.get(); }
  const LutSettings& Settings() const { return *settings_; }
  // How many converters have been made.
  int ConvertersMade() const { return convertersMade_; }

 private:
  friend class QueuedTransformFilter<CLUTApplyThread>;
  TVRLUTFilter();
  CLUTApplyThread* QueueThread() override { return thread_.get(); }
  void WaitForFlushDone(CLUTApplyThread& thread) override { thread.FlushDone().Wait(); }
  void SetupConversion(const MediaType& input);
  // A new converter for the settings (under their lock); none when its
  // set-up fails.
  void RebuildConverter();
  void EnsureApplyThread();

  std::unique_ptr<CLUTApplyThread> thread_;
  std::unique_ptr<HLXYCbCrToRGBThreadConverterImpl> converter_;
  std::unique_ptr<LutSettings> settings_;
  int convertersMade_ = 0;
};

}  // namespace tvrflts
