#pragma once
// One clip load for the graph loader: a self-contained record, copied by
// value, so the loader thread never touches the user interface's models.
// Every copy shares the same done event.
#include <cstdint>
#include <string>

#include "app/clips/MediaFileInfo.h"
#include "app/foundation/CUEventWaitHandle.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/moviekit/FBCMovieKitMediaRecords.h"
#include "app/moviekit/KrxSdkFunc.h"
#include "libs/filters/CRawDevelop.h"

// The status callback every filter of the graph is given: 3 the video
// stream ended or was held back, 4 a frame failed to decode, 5 an audio
// sample could not be decoded, 6 a frame could not be transformed, 7 the
// raw SDK failed on a frame.
using VRDSStatusCallback = void (*)(std::int32_t code, void* user);

// The filters' 16-byte processor choice: one definition for the program
// and the filter library.
using OptraProcessorChoice = tvrflts::OptraProcessorChoice;

struct VRDSLoadRequest {
  VRDSLoadRequest() : doneEvent(new CUManualResetEvent(false)) {}

  std::u16string clipPath;
  MediaFileInfo clipRecord;
  VRRAWDevelopSetting developSetting;  // its lens values are overwritten from the optical settings
  VROptraSetting optraSetting;
  std::int32_t lutValue = 1;    // 0 switches the LUT filter's mode on
  std::int32_t ratioValue = 0;  // the view's size-ratio choice; not read by the graph
  std::int32_t viewValue = 0;   // not read by the graph
  std::int32_t calibrate = 0;   // 1: calibrate the optical transform once built
  CUSharedPtr<CUManualResetEvent> doneEvent;  // set when the loader has finished with the request
  OptraProcessorChoice processor;              // 1, 0, {0, 0, 0}, -1
  KrxSdkFunc sdk;
  std::int32_t resumeFrame = 0;  // 0: none
  VRDSStatusCallback statusCallback = nullptr;
  void* statusUser = nullptr;
};
