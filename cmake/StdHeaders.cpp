// The source the precompiled standard library headers are made with
// (hlx_std_headers and hlx_std_program_headers in cmake/Halvista.cmake). It
// is built only for those headers.
#include "cmake/StdHeaders.h"
