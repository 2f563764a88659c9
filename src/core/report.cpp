/*
 * Builds and shows numbered reports. Texts come from the built-in UTF-8 strings, converted once to
 * Shift-JIS, or from the parsed project table. FormatReport walks a format text and hands each
 * recognised conversion, with the next typed argument, to RenderOne. Formatted optionally prefixes
 * the script location header. Show stores the result in g_report and sets or clears g_run.stop,
 * and only the run's first report reaches the presenter or stderr.
 */
#include "core/report.h"

#include <array>
#include <cinttypes>
#include <cstdio>
#include <mutex>

#include "base/bytes.h"
#include "base/sjis.h"
#include "base/textconv.h"
#include "core/run_flags.h"

namespace nv {

namespace {

// Pairs a code with its UTF-8 text; the Shift-JIS form is kept in SjisTexts at the same index.
struct BuiltIn {
    Msg code;
    const char* utf8;
};

// Texts that can be needed before or while the message table is read. They win
// over the table.
constexpr BuiltIn kBuiltIns[] = {
    {Msg::LicenceNotice,
     "nvrt uses the following libraries:\n"
     "zlib (c) Jean-loup Gailly and Mark Adler - zlib License\n"
     "libpng (c) the PNG Reference Library Authors - libpng License\n"
     "libjpeg-turbo, based in part on the work of the Independent JPEG Group - IJG License\n"
     "libogg, libvorbis (c) Xiph.Org Foundation - BSD License\n"
     "SDL2 (c) Sam Lantinga - zlib License\n"
     "FreeType (c) The FreeType Project - FreeType License\n"
     "Fontconfig (c) Keith Packard and others - MIT License\n"
     "FFmpeg (c) the FFmpeg developers - LGPL 2.1 or later"},
    {Msg::OutOfMemory, "メモリ不足です。"},
    {Msg::FileUnreadable, "[%s]ファイルを\n読み込めませんでした。"},
    {Msg::NoMemoryForFile, "メモリ不足のため[%s]ファイルを\n読み込めませんでした。"},
    {Msg::FileMissing, "[%s]ファイルが\n存在しません。"},
    {Msg::PackEntryDamaged,
     "パックファイル中に破損ファイルが見つかりました。\n\nPacFile = %s\nFile = %s"},
    {Msg::TooManyFolders, "フォルダの数が多すぎます。"},
    {Msg::FoldersTooDeep, "フォルダの階層が深すぎます。"},
    {Msg::PackFormatMismatch, "パックファイル仕様が現在の仕様と一致しません。\n\n[%s]"},
    {Msg::TooManyPacks, "パックファイルを同時に扱えるのは %d 個までです。"},
    {Msg::TooManyPackEntries, "パックファイル内に含まれるファイルが、合計 %d 個を超えました。"},
    {Msg::DuplicatePackEntry, "パックファイル内のファイル\n[%s]が\n重複しています。"},
    {Msg::UnpackFailed, "メモリ不足により\n[%s]ファイルを展開出来ませんでした。"},
    {Msg::UnpackBufferTooSmall,
     "[内部エラー]\n\nバッファ不足により\n[%s]ファイルを展開出来ませんでした。"},
    {Msg::PackOpenFailed, "[内部エラー]\n\nパックファイル[%s]が\nオープンできませんでした。"},
};

constexpr const char* kUnknownCodeText =
    "[内部エラー]\n\nエラー文字列の指定ミスです。\nシステム開発者までお問い合わせください。";

constexpr const char* kScriptHeader = "[対象ファイル]\n%s\n\n[場所]\n%d 行目\n\n[内容]\n\n";

// Holds the Shift-JIS forms of every built-in text, the unknown-code text and the script header,
// converted in the constructor.
struct SjisTexts {
    std::array<std::string, std::size(kBuiltIns)> builtIn;
    std::string unknown;
    std::string header;
    SjisTexts() {
        for (size_t i = 0; i < std::size(kBuiltIns); ++i) {
            builtIn[i] = Utf8ToSjis(kBuiltIns[i].utf8).value();
        }
        unknown = Utf8ToSjis(kUnknownCodeText).value();
        header = Utf8ToSjis(kScriptHeader).value();
    }
};

// Function-local static: the conversion runs once, on the first call.
const SjisTexts& Texts() {
    static const SjisTexts t;
    return t;
}

// printf into a string of whatever length the conversion needs.
template <typename T>
void AppendFormatted(std::string& out, const char* fmt, T value) {
    // A null buffer makes snprintf return the needed length without writing; n <= 0 (empty output
    // or an encoding error) appends nothing. The extra byte is room for the terminator snprintf
    // writes, trimmed off again; "%5d" with 42 gives n = 5.
    int n = std::snprintf(nullptr, 0, fmt, value);
    if (n <= 0) return;
    size_t at = out.size();
    out.resize(at + static_cast<size_t>(n) + 1);
    std::snprintf(out.data() + at, static_cast<size_t>(n) + 1, fmt, value);
    out.resize(at + static_cast<size_t>(n));
}

bool IsRealConv(char c) { return c == 'f' || c == 'e' || c == 'g' || c == 'E' || c == 'G'; }

// Renders one conversion `conv` with the sanitised flags/width/precision in
// `flagsAndLength` ('L' marks a 64-bit length), taking the argument in its own kind when
// the conversion expects another.
void RenderOne(std::string& out, std::string_view flagsAndLength, char conv, const ReportArg& arg) {
    // 'L' is FormatReport's own 64-bit marker, not printf's long double; it is stripped before the
    // printf format is built.
    bool wide = flagsAndLength.find('L') != std::string_view::npos;
    std::string flags;
    for (char ch : flagsAndLength) {
        if (ch != 'L') flags += ch;
    }
    char fmt[48];
    if (arg.kind == ReportArg::Kind::Text) {
        // The text is copied, never interpreted; width and precision apply.
        std::string s(arg.s);
        // Any conversion letter prints a text argument as %s. The copy supplies the terminator a
        // string_view may lack.
        std::snprintf(fmt, sizeof fmt, "%%%ss", flags.c_str());
        AppendFormatted(out, fmt, s.c_str());
        return;
    }
    // 's' with a number picks the number's own form: 'g' for a real, 'd' for an integer.
    if (conv == 's') conv = arg.kind == ReportArg::Kind::Real ? 'g' : 'd';
    if (arg.kind == ReportArg::Kind::Real || IsRealConv(conv)) {
        // A real argument under an integer conversion prints as 'f'; an integer under a real
        // conversion is converted to double.
        if (!IsRealConv(conv)) conv = 'f';
        double v = arg.kind == ReportArg::Kind::Real ? arg.d : static_cast<double>(arg.i);
        std::snprintf(fmt, sizeof fmt, "%%%s%c", flags.c_str(), conv);
        AppendFormatted(out, fmt, v);
    } else if (conv == 'c') {
        // 'c' appends the low byte directly, ignoring flags and width.
        out += static_cast<char>(arg.i);
    } else if (conv == 'd' || conv == 'i') {
        // Without a 64-bit length the argument is an int, as in the original reports.
        long long v = wide ? arg.i : static_cast<long long>(static_cast<int32_t>(arg.i));
        // The value is always passed as long long with "ll", so the printf type matches whatever
        // the length was. For example i = 0x100000005 without 'L' prints 5.
        std::snprintf(fmt, sizeof fmt, "%%%sll%c", flags.c_str(), conv);
        AppendFormatted(out, fmt, v);
    } else {
        unsigned long long v = static_cast<unsigned long long>(arg.i);
        // Unsigned conversions (u, x, X, o) keep only 32 bits unless 64-bit: -1 under %u prints
        // 4294967295.
        if (!wide) v &= 0xFFFFFFFFull;
        std::snprintf(fmt, sizeof fmt, "%%%sll%c", flags.c_str(), conv);
        AppendFormatted(out, fmt, v);
    }
}

// Every report overwrites the buffer and sets or clears the stop flag, but only the one that finds
// reportCount at 0 is presented.
std::string Show(int code, Then then, std::string report) {
    g_report.buffer = report;
    g_report.lastCode = code;
    g_run.stop = static_cast<uint8_t>(then == Then::Stop);
    if (g_report.reportCount++ == 0) {
        if (g_report.present) {
            g_report.present(code, g_report.buffer);
        } else {
            std::fprintf(stderr, "nvrt: error %d\n%s\n", code, SjisToUtf8(g_report.buffer).c_str());
        }
    }
    return report;
}

std::string Formatted(int code, std::initializer_list<ReportArg> args, bool withHeader) {
    // Cleared first, so a SystemError or a header-less ScriptError leaves lastFile "" and lastLine
    // 1.
    g_report.lastFile.clear();
    g_report.lastLine = 1;
    std::string text(MessageText(code));
    std::string report;
    std::string file;
    int line = 1;
    if (withHeader && g_report.locate && g_report.locate(&file, &line)) {
        // File then line, matching the header's %s and %d.
        const ReportArg headerArgs[] = {file, line};
        report = FormatReport(Texts().header, headerArgs);
        g_report.lastFile = file;
        g_report.lastLine = line;
    }
    report += FormatReport(text, std::span(args.begin(), args.size()));
    return report;
}

}  // namespace

// Layout: 8 skipped bytes, a u32 count, 4 skipped bytes, then count entries of a u32 code and a C
// string. The table is built locally, so a failure leaves g_report.table empty. Entries past
// kMessageTableLimit are still read, so a short image still fails, but are not kept.
int ParseMessageTable(std::span<const uint8_t> image) {
    g_report.table.clear();
    ByteReader r(image);
    r.skip(8);
    uint32_t count = r.u32();
    r.skip(4);
    if (r.failed) return -1;
    std::vector<std::pair<uint32_t, std::string>> table;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t code = r.u32();
        std::string_view text = r.cstr();
        if (r.failed) return -1;
        if (table.size() < kMessageTableLimit) table.emplace_back(code, std::string(text));
    }
    g_report.table = std::move(table);
    return 0;
}

// Built-ins are searched first, so they win. For a duplicated table code the first entry wins. The
// view points into Texts() or g_report.table, so ParseMessageTable and ResetReports end its life.
std::string_view MessageText(int code) {
    const SjisTexts& t = Texts();
    for (size_t i = 0; i < std::size(kBuiltIns); ++i) {
        if (MsgNumber(kBuiltIns[i].code) == code) return t.builtIn[i];
    }
    for (const auto& [c, text] : g_report.table) {
        if (static_cast<int>(c) == code) return text;
    }
    return t.unknown;
}

std::string FormatReport(std::string_view format, std::span<const ReportArg> args) {
    std::string out;
    // Index of the next unused argument; arguments are taken strictly in order.
    size_t next = 0;
    for (size_t i = 0; i < format.size();) {
        char c = format[i];
        if (c != '%') {
            // A double-byte character is copied whole: its trail byte may be '%'.
            size_t n = SjisCharLen(format, i);
            out.append(format.substr(i, n));
            i += n;
            continue;
        }
        size_t j = i + 1;
        // "%%" prints one '%' and takes no argument.
        if (j < format.size() && format[j] == '%') {
            out += '%';
            i = j + 1;
            continue;
        }
        std::string conversion;
        while (j < format.size() && std::string_view("-+ #0").find(format[j]) != std::string_view::npos) {
            conversion += format[j++];
        }
        // Width and precision are capped so one conversion cannot blow up the report.
        auto digits = [&](void) {
            std::string d;
            while (j < format.size() && format[j] >= '0' && format[j] <= '9') d += format[j++];
            // More than three digits become 999: "%12345d" renders with width 999.
            if (d.size() > 3) d = "999";
            return d;
        };
        conversion += digits();
        if (j < format.size() && format[j] == '.') {
            ++j;
            conversion += '.';
            conversion += digits();
        }
        bool wide = false;
        while (j < format.size()) {
            // "I64" and "ll" mark 64-bit; a lone 'l', 'h' or 'z' is skipped without effect.
            if (format.substr(j, 3) == "I64") {
                wide = true;
                j += 3;
            } else if (format[j] == 'l' || format[j] == 'h' || format[j] == 'z') {
                if (format[j] == 'l' && j + 1 < format.size() && format[j + 1] == 'l') wide = true;
                ++j;
            } else {
                break;
            }
        }
        if (j >= format.size()) {
            // A conversion cut off by the end of the text is copied verbatim from its '%'.
            out.append(format.substr(i));
            break;
        }
        char conv = format[j];
        i = j + 1;
        if (std::string_view("diuxXoscfeEgG").find(conv) == std::string_view::npos) {
            continue;  // unknown conversion: dropped, and no argument is taken
        }
        // The conversion is consumed either way, so later conversions still line up with nothing.
        if (next >= args.size()) continue;  // missing argument prints nothing
        if (wide) conversion += 'L';
        RenderOne(out, conversion, conv, args[next++]);
    }
    return out;
}

int ScriptError(Msg code, Then then, std::initializer_list<ReportArg> args) {
    // Same as SystemError except for the location header.
    Show(MsgNumber(code), then, Formatted(MsgNumber(code), args, true));
    return -1;
}

int SystemError(Msg code, Then then, std::initializer_list<ReportArg> args) {
    Show(MsgNumber(code), then, Formatted(MsgNumber(code), args, false));
    return -1;
}

// The locate and present hooks are left as they are.
void ResetReports() {
    g_report.table.clear();
    g_report.buffer.clear();
    g_report.lastFile.clear();
    g_report.lastLine = 1;
    g_report.lastCode = 0;
    g_report.reportCount = 0;
}

}  // namespace nv
