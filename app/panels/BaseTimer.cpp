/*
 * Formats timer traces into a fixed buffer, cutting longer text, when debug output is enabled.
 */
#include "app/panels/BaseTimer.h"

void VRTraceBaseTimer(const char* owner, const char* operation, std::uint32_t id) {
  if (!hlx::debug::Enabled()) return;
  char text[160];
  std::snprintf(text, sizeof text, "BaseTimer<class %s>::%s[%d]\n", owner, operation, static_cast<int>(id));
  hlx::debug::Output(text);
}
