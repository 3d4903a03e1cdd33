#pragma once
// What the stand-in reader library was asked.
#include <string>

struct FakeReaderLog {
  int initializeCalls = 0;
  int createCalls = 0;
  std::u16string arguments;
  std::u16string lastPath;
};

typedef FakeReaderLog* (*FakeReaderLogOf_fn)();
