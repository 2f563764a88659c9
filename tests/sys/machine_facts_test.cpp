/*
 * Tests the parsers behind PosixMachineFacts on fixed texts in the cpuinfo, meminfo and os-release
 * line formats, then checks the live result against facts this process can check for itself, such
 * as its effective user id.
 */
#include "sys/posix/machine_facts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace nv {
namespace {

// Only the first processor's block counts. Flags match as whole words, so "mmxext", "sse4_1" or
// "sse2" never count as "mmx" or "sse". An ARM "Features" line is not read as flags. Lines without
// a colon are skipped without harm.
TEST(MachineFacts, CpuInfoTakesTheFirstProcessorAndWholeFlagWords) {
    const struct {
        const char* name;
        const char* text;
        std::string cpu;
        bool mmx, sse, sse2;
    } cases[] = {
        {"two processors, the first counts",
         "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: First CPU @ 3.00GHz\n"
         "flags\t\t: fpu mmx sse sse2 ssse3\n\nprocessor\t: 1\nmodel name\t: Second\nflags\t\t: fpu\n",
         "First CPU @ 3.00GHz", true, true, true},
        // "sse4_1" and "sse2" do not make "sse"; the last word needs no space after it.
        {"only longer words", "model name: X\nflags: mmxext sse4_1 sse2\n", "X", false, false, true},
        {"no model name (an ARM board)", "processor : 0\nFeatures : fp asimd\n", "", false, false, false},
        {"CR LF and no final line feed", "model name : Y\r\nflags : sse mmx", "Y", true, true, false},
        {"lines without a separator", "garbage\n\n:\nflags", "", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SysMachineFacts f;
        // The fields ParseCpuInfo does not set keep SysMachineFacts' defaults, which the expected
        // empty name and false flags rely on.
        ParseCpuInfo(c.text, &f);
        EXPECT_EQ(f.cpuName, c.cpu);
        EXPECT_EQ(f.mmx, c.mmx);
        EXPECT_EQ(f.sse, c.sse);
        EXPECT_EQ(f.sse2, c.sse2);
    }
}

// Both MemTotal and MemAvailable are needed, in kB, and each is multiplied by 1024: 16303276 kB
// becomes 16694554624 bytes. MemFree is ignored, another unit fails, and a count too big for 64
// bits of bytes fails.
TEST(MachineFacts, MemInfoNeedsBothCountsInKilobytes) {
    const struct {
        const char* name;
        const char* text;
        bool ok;
        uint64_t total, avail;
    } cases[] = {
        {"usual", "MemTotal:       16303276 kB\nMemFree:  1 kB\nMemAvailable:   10485760 kB\n", true,
         16303276ull * 1024, 10485760ull * 1024},
        {"no MemAvailable", "MemTotal: 1024 kB\nMemFree: 512 kB\n", false, 0, 0},
        {"not a number", "MemTotal: lots kB\nMemAvailable: 1 kB\n", false, 0, 0},
        {"another unit", "MemTotal: 1 MB\nMemAvailable: 1 kB\n", false, 0, 0},
        {"too many digits to count in bytes", "MemTotal: 99999999999999999999 kB\nMemAvailable: 1 kB\n", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t total = 0, avail = 0;
        // The counts are compared only on success, since a failed parse promises nothing about
        // them.
        ASSERT_EQ(ParseMemInfo(c.text, &total, &avail), c.ok);
        if (c.ok) {
            EXPECT_EQ(total, c.total);
            EXPECT_EQ(avail, c.avail);
        }
    }
}

// PRETTY_NAME wins over NAME. Single or double quotes around the value are taken off, a CR before
// the line feed is dropped, and the last line needs no line feed. With no name at all the result
// is "".
TEST(MachineFacts, OsReleasePrefersThePrettyName) {
    const struct {
        const char* text;
        const char* want;
    } cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"NAME='Plain'\r\nID=plain\r\n", "Plain"},
        {"NAME=Bare", "Bare"},
        {"ID=none\n# comment\n", ""},
        {"PRETTY_NAME=\"\n", "\""},  // a lone quote is kept, not read past
    };
    for (const auto& c : cases) EXPECT_EQ(ParseOsRelease(c.text), c.want) << c.text;
}

TEST(MachineFacts, ThisMachine) {
    const SysMachineFacts f = PosixMachineFacts();
    // admin follows the effective user id: true only for root.
    EXPECT_EQ(f.admin, geteuid() == 0);
    EXPECT_GT(f.memTotalBytes, 0u);
    EXPECT_LE(f.memAvailBytes, f.memTotalBytes);
    // The kernel string starts with "Linux ".
    EXPECT_EQ(f.kernel.rfind("Linux ", 0), 0u) << f.kernel;
#if defined(__x86_64__)
    // Every x86-64 processor has both.
    EXPECT_TRUE(f.sse && f.sse2);
    EXPECT_FALSE(f.cpuName.empty());
#endif
}

}  // namespace
}  // namespace nv
