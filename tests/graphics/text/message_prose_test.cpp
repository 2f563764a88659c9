// Real Japanese prose through the message display: the text of an installed
// Japanese manual page (manpages-ja), converted to code page 932 with iconv,
// typeset paragraph by paragraph into a message layer. Every character must
// come out whole and inside the layer, wrapped lines must follow the
// line-breaking rules, and the glyphs come from the installed IPA fonts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/sjis.h"
#include "message_test_util.h"
#include "support/process.h"

namespace nv::message_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kManPage = "/usr/share/man/ja/man1/bash.1.gz";

// Roff source (Shift-JIS) to paragraphs of plain text: request lines and
// blank lines end a paragraph, font and character escapes are removed.
// Walks whole characters, so a trail byte 0x5C is never taken for an escape.
std::vector<std::string> Paragraphs(const std::string& roff) {
    std::vector<std::string> out;
    std::string para;
    auto flush = [&] {
        bool wide = false;
        for (char c : para) wide = wide || IsSjisLead(c);
        if (wide) out.push_back(para);
        para.clear();
    };
    size_t start = 0;
    while (start < roff.size()) {
        size_t end = roff.find('\n', start);
        if (end == std::string::npos) end = roff.size();
        const std::string_view line(roff.data() + start, end - start);
        start = end + 1;
        if (line.empty() || line[0] == '.' || line[0] == '\'') {
            flush();
            continue;
        }
        std::string text;
        for (size_t i = 0; i < line.size();) {
            const size_t n = SjisCharLen(line, i);
            if (n == 1 && line[i] == '\\' && i + 1 < line.size()) {
                const char e = line[i + 1];
                if (e == 'f') i += 3;                        // \fB \fR \fI \fP
                else if (e == '(') i += 4;                   // \(xx
                else if (e == '-' || e == 'e') text += e == '-' ? '-' : '\\', i += 2;
                else i += 2;                                 // \& \  \, \/ ...
                continue;
            }
            text.append(line.substr(i, n));
            i += n;
        }
        // Japanese lines join without a space; others keep one.
        if (!para.empty() && !IsSjisLead(para.back()) && !text.empty() && !IsSjisLead(text[0])) para += ' ';
        para += text;
    }
    flush();
    return out;
}

class MessageProse : public MessageLayerFixture {};

TEST_F(MessageProse, ManualPageTypesetsWithTheLineBreakingRules) {
    ASSERT_TRUE(fs::exists(kManPage)) << "manpages-ja is needed (scripts/install-deps.sh)";
    const fs::path tmp = fs::temp_directory_path() / ("nvrt_prose_" + std::to_string(::getpid()) + ".txt");
    ASSERT_EQ(test::Shell(std::string("zcat ") + kManPage + " | iconv -c -f UTF-8 -t CP932 > " + tmp.string()), 0);
    const std::string roff = test::ReadAll(tmp);
    fs::remove(tmp);
    const std::vector<std::string> paras = Paragraphs(roff);
    ASSERT_GT(paras.size(), 100u);

    // 482 pixels: 30 cells and two spare pixels, an uneven edge on purpose.
    constexpr int kW = 482, kH = 2400;
    Attach(kW, kH);
    int chars = 0, wrapped = 0, lastColumnKeeps = 0, bracketMoves = 0, forcedStarts = 0;
    for (size_t p = 0; p < paras.size(); ++p) {
        const std::string text(SjisTruncate(paras[p], 6000));
        ClearMessageBlock();
        AppendMessageCode(kMsgPage);
        for (size_t i = 0; i < text.size();) {
            const std::string_view piece = SjisTruncate(std::string_view(text).substr(i), kMessagePieceMax);
            AppendMessageChars(piece, true);
            i += piece.size();
        }
        AppendMessageCode(kMsgEnd);
        const std::string shown(g_message.text.data(), static_cast<size_t>(g_message.textLength));
        const Layout lay = TypesetStepwise(*this);
        SCOPED_TRACE("paragraph " + std::to_string(p) + ": " + SjisToUtf8(text.substr(0, 60)));
        ASSERT_TRUE(lay.allInked) << lay.problem;
        // Nothing dropped, nothing split: the characters put down are the text.
        std::string joined;
        for (const Line& l : lay.lines) joined += l.text;
        ASSERT_EQ(joined, shown);
        for (size_t li = 0; li < lay.lines.size(); ++li) {
            const Line& l = lay.lines[li];
            for (const Placed& c : l.chars) {
                ASSERT_TRUE(c.ch.size() == 1 || (c.ch.size() == 2 && IsSjisLead(c.ch[0])));
                ASSERT_LE(c.x + kCell, kW);
                chars++;
            }
            if (li + 1 == lay.lines.size()) break;
            // A wrapped line.
            ++wrapped;
            const Line& next = lay.lines[li + 1];
            const Placed& last = l.chars.back();
            const uint16_t lastCode =
                last.ch.size() == 2 ? static_cast<uint16_t>((uint8_t(last.ch[0]) << 8) | uint8_t(last.ch[1])) : 0;
            const Placed& first = next.chars.front();
            const uint16_t firstCode =
                first.ch.size() == 2 ? static_cast<uint16_t>((uint8_t(first.ch[0]) << 8) | uint8_t(first.ch[1])) : 0;
            EXPECT_FALSE(IsOpeningBracket(lastCode)) << "line " << li << " ends with " << SjisToUtf8(last.ch);
            const bool lastColumn = last.x + 2 * kCell + 2 >= kW;
            if (IsNoBreakBefore(lastCode) && lastColumn) ++lastColumnKeeps;
            if (IsOpeningBracket(firstCode)) ++bracketMoves;
            if (IsNoBreakBefore(firstCode)) {
                // Only when the character before it already took the last
                // column kept for such characters.
                ++forcedStarts;
                EXPECT_TRUE(IsNoBreakBefore(lastCode) && lastColumn)
                    << "line " << li + 1 << " starts with " << SjisToUtf8(first.ch);
            }
            // No early break: at most the three columns of a moved bracket stay empty.
            EXPECT_GE(last.x + 4 * kCell + kCell + 2, kW) << "short line " << li << ": " << SjisToUtf8(l.text);
        }
    }
    // The prose exercised the rules.
    EXPECT_GT(chars, 20000);
    EXPECT_GT(wrapped, 500);
    EXPECT_GT(lastColumnKeeps, 20);
    EXPECT_GT(bracketMoves, 0);
    RecordProperty("characters", chars);
    RecordProperty("forced_starts", forcedStarts);
}

}  // namespace
}  // namespace nv::message_test
