// The stand-in CUDA run-time: it only has to be there, so that the tests
// can see the transform library load it before the CUDA library.
extern "C" __attribute__((visibility("default"))) int HLXFakeCudaRuntimeMarker() { return 1; }
