// nvseq: builds image-sequence files for game authors.
//
//   nvseq build OUT FRAME.jpg... [--alpha A.jpg...] [--mode 0|1|2] [--header V1 V2 V3]
//
// Each FRAME is a JPEG picture (colour or grayscale), one per frame in order.
// --alpha gives one grayscale JPEG per frame holding its alpha; --mode sets
// the header's alpha mode (default 1 with alpha pictures, else 0): 1 marks
// the layer as carrying alpha, 2 writes the alpha bytes without that mark.
// --header sets the three header values a script reads with SEQUENCE_GET.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "nvseq/sequence_writer.h"
#include "resource/loose_file.h"

namespace {

using namespace nv;

int Usage() {
    std::fputs(
        "usage:\n"
        "  nvseq build OUT FRAME.jpg... [--alpha A.jpg...] [--mode 0|1|2] [--header V1 V2 V3]\n",
        stderr);
    return 2;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "nvseq: %s\n", message.c_str());
    return 1;
}

// A JPEG stream starts with the start-of-image marker FF D8.
bool ReadJpeg(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
    if (ReadHostFile(path, out, UINT32_MAX) != WholeFileResult::Ok) {
        error = "cannot read " + path;
        return false;
    }
    if (out.size() < 2 || out[0] != 0xFF || out[1] != 0xD8) {
        error = path + " is not a JPEG file";
        return false;
    }
    return true;
}

bool ParseInt32(const char* text, int32_t& out) {
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int32_t>(v);
    return true;
}

int Build(int argc, char** argv) {
    if (argc < 4) return Usage();
    const std::string outPath = argv[2];
    SequenceWriteInput in;
    std::vector<std::string> frames, alphas;
    bool modeGiven = false;
    bool inAlpha = false;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--alpha") {
            inAlpha = true;
        } else if (a == "--mode") {
            if (i + 1 >= argc || !ParseInt32(argv[i + 1], in.alphaMode) || in.alphaMode < 0 || in.alphaMode > 2)
                return Fail("--mode takes 0, 1 or 2");
            modeGiven = true;
            ++i;
        } else if (a == "--header") {
            if (i + 3 >= argc) return Fail("--header takes three values");
            for (int k = 0; k < 3; ++k)
                if (!ParseInt32(argv[i + 1 + k], in.header[static_cast<size_t>(k)]))
                    return Fail(std::string("not a 32-bit number: ") + argv[i + 1 + k]);
            i += 3;
        } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            return Fail("unknown option " + a);
        } else {
            (inAlpha ? alphas : frames).push_back(a);
        }
    }
    if (frames.empty()) return Fail("no frames given");
    if (!alphas.empty() && alphas.size() != frames.size())
        return Fail(std::to_string(frames.size()) + " frames but " + std::to_string(alphas.size()) +
                    " alpha pictures");
    if (!modeGiven) in.alphaMode = alphas.empty() ? 0 : 1;
    if (in.alphaMode != 0 && alphas.empty()) return Fail("--mode 1 and 2 need --alpha pictures");
    std::string error;
    for (const auto& f : frames) {
        in.colour.emplace_back();
        if (!ReadJpeg(f, in.colour.back(), error)) return Fail(error);
    }
    for (const auto& f : alphas) {
        in.alpha.emplace_back();
        if (!ReadJpeg(f, in.alpha.back(), error)) return Fail(error);
    }
    std::vector<uint8_t> file;
    if (!BuildSequenceFile(in, file, error)) return Fail(error);
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    if (!out.flush()) return Fail("cannot write " + outPath);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    if (command == "build") return Build(argc, argv);
    return Usage();
}
