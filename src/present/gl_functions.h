// The OpenGL entry points the GPU presenter uses, loaded once per context
// through the system layer's GPU service (g_sys.gpu->procAddress). Only the
// subset that OpenGL 3.3 core and OpenGL ES 3.0 share is listed, so one
// presenter serves both kinds of context.
#pragma once

#include <GL/glcorearb.h>

namespace nv {

// An X-macro list in which each entry pairs a pointer type from glcorearb.h with the function's
// name minus its gl prefix; a caller passes its own X(type, name) and gets one expansion per
// entry, in this order. GlFunctions expands it into members and LoadGlFunctions expands it into
// lookups, so one new entry adds both the field and its loading. Every entry must exist on every
// context kind, because one absent name fails the whole load and CreateAll then gives up on GPU
// presentation. Loading stops at the first absent entry, so the list order decides which name
// *missing reports.
#define NV_GL_FUNCTIONS(X)                                                                   \
    X(PFNGLGETERRORPROC, GetError)                                                           \
    X(PFNGLGETINTEGERVPROC, GetIntegerv)                                                     \
    X(PFNGLGETSTRINGPROC, GetString)                                                         \
    X(PFNGLVIEWPORTPROC, Viewport)                                                           \
    X(PFNGLSCISSORPROC, Scissor)                                                             \
    X(PFNGLCLEARCOLORPROC, ClearColor)                                                       \
    X(PFNGLCLEARPROC, Clear)                                                                 \
    X(PFNGLENABLEPROC, Enable)                                                               \
    X(PFNGLDISABLEPROC, Disable)                                                             \
    X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)                                         \
    X(PFNGLBLENDEQUATIONSEPARATEPROC, BlendEquationSeparate)                                 \
    X(PFNGLGENTEXTURESPROC, GenTextures)                                                     \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures)                                               \
    X(PFNGLBINDTEXTUREPROC, BindTexture)                                                     \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                                 \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                                       \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                                                 \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri)                                                 \
    X(PFNGLPIXELSTOREIPROC, PixelStorei)                                                     \
    X(PFNGLCREATESHADERPROC, CreateShader)                                                   \
    X(PFNGLSHADERSOURCEPROC, ShaderSource)                                                   \
    X(PFNGLCOMPILESHADERPROC, CompileShader)                                                 \
    X(PFNGLGETSHADERIVPROC, GetShaderiv)                                                     \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                                           \
    X(PFNGLDELETESHADERPROC, DeleteShader)                                                   \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                                 \
    X(PFNGLATTACHSHADERPROC, AttachShader)                                                   \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                                                     \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                                   \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                                         \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                                 \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                                                       \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                                       \
    X(PFNGLUNIFORM1IPROC, Uniform1i)                                                         \
    X(PFNGLUNIFORM1FPROC, Uniform1f)                                                         \
    X(PFNGLUNIFORM2FPROC, Uniform2f)                                                         \
    X(PFNGLUNIFORM4FPROC, Uniform4f)                                                         \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                                             \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                                             \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                                       \
    X(PFNGLDRAWARRAYSPROC, DrawArrays)                                                       \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                                             \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                             \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                                   \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                               \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                                       \
    X(PFNGLREADPIXELSPROC, ReadPixels)                                                       \
    X(PFNGLFLUSHPROC, Flush)                                                                 \
    X(PFNGLFINISHPROC, Finish)

// The table is a plain aggregate copied by value. LoadGlFunctions fills a local instance and
// assigns it to gl in one step, so gl never holds a half-loaded set, and CreateAll loads it anew
// after each context it creates. Before any successful load every member is null, and
// GpuReleaseAll relies on that when it tests gl.DeleteTextures before deleting any objects.
struct GlFunctions {
// Expands each entry to a member with a null default. For example, X(PFNGLFLUSHPROC, Flush) gives
// PFNGLFLUSHPROC Flush = nullptr;, so callers write gl.Flush() with the unprefixed name.
#define NV_GL_MEMBER(type, name) type name = nullptr;
    // Gives one member per list entry, in list order. The helper macro is undefined straight
    // after, so it neither leaks into files that include this header nor clashes with the loader's
    // own per-entry macro.
    NV_GL_FUNCTIONS(NV_GL_MEMBER)
#undef NV_GL_MEMBER
};

// The table of the current context; filled by LoadGlFunctions.
extern GlFunctions gl;

// Loads every entry point; false (naming the first missing one in *missing)
// when one is not there.
bool LoadGlFunctions(void* (*procAddress)(const char*), const char** missing);

}  // namespace nv
