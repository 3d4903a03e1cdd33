#pragma once
// The process-wide thread setting of the keypoint library: -1 until an
// engine is made; 0 means the number of processors, a negative value the
// OpenMP maximum. Engines on different threads may set and read it at once.
namespace paral {

void setThreadSetting(int threads);
int threadSetting();

}  // namespace paral
