/*
 * Sets the defaults of the encode parameter records, so a caller needs to change only the fields
 * that differ.
 */
#include "libs/codec/HLXCodecTypes.h"

HLXAACEncodeParam::HLXAACEncodeParam() { initWithDefaultValue(); }

void HLXAACEncodeParam::initWithDefaultValue() {
  bitsPerSample = 16;
  sampleRate = 48000;
  channels = 2;
}

HLXH264EncodeParam::HLXH264EncodeParam() { initWithDefaultValue(); }

// A gopSize of 0 does not count as all key pictures.
bool HLXH264EncodeParam::isAllI() const { return gopSize == 1; }

void HLXH264EncodeParam::initWithDefaultValue() {
  width = 4096;
  height = 2048;
  layout = 1;
  // 30000/1001 is about 29.97 pictures per second.
  frameRateNum = 30000;
  frameRateDen = 1001;
  codec = 1;
  reserved1 = 0;
  reserved2 = 0;
  profile = 2;
  gopSize = 1;
  bFrames = 0;
  cabac = 1;
  colorPrimaries = 1;
  transferCharacteristics = 1;
  matrixCoefficients = 1;
  fullRange = 0;
  averageRatio = 80;
  bitDepth = 8;
  nvencMode = 0;
  nvencModeValue = 0;
}
