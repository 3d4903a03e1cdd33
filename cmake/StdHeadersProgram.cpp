// The program the precompiled standard library headers of the other
// programs are made with (hlx_std_program_headers in cmake/Halvista.cmake):
// made as a program's sources are, as position-independent executable code.
// It is built only for those headers and never run.
#include "cmake/StdHeaders.h"

int main() { return 0; }
