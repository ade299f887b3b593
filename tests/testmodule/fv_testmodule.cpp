// placeholder; replaced by the loader test module
extern "C" void fv_testmodule_initialize(void*, int, void*) {}
