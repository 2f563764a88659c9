// A temporary game folder with captured reports, for file-access tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/report.h"
#include "core/run_flags.h"
#include "resource/file_access.h"
#include "resource/pack_index.h"

namespace nv::testing {

// Every report that reaches the present hook is appended here in order. The members are static so
// that a plain function pointer can reach them, and SetUp clears them before each test.
struct ReportLog {
    static inline std::vector<int> codes;
    static inline std::vector<std::string> texts;
    static void Present(int code, const std::string& report) {
        codes.push_back(code);
        texts.push_back(report);
    }
};

class GameFolderTest : public ::testing::Test {
protected:
    std::filesystem::path dir;

    void SetUp() override {
        // The folder name joins the process id with the test name, so separate tests and
        // concurrent test processes never share a folder. remove_all clears whatever an earlier
        // run left behind before the folder is recreated empty.
        auto base = std::filesystem::temp_directory_path() /
                    ("nvrt-res-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(base);
        std::filesystem::create_directories(base);
        dir = base;
        // Every global that file access, the pack index, reports and run flags read is reset here,
        // so no state carries over from the previous test.
        g_files = FileAccessPaths{};
        g_files.gameFolder = dir.string();
        g_fileSources = ProjectFileSources{};
        ClearPackIndex();
        ResetReports();
        g_run = {};
        ReportLog::codes.clear();
        ReportLog::texts.clear();
        // The hook is installed after ResetReports and the log clears, so every report made during
        // the test is captured in ReportLog.
        g_report.present = &ReportLog::Present;
    }
    void TearDown() override {
        ClearPackIndex();
        g_files = FileAccessPaths{};
        g_fileSources = ProjectFileSources{};
        ResetReports();
        g_run = {};
        // The error_code overload keeps TearDown from throwing if the folder is already gone or
        // cannot be removed.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Codes of every report made (reporter only shows the first; the log
    // keeps the last code too).
    int LastCode() const { return g_report.lastCode; }

    void WriteFile(const std::string& rel, const std::string& bytes) {
        auto p = dir / rel;
        std::filesystem::create_directories(p.parent_path());
        // Binary mode writes the bytes unchanged. The temporary stream closes at the end of the
        // statement, so the file is complete before the test reads it.
        std::ofstream(p, std::ios::binary) << bytes;
    }
    void WriteFile(const std::string& rel, const std::vector<uint8_t>& bytes) {
        WriteFile(rel, std::string(bytes.begin(), bytes.end()));
    }
    static std::string Str(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }
};

}  // namespace nv::testing
