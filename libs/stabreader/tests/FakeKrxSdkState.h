/*
 * A plain record of call counts, arguments and preset results. The fixture assigns a fresh value
 * before each test, so counts start at 0 and results mean success.
 */
#pragma once
// What the recording SDK of the binding's tests remembers.
struct FakeKrxState {
  int initialiseCalls = 0;
  int initialiseResult = 0;
  unsigned createArgs[5] = {};
  int releaseCalls = 0;
  unsigned packCount = 0;
  int packKinds[3] = {};
  unsigned packLengths[3] = {};
  unsigned imageArgs[4] = {};
  unsigned developBlock[28] = {};
  unsigned imageBlock[16] = {};
  int imageResult = 0;
  int deviceAllocateCalls = 0;
  int deviceDeallocateCalls = 0;
  unsigned allocateArgs[3] = {};
  void* allocateProcess = nullptr;
  int allocateResult = 0;
};
