#pragma once
// Marks a symbol a deliverable exports; everything else stays hidden
// (the build uses -fvisibility=hidden).
#define HLX_EXPORT __attribute__((visibility("default")))
#define HLX_EXTERN_C extern "C" __attribute__((visibility("default")))
