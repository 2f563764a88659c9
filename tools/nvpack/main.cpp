// nvpack: builds and inspects pack archives for game authors.
//
//   nvpack create OUT.npf DIR [--store|--zlib|--auto] [--repair]
//   nvpack list PACK.npf
//   nvpack extract PACK.npf OUT_DIR
//   nvpack verify PACK.npf
//   nvpack cat GAME_DIR NAME
//   nvpack embed PROGRAM PACK.npf OUT [--preview PICTURE.bmp]
//
// `embed --preview` makes a screen-saver build: the program carries the
// picture (a 24-bit BMP) that the screen-saver settings show as its preview.
//
// Reading uses the runtime's own code (directory parser, entry reader with
// repair, the pack index and LoadProjectFile), so what nvpack shows is what a
// game gets.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/textconv.h"
#include "core/report.h"
#include "core/run_flags.h"
#include "graphics/image/image_decode.h"
#include "nvpack/pack_reader.h"
#include "nvpack/pack_writer.h"
#include "resource/embedded.h"
#include "resource/file_access.h"
#include "resource/loose_file.h"
#include "resource/pack_index.h"

namespace {

using namespace nv;

// Packs with more files than this show a progress bar while being written, and only when stderr is
// a terminal.
constexpr size_t kProgressThreshold = 300;

// Exit status 2 marks wrong arguments, while Fail gives 1 for an operation that could not be done.
int Usage() {
    std::fputs(
        "usage:\n"
        "  nvpack create OUT.npf DIR [--store|--zlib|--auto] [--repair]\n"
        "  nvpack list PACK.npf\n"
        "  nvpack extract PACK.npf OUT_DIR\n"
        "  nvpack verify PACK.npf\n"
        "  nvpack cat GAME_DIR NAME\n"
        "  nvpack embed PROGRAM PACK.npf OUT [--preview PICTURE.bmp]\n",
        stderr);
    return 2;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "nvpack: %s\n", message.c_str());
    return 1;
}

bool ReadWhole(const std::string& path, std::vector<uint8_t>& out) {
    // UINT64_MAX is passed as the size limit, so any size the host reader accepts is read whole.
    return ReadHostFile(path, out, UINT64_MAX) == WholeFileResult::Ok;
}

bool WriteWhole(const std::string& path, std::span<const uint8_t> bytes) {
    // The file is truncated before writing. Flushing before the check makes a failed write show up
    // as false instead of being lost when the stream closes.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f.flush());
}

void DrawProgress(size_t done, size_t total) {
    const int width = 40;
    // The bar is 40 columns wide: 150 done of 600 gives 150 * 40 / 600 = 10 marks, printed as the
    // first 10 characters of the 40-mark string, then 30 spaces. The carriage return redraws the
    // same line on each call, and a newline ends it once done equals total. total must not be
    // zero, which holds because the bar is used only above kProgressThreshold files.
    int filled = static_cast<int>(done * width / total);
    std::fprintf(stderr, "\r[%.*s%*s] %zu/%zu", filled, "########################################",
                 width - filled, "", done, total);
    if (done == total) std::fputc('\n', stderr);
    std::fflush(stderr);
}

int Create(int argc, char** argv) {
    if (argc < 4) return Usage();
    std::string out = argv[2], folder = argv[3];
    PackWriteOptions options;
    for (int i = 4; i < argc; ++i) {
        std::string_view a = argv[i];
        // When several storage flags are given the last one wins; any other word is a usage error.
        if (a == "--store") options.storage = PackStorageChoice::Store;
        else if (a == "--zlib") options.storage = PackStorageChoice::Zlib;
        else if (a == "--auto") options.storage = PackStorageChoice::Auto;
        else if (a == "--repair") options.repair = true;
        else return Usage();
    }
    std::string error;
    auto files = CollectPackFiles(folder, &error);
    if (!files) return Fail(error);
    // A pack written inside the folder it packs must not pack itself.
    std::error_code ec;
    // The error_code form keeps equivalent from throwing when the output does not exist yet; in
    // that case every file stays in the list.
    std::erase_if(*files, [&](const PackSourceFile& f) {
        return std::filesystem::equivalent(f.hostPath, out, ec);
    });
    PackProgress progress;
    if (files->size() > kProgressThreshold && ::isatty(STDERR_FILENO)) progress = DrawProgress;
    if (!WritePackFile(out, *files, options, &error, progress)) return Fail(error);
    return 0;
}

int List(int argc, char** argv) {
    if (argc != 3) return Usage();
    OpenedPack pack;
    std::string error;
    if (!OpenPackForReading(argv[2], pack, &error)) return Fail(error);
    for (const PackListing& e : pack.entries) {
        // Prints one tab-separated line per entry: the name converted to UTF-8, kind, storage,
        // unpacked size and stored size.
        std::printf("%s\t%s\t%s\t%u\t%u\n", SjisToUtf8(e.name).c_str(), PackKindText(e.fields.kind),
                    e.fields.storage == kPackStored ? "stored"
                    : e.fields.storage == kPackZlib ? "zlib"
                                                    : "unknown",
                    e.fields.unpackedSize, e.fields.storedSize);
    }
    return 0;
}

int Verify(int argc, char** argv) {
    if (argc != 3) return Usage();
    OpenedPack pack;
    std::string error;
    if (!OpenPackForReading(argv[2], pack, &error)) return Fail(error);
    int bad = 0;
    std::vector<uint8_t> data;
    for (const PackListing& e : pack.entries) {
        EntryReadStatus s = ReadPackEntry(pack.region, e.locator, data);
        // An entry counts as good when it reads intact or repaired. Any other status still gets
        // printed and makes the exit status 1.
        if (s != EntryReadStatus::Intact && s != EntryReadStatus::Repaired) ++bad;
        std::printf("%s\t%s\n", SjisToUtf8(e.name).c_str(), EntryStatusText(s));
    }
    if (bad) std::fprintf(stderr, "nvpack: %d damaged entr%s\n", bad, bad == 1 ? "y" : "ies");
    return bad ? 1 : 0;
}

int Extract(int argc, char** argv) {
    if (argc != 4) return Usage();
    OpenedPack pack;
    std::string error;
    if (!OpenPackForReading(argv[2], pack, &error)) return Fail(error);
    std::string outDir = argv[3];
    int bad = 0;
    // One buffer is reused for every entry's contents.
    std::vector<uint8_t> data;
    for (const PackListing& e : pack.entries) {
        std::string shown = SjisToUtf8(e.name);
        // Entry names are outside input: they never leave the output folder.
        std::string path = LooseFileHostPath(outDir, e.name);
        if (path.empty()) {
            std::fprintf(stderr, "nvpack: refusing unsafe entry name %s\n", shown.c_str());
            ++bad;
            continue;
        }
        EntryReadStatus s = ReadPackEntry(pack.region, e.locator, data);
        if (s != EntryReadStatus::Intact && s != EntryReadStatus::Repaired) {
            std::fprintf(stderr, "nvpack: %s: %s\n", shown.c_str(), EntryStatusText(s));
            ++bad;
            continue;
        }
        std::error_code ec;
        // Parent folders for nested names are created first; if that fails, the write below fails
        // and is reported.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        if (!WriteWhole(path, data)) {
            std::fprintf(stderr, "nvpack: cannot write %s\n", path.c_str());
            ++bad;
        }
    }
    return bad ? 1 : 0;
}

int Cat(int argc, char** argv) {
    if (argc != 4) return Usage();
    std::string game = argv[2];
    // The UTF-8 name is converted to Shift-JIS and its slashes are turned into backslashes, so
    // sub/a.png is looked up as sub\a.png.
    auto sjis = Utf8ToSjis(argv[3]);
    if (!sjis) return Fail("name has no Shift-JIS form");
    // Names are asked for in the runtime's form, as the media locators do.
    std::string name = *sjis;
    for (char& c : name) {
        if (c == '/') c = '\\';
    }
    g_report.present = nullptr;  // reports go to stderr as UTF-8
    struct stat st;
    // A regular file is taken as a program with appended game data, and its folder (or . when the
    // path has none) becomes the game folder. Anything else is taken as the game folder itself.
    if (::stat(game.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        // A program file with game data appended: embedded mode.
        if (!UseAppendedData(game)) return Fail("no appended game data in " + game);
        std::filesystem::path folder = std::filesystem::path(game).parent_path();
        if (folder.empty()) folder = ".";
        g_files.gameFolder = folder.string();
    } else {
        g_files.gameFolder = game;
    }
    // The index must be built before LoadProjectFile can look names up. A nonzero result or a stop
    // request ends with status 1, and the problem is left to the reports.
    if (BuildPackIndex() != 0 || g_run.stop) return 1;
    FileRef ref;
    if (LoadProjectFile(ref, name, true, true) != 0) return 1;
    // Contents go to stdout unchanged and an empty file writes nothing. A short write or a failed
    // flush gives status 1.
    if (!ref.data.empty() && std::fwrite(ref.data.data(), 1, ref.data.size(), stdout) != ref.data.size()) {
        return Fail("write failed");
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// A preview picture is a whole BMP file of 24 bits per pixel that the
// runtime's reader decodes.
bool CheckPreview(const std::string& path, std::span<const uint8_t> bmp) {
    ByteReader r(bmp);
    // Offset 28 of a BMP file is the bits-per-pixel field of its info header. A file too short to
    // reach it sets r.failed, so the check below rejects it whatever its signature.
    r.seek(28);
    const uint16_t bits = r.u16();
    if (bmp.size() < 2 || bmp[0] != 'B' || bmp[1] != 'M' || r.failed || bits != 24) {
        std::fprintf(stderr, "nvpack: %s is not a 24-bit BMP picture\n", path.c_str());
        return false;
    }
    DecodedImage image;
    // Beyond the header check, the picture must also decode with the runtime's BMP reader, which
    // gets the path in Shift-JIS or, failing that, as given.
    return DecodeBmp(bmp, Utf8ToSjis(path).value_or(path), image) == 0;
}

int Embed(int argc, char** argv) {
    // Takes five arguments without a preview, or seven with --preview PICTURE.
    if (argc != 5 && argc != 7) return Usage();
    std::vector<uint8_t> program, pack, preview;
    if (argc == 7) {
        if (std::string_view(argv[5]) != "--preview") return Usage();
        // The preview is read and checked before the program and pack, so a bad picture fails
        // without reading them.
        if (!ReadWhole(argv[6], preview)) return Fail(std::string("cannot read ") + argv[6]);
        g_report.present = nullptr;  // the picture reader's reports go to stderr
        if (!CheckPreview(argv[6], preview)) return 1;
        if (preview.size() > kMaxPreviewBytes) return Fail(std::string(argv[6]) + " is too large for a preview");
    }
    if (!ReadWhole(argv[2], program)) return Fail(std::string("cannot read ") + argv[2]);
    if (!ReadWhole(argv[3], pack)) return Fail(std::string("cannot read ") + argv[3]);
    PackHeader header;
    // Only a pack whose header the runtime parser accepts as current is appended.
    if (ParsePackHeader(pack, header) != PackHeaderStatus::Ok) {
        return Fail(std::string(argv[3]) + " is not a current pack");
    }
    std::vector<uint8_t> out = AppendGameData(program, pack, preview);
    // The combined size, less the program footer, must fit in 32 bits.
    if (out.size() - kProgramFooterSize > UINT32_MAX) return Fail("program and pack exceed 4 GiB");
    if (!WriteWhole(argv[4], out)) return Fail(std::string("cannot write ") + argv[4]);
    struct stat st;
    // The output gets the permission bits of the input program, so an executable program stays
    // executable.
    if (::stat(argv[2], &st) == 0) ::chmod(argv[4], st.st_mode & 07777);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    std::string_view cmd = argv[1];
    // Each subcommand gets the full argv and checks its own argument count.
    if (cmd == "create") return Create(argc, argv);
    if (cmd == "list") return List(argc, argv);
    if (cmd == "verify") return Verify(argc, argv);
    if (cmd == "extract") return Extract(argc, argv);
    if (cmd == "cat") return Cat(argc, argv);
    if (cmd == "embed") return Embed(argc, argv);
    return Usage();
}
