extern "C" __attribute__((visibility("default"))) int HLXFakeCudaRuntimeLoaded = 1;
