// FILE_CHECK: the last given of the folder, file, image and sound names picks
// the name and the mode; the existence flag, else the size flag, else the
// associated-program flag picks the answer. Names are relative to the game
// folder (the stand-in for the program's working folder) and are resolved
// like every project name: nothing outside the game folder is looked at.
#include "data/file_check_command.h"

#include <sys/stat.h>

#include <array>
#include <string>
#include <string_view>

#include "base/sjis.h"
#include "base/textconv.h"
#include "resource/file_access.h"
#include "resource/loose_file.h"
#include "script/arguments.h"
#include "script/variables.h"
#include "sys/sys_ops.h"

namespace nv {
namespace {

constexpr int kOpFileCheck = 16;
enum Param : int { kFolder = 0, kFile = 1, kImage = 2, kSound = 3, kExists = 4, kSize = 5, kProgram = 6, kResult = 7 };

// ASCII letters lower case and '/' as '\', trail bytes of double-byte
// characters untouched.
std::string NormalisedName(std::string_view s) {
    std::string out(s);
    for (size_t i = 0; i < out.size(); i += SjisCharLen(out, i)) {
        if (SjisCharLen(out, i) != 1) continue;
        out[i] = out[i] == '/' ? '\\' : AsciiLower(out[i]);
    }
    return out;
}

bool IsProjectFile(const std::string& name) {
    FileRef ref;
    return LocateProjectFile(ref, name) != 0;
}

// The name itself, then with each extension appended.
template <size_t N>
bool ProjectFileWithExtensions(const std::string& name, const std::array<const char*, N>& extensions) {
    if (IsProjectFile(name)) return true;
    for (const char* ext : extensions)
        if (IsProjectFile(name + ext)) return true;
    return false;
}

bool HostStat(const std::string& name, struct stat* st) {
    const std::string path = FindLooseFile(g_files.gameFolder, name);
    return !path.empty() && ::stat(path.c_str(), st) == 0;
}

// A number into an integer or real variable; a text variable reports 101140.
int StoreNumber(int64_t v, int64_t e, int64_t value) { return SetInteger(v, e, value); }

}  // namespace

int HandleFileCheck() {
    if (DecodeArgs(kOpFileCheck) != 0) return -1;
    int mode = -1;
    for (int p = kFolder; p <= kSound; ++p)
        if (ArgGiven(p)) mode = p;
    // Without a name there is nothing to check and no answer.
    if (mode < 0 || !ArgGiven(kResult)) return 0;
    const std::string name = NormalisedName(ArgText(mode));
    const int64_t v = ArgOf(kResult).varNumber, e = ArgOf(kResult).element;

    if (ArgGiven(kExists)) {
        bool found = false;
        struct stat st {};
        switch (mode) {
            case kFolder: found = HostStat(name, &st) && S_ISDIR(st.st_mode); break;
            case kFile: found = IsProjectFile(name); break;
            case kImage:
                found = ProjectFileWithExtensions(name, std::array{".bmp", ".png", ".jpg", ".gif", ".psd"});
                break;
            default: found = ProjectFileWithExtensions(name, std::array{".ogg", ".wav"}); break;
        }
        return StoreNumber(v, e, found ? 1 : 0) ? -1 : 0;
    }
    if (ArgGiven(kSize)) {
        struct stat st {};
        const int64_t size = mode == kFile && HostStat(name, &st) && S_ISREG(st.st_mode) ? st.st_size : 0;
        return StoreNumber(v, e, size) ? -1 : 0;
    }
    if (ArgGiven(kProgram)) {
        // The desktop's program for the file's type; none for a folder or a
        // name that is no file of the game. A number output receives 0.
        if (VariableType(v) != kVarText) return StoreNumber(v, e, 0) ? -1 : 0;
        std::string program;
        struct stat st {};
        if (mode != kFolder && HostStat(name, &st) && S_ISREG(st.st_mode)) {
            const std::string found = g_sys.process.associatedProgram(FindLooseFile(g_files.gameFolder, name));
            if (auto sjis = Utf8ToSjis(found)) program = std::move(*sjis);
        }
        return SetText(v, e, program) ? -1 : 0;
    }
    return 0;
}

}  // namespace nv
