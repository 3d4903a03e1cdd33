#pragma once
// The state of the playback view and its control pane: play state,
// position and range, time texts, LUT, zoom and audio, with the clip's in
// and out frames. GUI thread only.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/shell/models/BaseModel.h"

class ViewModel : public BaseModel {
 public:
  explicit ViewModel(AppModel* owner);

  // Store and notify (38779, 38780) when the text differs.
  void setTimeDuration(std::u16string_view text);
  void setTimeCurrent(std::u16string_view text);

  // Declared members, under their keys.
  std::int32_t VideoState = 1;  // 2 while playing
  std::int64_t SliderVidPosition = 0;  // frames
  std::int64_t SliderVidRange = 0;
  std::int32_t ResizeMode = 0;
  std::int32_t LutSupport = 0;
  std::int32_t LUTState = 0;
  std::u16string TimeDuration;
  std::u16string TimeCurrent;
  bool AudioValid = true;
  std::int32_t MuteState = 1;
  std::int32_t ZoomMode = 0;
  bool DeviceAudioValid = true;

  // The clip's in and out frames, from and to its side-car (no notification).
  std::int64_t inFrame = 0;
  std::int64_t outFrame = 0;
  std::int32_t volume = 100;  // 0 to 100
  std::u16string movieExtension;  // ".KRX" or ".MP4" of the opened movie
};
