// The source the precompiled Qt headers of the targets built against Qt
// Widgets are made with (hlx_qt_headers and hlx_qt_test_headers, made by
// hlx_precompiled_headers in cmake/Halvista.cmake). It is built only for
// those headers.
#include "cmake/QtHeaders.h"
