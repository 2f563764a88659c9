/*
 * Resolves each listed OpenGL entry point through the given resolver, and commits the table only
 * when all of them resolved.
 */
#include "present/gl_functions.h"

namespace nv {

GlFunctions gl;

bool LoadGlFunctions(void* (*procAddress)(const char*), const char** missing) {
    // A local copy: on failure, gl keeps its previous entries.
    GlFunctions loaded;
#define NV_GL_LOAD(type, name)                                                     \
    loaded.name = reinterpret_cast<type>(procAddress("gl" #name));                \
    if (!loaded.name) {                                                            \
        if (missing) *missing = "gl" #name;                                        \
        return false;                                                              \
    }
    NV_GL_FUNCTIONS(NV_GL_LOAD)
#undef NV_GL_LOAD
    gl = loaded;
    return true;
}

}  // namespace nv
