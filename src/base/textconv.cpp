#include "base/textconv.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>

namespace nv {

namespace {

// iconv descriptors are not thread-safe; one pair is shared under a lock.
struct Converters {
    std::mutex lock;
    iconv_t toUtf8 = iconv_open("UTF-8", "CP932");
    iconv_t toSjis = iconv_open("CP932", "UTF-8");
};

Converters& Conv() {
    static Converters c;
    return c;
}

// Runs one conversion. On an invalid or unconvertible sequence calls onBad,
// which may append a replacement and returns how many input bytes to skip
// (0 aborts the conversion).
template <typename OnBad>
bool Run(iconv_t cd, std::string_view in, std::string& out, OnBad onBad) {
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buf[1024];
    while (srcLeft > 0) {
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, static_cast<size_t>(dst - buf));
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            size_t skip = onBad(out, srcLeft);
            if (skip == 0) return false;
            src += skip;
            srcLeft -= skip;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buf, static_cast<size_t>(dst - buf));
    return true;
}

}  // namespace

std::string SjisToUtf8(std::string_view sjis) {
    Converters& c = Conv();
    std::lock_guard<std::mutex> guard(c.lock);
    std::string out;
    out.reserve(sjis.size() * 3 / 2);
    Run(c.toUtf8, sjis, out, [](std::string& o, size_t) {
        o += "\xEF\xBF\xBD";
        return size_t{1};
    });
    return out;
}

std::optional<std::string> Utf8ToSjis(std::string_view utf8) {
    Converters& c = Conv();
    std::lock_guard<std::mutex> guard(c.lock);
    std::string out;
    out.reserve(utf8.size());
    if (!Run(c.toSjis, utf8, out, [](std::string&, size_t) { return size_t{0}; })) {
        return std::nullopt;
    }
    return out;
}

}  // namespace nv
