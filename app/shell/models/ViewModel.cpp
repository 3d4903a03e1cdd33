/*
 * Binds the playback state to its keys and gives the two time texts setters that notify on change.
 * The in and out frames, the volume and the movie extension are left without a key.
 */
#include "app/shell/models/ViewModel.h"

ViewModel::ViewModel(AppModel* owner) : BaseModel(owner, "ViewModel") {
  DeclareData(&VideoState, "VideoState");
  DeclareData(&SliderVidPosition, "SliderVidPosition");
  DeclareData(&SliderVidRange, "SliderVidRange");
  DeclareData(&ResizeMode, "ResizeMode");
  DeclareData(&LutSupport, "LutSupport");
  DeclareData(&LUTState, "LUTState");
  DeclareData(&TimeDuration, "TimeDuration");
  DeclareData(&TimeCurrent, "TimeCurrent");
  DeclareData(&AudioValid, "AudioValid");
  DeclareData(&MuteState, "MuteState");
  DeclareData(&ZoomMode, "ZoomMode");
  DeclareData(&DeviceAudioValid, "DeviceAudioValid");
}

void ViewModel::setTimeDuration(std::u16string_view text) {
  if (text == TimeDuration) return;
  TimeDuration = std::u16string(text);
  NotifyDataChanged(&TimeDuration);
}

// The comparison keeps repeated updates quiet: while the displayed time text stays the same,
// observers hear nothing.
void ViewModel::setTimeCurrent(std::u16string_view text) {
  if (text == TimeCurrent) return;
  TimeCurrent = std::u16string(text);
  NotifyDataChanged(&TimeCurrent);
}
