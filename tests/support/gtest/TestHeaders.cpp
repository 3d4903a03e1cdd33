// The source the test executables' precompiled gtest and gmock headers are
// made with (hlx_test_headers in cmake/Halvista.cmake). It is built only for
// those headers and never run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
