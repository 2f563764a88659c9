// Program entry of nvrun; the logic lives in app/nvrun.cpp so tests can call it.
#include "app/nvrun.h"

#include <csignal>

#ifdef NV_HAVE_SDL
#include "app/host_run.h"
#include "sys/sdl/sdl_sys.h"
#endif

int main(int argc, char** argv) {
    // Programs started by this one (a restart, the settings program) are not
    // waited for; ignoring SIGCHLD keeps them from lingering as zombies.
    std::signal(SIGCHLD, SIG_IGN);
#ifdef NV_HAVE_SDL
    nv::g_desktopBackend = nv::SdlSysOps;
#endif
    return nv::RunNvrun(argc, argv);
}
