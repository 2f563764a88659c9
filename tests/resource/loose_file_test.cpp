/*
 * Tests how game-style project names, with backslashes and possibly legacy-encoded bytes, become
 * host-relative paths, and how LoadProjectFile and LocateProjectFile find files through that
 * mapping. Loose files in the game folder are matched case-insensitively, while memory and
 * preloaded sources take precedence over disk. The message table loader reads its file through the
 * same access path. Outcomes are observed through the FileRef fields, g_report.reportCount,
 * LastCode and g_run.stop, with files placed under the fixture's dir by WriteFile.
 */
#include <gtest/gtest.h>

#include "base/bytes.h"
#include "resource/loose_file.h"
#include "resource_fixture.h"
#include "script/message_table_load.h"

namespace nv {
namespace {

using testing::GameFolderTest;

// Backslashes become slashes and "." segments are kept. A ".." segment, a leading separator, a
// drive prefix, an empty name, a trailing separator or an embedded NUL are all refused. A name
// that merely starts with ".." but is not a whole ".." segment is accepted. The multibyte case
// shows a trail byte equal to a backslash is kept as text and the name is re-encoded.
TEST(ProjectNameToHost, SeparatorsBecomeSlashesAndEscapesAreRefused) {
    struct Case {
        std::string_view name;
        std::string_view host;  // "" = refused
    };
    const Case cases[] = {
        {"nvbin\\nvc.nbn", "nvbin/nvc.nbn"},
        {"cg/bg.png", "cg/bg.png"},
        {"a\\.\\b.png", "a/./b.png"},
        {"..\\secret.txt", ""},
        {"cg\\..\\..\\x", ""},
        {"cg/../x", ""},
        {"\\etc\\passwd", ""},
        {"/etc/passwd", ""},
        {"c:\\windows\\x.ini", ""},
        {"", ""},
        {"cg\\", ""},
        {std::string_view("a\0b", 3), ""},
        // "表" is 0x95 0x5C: its trail byte is not a separator.
        {"\x95\x5C.png", "\xE8\xA1\xA8.png"},
        {"..x\\y", "..x/y"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProjectNameToHostRelative(c.name), c.host) << c.name;
    }
}

class LooseFileTest : public GameFolderTest {};

TEST_F(LooseFileTest, LoadsWholeFileFromGameFolder) {
    // i*7 truncated to char walks through every byte value, since 7 is odd, so the loaded data
    // cannot match by accident; 70000 bytes also exceeds 16 bits.
    std::string body(70000, '\0');
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
    WriteFile("nvbin/nvc.nbn", body);
    FileRef ref;
    // The file is written with a forward slash but requested in backslash form, exercising the
    // name mapping on the way to disk.
    ASSERT_EQ(LoadProjectFile(ref, "nvbin\\nvc.nbn"), 0);
    EXPECT_EQ(ref.source, kSourceLoose);
    EXPECT_EQ(Str(ref.data), body);
    EXPECT_EQ(ref.size(), 70000);
    EXPECT_EQ(g_report.reportCount, 0);
}

// The outside file is created one level above dir, so the only thing stopping its load is name
// refusal. The "inside\..\inside" spelling is refused too, even though it would resolve back
// inside the folder.
TEST_F(LooseFileTest, NamesOutsideTheGameFolderAreNotFound) {
    WriteFile("inside/x.txt", "in");
    WriteFile("../outside-" + std::to_string(::getpid()) + ".txt", "out");
    FileRef ref;
    EXPECT_EQ(LoadProjectFile(ref, "..\\outside-" + std::to_string(::getpid()) + ".txt", false), -1);
    EXPECT_EQ(LoadProjectFile(ref, "inside\\..\\inside\\x.txt", false), -1);
    EXPECT_EQ(g_report.reportCount, 0);
    // The file lives outside the fixture folder, so it is removed here by hand.
    std::filesystem::remove(dir / ("../outside-" + std::to_string(::getpid()) + ".txt"));
}

// With the report flag false, a missing file fails silently. With it true, the failure is reported
// with code 104060, but the stop flag stays 0.
TEST_F(LooseFileTest, MissingFileReportsOnlyWhenAsked) {
    FileRef ref;
    EXPECT_EQ(LoadProjectFile(ref, "nvbin\\none.nbn", false), -1);
    EXPECT_EQ(g_report.reportCount, 0);
    EXPECT_EQ(LoadProjectFile(ref, "nvbin\\none.nbn", true), -1);
    EXPECT_EQ(LastCode(), 104060);
    EXPECT_EQ(g_run.stop, 0);
}

// A folder under the requested name is not located; 0 is the same result as for a name with no
// match at all.
TEST_F(LooseFileTest, FolderIsNotAFile) {
    std::filesystem::create_directories(dir / "nvbin" / "sub");
    FileRef ref;
    EXPECT_EQ(LocateProjectFile(ref, "nvbin\\sub"), 0);
}

// Matching ignores case in every segment and accepts "." segments. When several spellings exist,
// the exact one is taken first, and ".." stays refused even when the target exists.
TEST_F(LooseFileTest, NamesMatchFilesSpelledInAnotherCase) {
    WriteFile("CG/Title.PNG", "title");
    WriteFile("cg2/x.png", "lower");
    WriteFile("cg2/X.png", "upper");
    WriteFile("Se/Click.wav", "click");
    FileRef ref;
    struct Case {
        std::string_view name, want;  // "" = not found
    };
    const Case cases[] = {
        {"cg\\title.png", "title"},
        {"CG\\TITLE.PNG", "title"},
        {"cg/./Title.png", "title"},
        {"cg2\\x.png", "lower"},  // the exact spelling first
        {"cg2\\X.png", "upper"},
        {"se\\click.WAV", "click"},
        {"se\\click.ogg", ""},
        {"sound\\click.wav", ""},
        {"cg\\..\\Se\\Click.wav", ""},  // still refused
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int rc = LoadProjectFile(ref, std::string(c.name), false);
        if (c.want.empty()) {
            EXPECT_EQ(rc, -1);
        } else {
            ASSERT_EQ(rc, 0);
            EXPECT_EQ(ref.source, kSourceLoose);
            EXPECT_EQ(Str(ref.data), c.want);
        }
    }
    EXPECT_EQ(g_report.reportCount, 0);
    // Of two entries that differ only in case, the first in byte order.
    std::filesystem::remove(dir / "cg2" / "x.png");
    WriteFile("cg2/x.PNG", "mixed");
    ASSERT_EQ(LoadProjectFile(ref, "cg2\\x.png"), 0);
    EXPECT_EQ(Str(ref.data), "upper");
}

// The memory entry is stored in upper case yet still matches, so memory names are compared
// case-insensitively. Adding a preloaded entry then overrides the memory file, and the FileRef
// reports its kind, group 2 and index 0 within that group.
TEST_F(LooseFileTest, MemoryAndPreloadedFilesComeFirst) {
    WriteFile("cg/a.png", "disk");
    g_fileSources.memoryFiles.push_back({"CG\\A.PNG", {'m', 'e', 'm'}});
    FileRef ref;
    ASSERT_EQ(LoadProjectFile(ref, "cg\\a.png"), 0);
    EXPECT_EQ(ref.source, kSourceMemory);
    EXPECT_EQ(Str(ref.data), "mem");
    g_fileSources.preload[2].push_back({"cg\\a.png", kKindPng, {'p', 'r', 'e'}});
    ASSERT_EQ(LoadProjectFile(ref, "cg\\a.png"), 0);
    EXPECT_EQ(ref.source, kSourcePreloaded);
    EXPECT_EQ(ref.kind, kKindPng);
    EXPECT_EQ(ref.preloadGroup, 2);
    EXPECT_EQ(ref.preloadIndex, 0);
    EXPECT_EQ(Str(ref.data), "pre");
}

// The table bytes are eight zero bytes, a u32 of 1, four zero bytes, then the id 123456 and a
// NUL-terminated string.
TEST_F(LooseFileTest, MessageTableLoadsThroughFileAccess) {
    ByteWriter w;
    w.zeros(8);
    w.u32(1);
    w.zeros(4);
    w.u32(123456);
    w.cstr("custom text");
    WriteFile("nvbin/nve.nbn", w.out);
    ASSERT_EQ(LoadMessageTable(), 0);
    EXPECT_EQ(MessageText(123456), "custom text");
}

// A missing table gives the same 104060 code as any missing file. Sixteen bytes whose u32 at
// offset 8 is 5, with no records following, fail with 104010 and also set g_run.stop.
TEST_F(LooseFileTest, MessageTableMissingOrTruncatedFails) {
    EXPECT_EQ(LoadMessageTable(), -1);
    EXPECT_EQ(LastCode(), 104060);
    WriteFile("nvbin/nve.nbn", std::string("\0\0\0\0\0\0\0\0\x05\0\0\0\0\0\0\0", 16));
    EXPECT_EQ(LoadMessageTable(), -1);
    EXPECT_EQ(LastCode(), 104010);
    EXPECT_EQ(g_run.stop, 1);
}

}  // namespace
}  // namespace nv
