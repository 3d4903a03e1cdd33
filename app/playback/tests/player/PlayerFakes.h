/*
 * A test builds a Journal, a FakeFilters over it and a RecordingPlayer over the same one, then
 * passes FakeFilters::Interfaces to Install. Calls the player makes through those pointers end in
 * the fakes, which format them with Call and append them to the shared list, where the player's
 * own reconnection also lands. The test reads the list with Take and compares text. Public fields
 * of the fakes set what the next calls answer, so a refusal can be arranged beforehand. The
 * journal and the fakes are held by reference or raw pointer and must outlive the player.
 */
#pragma once
// Recording stand-ins of the interfaces the player drives: the graph's
// control and seeking and the filters' own interfaces, all writing into
// one journal in call order, and a player whose graph the test installs
// with them. Queries (state, positions, sizes) are answered and not
// journalled; every call that changes something is.
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "app/playback/VRPlayer.h"
#include "libs/filters/CRawDecompressFilter.h"
#include "libs/filters/CRawDevelopFilter.h"
#include "libs/filters/TVRLUTFilter.h"
#include "libs/filters/TVROptraFilter.h"

namespace playertest {

using hlx::com::HRESULT;
using hlx::dshow::DWORD;
using hlx::dshow::LONG;
using hlx::dshow::LONGLONG;

// The lock lets several threads add entries; the order of entries is the order in which they got
// the lock.
class Journal {
 public:
  void Add(std::string entry) {
    std::lock_guard hold(lock_);
    entries_.push_back(std::move(entry));
  }
  // Empties the journal as it reads it, so a second Take returns just what was added since the
  // first. Taking once after the setup keeps setup calls out of the later comparison.
  std::vector<std::string> Take() {
    std::lock_guard hold(lock_);
    return std::exchange(entries_, {});
  }

 private:
  std::mutex lock_;
  std::vector<std::string> entries_;
};

// Builds the text that tests compare, without spaces: Call("dev.SetWBPoint", 3, 10, 20) gives
// "dev.SetWBPoint(3,10,20)". The stream keeps its default formatting, so a bool appears as 1 or 0
// and a float with up to six significant digits: 0.5f gives "0.5".
template <class... Values>
std::string Call(const char* name, const Values&... values) {
  std::ostringstream out;
  out << name << '(';
  // Empty for the first value and a comma from then on, because the fold sets it after each
  // output. With no values the fold does nothing and the result is "name()".
  const char* separator = "";
  ((out << separator << values, separator = ","), ...);
  out << ')';
  return out.str();
}

// The objects live in the test: references are not counted.
template <class Interface>
class Fake : public Interface {
 public:
  // Clears the output before refusing, so a caller that ignores the result finds null and not a
  // stale pointer. A fake is therefore reached only through the interface pointer it was handed
  // out as.
  HRESULT QueryInterface(hlx::com::REFIID, void** object) override {
    if (object) *object = nullptr;
    return hlx::com::E_NOINTERFACE;
  }
  // The constant 1 is no real count. Release never deletes, so holders may release a fake any
  // number of times, but it must live longer than they do.
  hlx::com::ULONG AddRef() override { return 1; }
  hlx::com::ULONG Release() override { return 1; }
};

// Transitions take effect inside the call: after Run returns, GetState already reports running.
// There is no intermediate state unless the test sets one through stateResult.
class FakeControl final : public Fake<hlx::dshow::IMediaControl> {
 public:
  explicit FakeControl(Journal& j) : j_(j) {}
  HRESULT Run() override {
    j_.Add("Run");
    state = hlx::dshow::State_Running;
    return hlx::com::S_OK;
  }
  HRESULT Pause() override {
    j_.Add("Pause");
    // A failing pauseResult leaves the state as it was, while the attempt is still in the journal.
    // The success codes include S_FALSE, so a pause answered with S_FALSE does change the state.
    if (hlx::com::SUCCEEDED(pauseResult)) state = hlx::dshow::State_Paused;
    return pauseResult;
  }
  HRESULT Stop() override {
    j_.Add("Stop");
    state = hlx::dshow::State_Stopped;
    return hlx::com::S_OK;
  }
  // Ignores the timeout and answers at once. The state is written even when stateResult is a
  // failure, and the output pointer must not be null.
  HRESULT GetState(LONG, hlx::dshow::OAFilterState* s) override {
    *s = state;
    return stateResult;
  }
  // Ends in the same state as Stop but under its own entry, so a test can tell which of the two
  // was called.
  HRESULT StopWhenReady() override {
    j_.Add("StopWhenReady");
    state = hlx::dshow::State_Stopped;
    return hlx::com::S_OK;
  }
  // Atomic because it may be read on one thread while another changes it. The two results below
  // are plain fields: set them before another thread can call in.
  std::atomic<hlx::dshow::OAFilterState> state{hlx::dshow::State_Paused};
  HRESULT pauseResult = hlx::com::S_OK;
  HRESULT stateResult = hlx::com::S_OK;

 private:
  Journal& j_;
};

// Keeps one position and one stop value, both counted in frames. SetPositions and GetPositions
// refuse to work until SetTimeFormat has selected the frame format.
class FakeSeeking final : public Fake<hlx::dshow::IMediaSeeking> {
 public:
  explicit FakeSeeking(Journal& j) : j_(j) {}
  HRESULT GetCapabilities(DWORD*) override { return hlx::com::E_NOTIMPL; }
  HRESULT CheckCapabilities(DWORD*) override { return hlx::com::E_NOTIMPL; }
  HRESULT IsFormatSupported(const hlx::com::GUID*) override { return hlx::com::S_OK; }
  HRESULT QueryPreferredFormat(hlx::com::GUID*) override { return hlx::com::E_NOTIMPL; }
  HRESULT GetTimeFormat(hlx::com::GUID* f) override {
    std::lock_guard hold(lock_);
    *f = format;
    return hlx::com::S_OK;
  }
  HRESULT IsUsingTimeFormat(const hlx::com::GUID* f) override {
    std::lock_guard hold(lock_);
    // S_FALSE is a success code too, so a caller has to compare with S_OK to learn whether the
    // format matches.
    return *f == format ? hlx::com::S_OK : hlx::com::S_FALSE;
  }
  HRESULT SetTimeFormat(const hlx::com::GUID* f) override {
    std::lock_guard hold(lock_);
    format = *f;
    return hlx::com::S_OK;
  }
  // Duration and stop position come from the same field, 24 unless the test changes it, whatever
  // format is selected.
  HRESULT GetDuration(LONGLONG* d) override {
    *d = stop;
    return hlx::com::S_OK;
  }
  HRESULT GetStopPosition(LONGLONG* s) override {
    *s = stop;
    return hlx::com::S_OK;
  }
  HRESULT GetCurrentPosition(LONGLONG*) override { return hlx::com::E_NOTIMPL; }
  HRESULT ConvertTimeFormat(LONGLONG*, const hlx::com::GUID*, LONGLONG, const hlx::com::GUID*) override {
    return hlx::com::E_NOTIMPL;
  }
  // Frames only: the player asks in frames.
  HRESULT SetPositions(LONGLONG* c, DWORD flags, LONGLONG*, DWORD) override {
    // Held from the format check to the update, so a concurrent GetPositions sees the position
    // either before or after the whole seek. The journal's lock is taken inside this one; that
    // cannot deadlock, since the journal calls nothing back.
    std::lock_guard hold(lock_);
    // The refused seek leaves its own entry, so a missing format change shows up in the
    // comparison, and the position does not move.
    if (format != hlx::dshow::TIME_FORMAT_FRAME) {
      j_.Add("SetPositions in another format");
      return hlx::com::E_INVALIDARG;
    }
    // Written before the flags are looked at, so a call that moves nothing is listed as well. The
    // stop arguments are ignored and leave no trace.
    j_.Add(Call("Seek", *c));
    // The mask drops modifier bits that may be combined with the positioning mode. From position
    // 7, an absolute seek to 8 stores 8; any other mode leaves 7.
    if ((flags & hlx::dshow::AM_SEEKING_PositioningBitsMask) == hlx::dshow::AM_SEEKING_AbsolutePositioning)
      current = *c;
    return hlx::com::S_OK;
  }
  HRESULT GetPositions(LONGLONG* c, LONGLONG* s) override {
    std::lock_guard hold(lock_);
    // Unlike a seek, a query in the wrong format is refused without an entry. Either output may be
    // null.
    if (format != hlx::dshow::TIME_FORMAT_FRAME) return hlx::com::E_INVALIDARG;
    if (c) *c = current;
    if (s) *s = stop;
    return hlx::com::S_OK;
  }
  HRESULT GetAvailable(LONGLONG*, LONGLONG*) override { return hlx::com::E_NOTIMPL; }
  HRESULT SetRate(double) override { return hlx::com::E_NOTIMPL; }
  HRESULT GetRate(double*) override { return hlx::com::E_NOTIMPL; }
  HRESULT GetPreroll(LONGLONG*) override { return hlx::com::E_NOTIMPL; }
  // Starts as media time, so a player that never selects frames fails at its first seek or
  // position query.
  hlx::com::GUID format = hlx::dshow::TIME_FORMAT_MEDIA_TIME;
  LONGLONG current = 7;
  LONGLONG stop = 24;

 private:
  std::mutex lock_;  // the movie view's picker asks from its own thread
  Journal& j_;
};

// The setters that take metadata, develop settings or callbacks are accepted without an entry, and
// the callbacks are dropped, so this fake never notifies anyone.
class FakeDev final : public Fake<tvrflts::ICRawDevFilter> {
 public:
  explicit FakeDev(Journal& j) : j_(j) {}
  void SetUserValue(std::intptr_t) override {}
  void SetMetadataBlocks(const tvrflts::RawHeaderEntry*) override {}
  void SetWhiteBalance(std::int32_t mode) override { j_.Add(Call("dev.SetWhiteBalance", mode)); }
  void SetWBPoint(std::int64_t frame, std::int32_t x, std::int32_t y) override {
    j_.Add(Call("dev.SetWBPoint", frame, x, y));
  }
  void SetColorTemp(std::int32_t kelvin) override { j_.Add(Call("dev.SetColorTemp", kelvin)); }
  // The call is recorded before the answer is given, so a refused shift appears in the journal
  // too.
  bool SetWBShift(float shift) override {
    j_.Add(Call("dev.SetWBShift", shift));
    return answer;
  }
  void SetBrightness(float brightness) override { j_.Add(Call("dev.SetBrightness", brightness)); }
  void SetColorSpace(std::int32_t space) override { j_.Add(Call("dev.SetColorSpace", space)); }
  void SetGamma(std::int32_t gamma) override { j_.Add(Call("dev.SetGamma", gamma)); }
  void SetQuickDevelop(std::int32_t value) override { j_.Add(Call("dev.SetQuickDevelop", value)); }
  void SetDevelopSettings(const VRRAWDevelopSetting*) override {}
  void SetDecodeLevel(std::int32_t level) override { j_.Add(Call("dev.SetDecodeLevel", level)); }
  bool DevelopFrame(const std::vector<std::uint8_t>&) override { return false; }
  std::uint64_t GetVideoDevBufferSize() override { return 0; }
  bool getVideoDevBuffer(std::vector<std::uint8_t>*) override { return false; }
  // The mapping doubles the point.
  void TransformPoint(std::int32_t x, std::int32_t y, std::int32_t* outX, std::int32_t* outY) override {
    *outX = 2 * x;
    *outY = 2 * y;
  }
  void StopApplyThread() override {}
  void CreateProcessRef(const OptraProcessorChoice*, KrxSdkFunc) override {}
  // Records two fields of the choice, not the pointer, so the text is the same from run to run.
  // The choice must not be null.
  void UpdateProcessRef(const OptraProcessorChoice* c) override { j_.Add(Call("dev.UpdateProcessRef", c->kind, c->device)); }
  void SetISOSetting(std::int32_t value) override { j_.Add(Call("dev.SetISOSetting", value)); }
  void SetISOSpeed(std::int32_t value) override { j_.Add(Call("dev.SetISOSpeed", value)); }
  void SetSharpness(std::int32_t value) override { j_.Add(Call("dev.SetSharpness", value)); }
  void SetSharpnessParameter1(std::int32_t value) override { j_.Add(Call("dev.SetSharpnessParameter1", value)); }
  void SetSharpnessParameter2(std::int32_t value) override { j_.Add(Call("dev.SetSharpnessParameter2", value)); }
  void SetNR(std::int32_t level) override { j_.Add(Call("dev.SetNR", level)); }
  void SetSizeCallback(tvrflts::RawSizeCallback, std::int64_t) override {}
  void SetChromaticState(bool on) override { j_.Add(Call("dev.SetChromaticState", on)); }
  void SetAmbientState(bool on) override { j_.Add(Call("dev.SetAmbientState", on)); }
  void SetNotifyCallback(tvrflts::FilterNotifyCallback, std::int64_t) override {}
  void SetLensMetadata(const tvrflts::OptraAdjustParams*) override {}
  bool answer = true;  // of SetWBShift

 private:
  Journal& j_;
};

// One `answer` serves three methods; to refuse just one of them, a test has to change it between
// the calls. The calibration methods return false and leave their outputs untouched.
class FakeOptra final : public Fake<tvrflts::ITVROptraFilter> {
 public:
  explicit FakeOptra(Journal& j) : j_(j) {}
  bool setupCalibrationParameters(std::uint32_t, bool, const std::vector<std::uint8_t>&, tvrflts::OptraAdjustParams*,
                                  tvrflts::OptraCalibResult*) override {
    return false;
  }
  bool setupCalibrationParametersRaw(std::uint32_t, bool, const std::vector<std::uint8_t>&, tvrflts::OptraAdjustParams*,
                                     tvrflts::OptraCalibResult*) override {
    return false;
  }
  void SetLensImageAdjustParam(const tvrflts::OptraAdjustParams*, const tvrflts::OptraCalibResult*) override {}
  void updateOptra(const VROptraSetting*, const OptraProcessorChoice*, bool, bool) override {}
  void SetEquirectangularConversion(bool on) override { j_.Add(Call("optra.SetEquirectangularConversion", on)); }
  void SetCalibrationCorrectionFlag(bool on) override { j_.Add(Call("optra.SetCalibrationCorrectionFlag", on)); }
  void SetDecodeLevel(std::uint32_t level) override { j_.Add(Call("optra.SetDecodeLevel", level)); }
  // The array parameter is really a pointer, and three elements are read. Zeros give
  // "optra.SetParamMHCr(0,0,0)".
  bool SetParamMHCr(const std::int32_t v[3]) override {
    j_.Add(Call("optra.SetParamMHCr", v[0], v[1], v[2]));
    return answer;
  }
  tvrflts::OptraAdjustParams GetOptraCalibrationPrams() override { return {}; }
  tvrflts::OptraCalibResult GetOptraCalibrationResult() override { return {}; }
  void GetOutputSize(std::uint32_t* w, std::uint32_t* h) override { *w = *h = 0; }
  void SetRawSource(bool) override {}
  bool ConvertPointerCoordinates(std::uint64_t frame, std::uint32_t x, std::uint32_t y, double* outX,
                                 double* outY) override {
    // Different offsets for x and y expose swapped coordinates: (10, 20) becomes (10.5, 20.25),
    // both exact in a double. The outputs are written even when the answer is false.
    j_.Add(Call("optra.ConvertPointerCoordinates", frame, x, y));
    *outX = x + 0.5;
    *outY = y + 0.25;
    return answer;
  }
  void GetOptralImageSize(std::uint32_t* w, std::uint32_t* h) override {
    *w = 640;
    *h = 320;
  }
  void StoreDecodeLevel(std::uint32_t) override {}
  void StopApplyThread() override {}
  void UpdateProcessor(const OptraProcessorChoice* c) override { j_.Add(Call("optra.UpdateProcessor", c->kind, c->device)); }
  void SetLensMaskState(bool on) override { j_.Add(Call("optra.SetLensMaskState", on)); }
  void SetInputImageSize(std::uint32_t, std::uint32_t) override {}
  bool ApplyOptraStab(bool enable, std::int32_t correction, std::int32_t mode) override {
    j_.Add(Call("optra.ApplyOptraStab", enable, correction, mode));
    return answer;
  }
  void SetNotifyCallback(tvrflts::FilterNotifyCallback, std::int64_t) override {}
  void SetVRFormatOutputTransformType(bool a, bool b) override { j_.Add(Call("optra.SetVRFormatOutputTransformType", a, b)); }
  void Set3DSBSEStereoscopicImageType(std::int32_t code) override {
    j_.Add(Call("optra.Set3DSBSEStereoscopicImageType", code));
  }
  void SetLensImageAdjustState(bool on) override { j_.Add(Call("optra.SetLensImageAdjustState", on)); }
  void SetAutoHorizontalCorrectionTiltFlag(bool on) override {
    j_.Add(Call("optra.SetAutoHorizontalCorrectionTiltFlag", on));
  }
  void SetAutoHorizontalCorrectionRollFlag(bool on) override {
    j_.Add(Call("optra.SetAutoHorizontalCorrectionRollFlag", on));
  }
  void SetEquirectangularConversion2D(bool on) override { j_.Add(Call("optra.SetEquirectangularConversion2D", on)); }
  void SetVRFormatOutput2DTransformType(bool a, bool b) override {
    j_.Add(Call("optra.SetVRFormatOutput2DTransformType", a, b));
  }
  bool answer = true;  // of SetParamMHCr, ApplyOptraStab, ConvertPointerCoordinates

 private:
  Journal& j_;
};

// Only SetLutMode leaves an entry. The LUT is reported as available, yet the buffer size is 0 and
// conversion returns false, so no picture can be had here.
class FakeLut final : public Fake<tvrflts::ITVRLUTFilter> {
 public:
  explicit FakeLut(Journal& j) : j_(j) {}
  void SetLutMode(bool mode) override { j_.Add(Call("lut.SetLutMode", mode)); }
  bool IsLutAvailable() override { return true; }
  std::uint32_t GetRGBBufferSize() override { return 0; }
  bool ConvertToRGBBufer(const std::uint8_t*, std::uint64_t, std::vector<std::uint8_t>*) override { return false; }
  void SetNotifyCallback(tvrflts::FilterNotifyCallback, std::int64_t) override {}

 private:
  Journal& j_;
};

// Only SetDecodeOption leaves an entry; decompression yields no data.
class FakeDecompress final : public Fake<tvrflts::IRawDecompressFilter> {
 public:
  explicit FakeDecompress(Journal& j) : j_(j) {}
  std::int32_t Reserved3() override { return 0; }
  void Reserved4() override {}
  void Reserved5() override {}
  void Reserved6() override {}
  void SetHeaderEntries(const tvrflts::RawHeaderEntry*) override {}
  void SetDecodeOption(std::uint32_t option) override { j_.Add(Call("decompress.SetDecodeOption", option)); }
  void DecompressFrame(const std::vector<std::uint8_t>&) override {}
  std::uint64_t GetDecompressDataSize() override { return 0; }
  bool GetDecompressDataBuffer(std::vector<std::uint8_t>*) override { return false; }
  void StopDecoding() override {}
  void CreateProcessRef(KrxSdkFunc) override {}
  void SetErrorCallback(tvrflts::FilterNotifyCallback, std::int64_t) override {}

 private:
  Journal& j_;
};

// Every fake of one graph.
struct FakeFilters {
  // One journal for all six, so calls to different filters stand in a single sequence and their
  // relative order can be checked.
  explicit FakeFilters(Journal& j) : control(j), seeking(j), dev(j), optra(j), lut(j), decompress(j) {}
  // The graph's control and seeking, and the filters when `filters`.
  hlx::playback::VRPlayerInterfaces Interfaces(bool filters = true) {
    hlx::playback::VRPlayerInterfaces ifs;
    // These are pointers into this object, so it must neither move nor go away while a player uses
    // them.
    ifs.control = &control;
    ifs.seeking = &seeking;
    // Without the filters, the four pointers stay as a default VRPlayerInterfaces has them, while
    // control and seeking still work.
    if (filters) {
      ifs.dev = &dev;
      ifs.optra = &optra;
      ifs.lut = &lut;
      ifs.decompress = &decompress;
    }
    return ifs;
  }
  FakeControl control;
  FakeSeeking seeking;
  FakeDev dev;
  FakeOptra optra;
  FakeLut lut;
  FakeDecompress decompress;
};

// A player whose graph is installed by the test; its transform filter's
// reconnection is journalled.
class RecordingPlayer : public hlx::playback::VRPlayer {
 public:
  explicit RecordingPlayer(Journal& j) : j_(j) {}
  // A graph that was never built, driven through `ifs`.
  void Install(const hlx::playback::VRPlayerInterfaces& ifs) {
    // The graph gets a default request and no windows, and LoadMovie is not called on it; the
    // player's calls go to the pointers in `ifs`. The player receives ownership of the graph but
    // not of the fakes.
    InstallGraph(std::make_unique<hlx::playback::VRDirectShowGraph>(VRDSLoadRequest(), hlx::playback::VRVideoWindow{},
                                                                    hlx::ui::kNoWindow),
                 ifs);
  }
  // Reports success without touching a graph. The entry shows where the reconnection falls among
  // the filter calls, provided the fakes were given the same journal.
  HRESULT ReconnectOptraFilter() override {
    j_.Add("Reconnect");
    return hlx::com::S_OK;
  }

 private:
  Journal& j_;
};

}  // namespace playertest
