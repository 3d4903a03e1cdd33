#include "platform/hlx_export.h"

HLX_EXTERN_C int HlxTestModuleAnswer(int x) { return x * 2 + 1; }

// Not exported: the build hides everything that is not marked.
extern "C" int HlxTestModuleHidden() { return 7; }
