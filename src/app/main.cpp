// Program entry of nvrun; the logic lives in app/nvrun.cpp so tests can call it.
#include "app/nvrun.h"

int main(int argc, char** argv) { return nv::RunNvrun(argc, argv); }
