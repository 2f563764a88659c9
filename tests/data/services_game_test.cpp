// A game using the system services together, run headless: it reads a CSV
// table into a text array, asks for a name in the input dialog with a name
// from the table as the initial text, and exports a screenshot of its screen
// (the root group composed into a layer) under that name.
#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/report.h"
#include "graphics/image/image_decode.h"
#include "support/bmp.h"
#include "support/game_run.h"

namespace {

namespace fs = std::filesystem;
using nv::test::Bmp24;
using nv::test::BuildAndRunGame;
using nv::test::GameRun;
using nv::test::MakeGameSource;
using nv::test::ReadAll;

struct Picture {
    nv::DecodedImage img;
    uint32_t At(int x, int y) const {
        const uint8_t* p = img.pixels + (static_cast<size_t>(y) * img.width + x) * 4;
        return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
    }
};

bool LoadPng(const fs::path& file, const std::string& bytes, Picture& out) {
    nv::ResetReports();
    const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return nv::DecodePng(data, file.string().c_str(), out.img) == 0;
}

TEST(ServicesGame, CsvTableDialogAndScreenshot) {
    const fs::path dir = MakeGameSource("services", "game", R"(
global text $rows[12] = "-"
global int $n = 0
global text $name = "-"
global int $answered = 0
SYSTEM_START:
  LAYER path="bg" file="cg/bg" priority=1
  LAYER path="spot" file="cg/spot" priority=2 x=8 y=4
  CSV_COUNT file="data/cast.csv" enable result->$n
  CSV_READ file="data/cast.csv" result->$rows
  DIALOG caption="Name" message="Who walks today?" input_mode initial_text=$rows[4] max_length=8 input_result->$name result->$answered
  FILE_OP folder="shots" make_folder
  LAYER_IMAGE source=":W0/" dest="shot" copy
  LAYER path="shot" visible=0
  FILE_OP path="shots/" + $name export_layer="shot"
  END
)", "width = 128\nheight = 48\n");
    fs::create_directories(dir / "src" / "data");
    std::ofstream(dir / "src" / "data" / "cast.csv") << "id,name\r\n1,Aoi\r\n2,Haru\r\n";
    nv::test::WriteBytes(dir / "src" / "cg" / "bg.bmp", Bmp24(128, 48, 0x20, 0x30, 0xC0));
    nv::test::WriteBytes(dir / "src" / "cg" / "spot.bmp", Bmp24(4, 4, 0xE0, 0x10, 0x10));

    // The first run takes the table's name as it is; the second types another
    // (cut at the dialog's 8 bytes).
    const struct {
        const char* answer;
        const char* name;
        const char* file;
    } runs[] = {{"ok", "Aoi", "aoi.png"}, {"'text=Haruka Sakura'", "Haruka S", "haruka s.png"}};
    for (const auto& run : runs) {
        fs::remove_all(dir / "out");
        const GameRun g = BuildAndRunGame(dir, std::string("--frames 3 --answer ") + run.answer);
        ASSERT_EQ(g.exitCode, 0) << g.err;
        // The table: two fields and the line marker per row, nine elements.
        EXPECT_NE(g.vars.find(R"("values": [9])"), std::string::npos) << g.vars;
        EXPECT_NE(g.vars.find(R"("values": ["id", "name", "\r", "1", "Aoi", "\r", "2", "Haru", "\r", "-", "-", "-"])"),
                  std::string::npos)
            << g.vars;
        EXPECT_NE(g.vars.find(std::string("\"values\": [\"") + run.name + "\"]"), std::string::npos) << g.vars;
        EXPECT_NE(g.vars.find(R"("values": [1])"), std::string::npos) << g.vars;
        // The screenshot: the whole 128 x 48 screen, the spot over the background.
        const fs::path shot = dir / "out" / "shots" / run.file;
        const std::string bytes = ReadAll(shot);
        ASSERT_FALSE(bytes.empty()) << shot;
        Picture pic;
        ASSERT_TRUE(LoadPng(shot, bytes, pic)) << shot;
        EXPECT_EQ(pic.img.width, 128);
        EXPECT_EQ(pic.img.height, 48);
        EXPECT_EQ(pic.At(1, 1), 0xC03020u) << std::hex << pic.At(1, 1);
        EXPECT_EQ(pic.At(9, 5), 0x1010E0u) << std::hex << pic.At(9, 5);
        EXPECT_EQ(pic.At(12, 8), 0xC03020u) << std::hex << pic.At(12, 8);
    }
    fs::remove_all(dir);
}

}  // namespace
