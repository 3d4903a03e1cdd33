#pragma once
// The controls of the stand-in CUDA transform library, shared by the
// stand-in and the tests (which find them by name in the loaded library).
#include <cstdint>

#include "libs/optra/dll/HLXOptraCUDAIF.h"

struct FakeOptraCUDAControl {
  // What the stand-in does.
  bool usable = true;           // CanUseOptraCUDA before the registry switch
  bool failCreate = false;      // the creation functions return null
  bool failUpload = false;
  bool failTransform = false;   // every transform call returns false
  bool failCopy = false;        // CopyHostToDevice returns false
  bool failList = false;        // CopyOptraCUDAGPUList returns false
  bool hasDevice = true;        // GetDeviceIndex answers
  std::uint32_t gpuCount = 0;
  HLXOptraCUDAGPUInfo gpus[4];
  // What it saw.
  int create2Calls = 0, create3Calls = 0, frees = 0;
  std::uint64_t lastHostBuffers = 0;
  std::int32_t lastDevice = -2;
  int uploads = 0, transforms = 0, plainTransforms = 0, bufferTransforms = 0, imageTransforms = 0;
  int copies = 0;
  bool lastHadMapB = false;
  int liveObjects = 0;
};

using FakeOptraCUDAControlFunction = FakeOptraCUDAControl* (*)();
