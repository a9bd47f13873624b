// tarnwick run with the board's screen, pins and clock, as a user runs it: CSUBs built by
// the real GNU Arm toolchain with the shipped board headers (found on the include path,
// the sources copied alone into a fresh folder), their pictures checked pixel for pixel
// by draw_check.py (Pillow) and their pin traces decoded by sigrok-cli.
#include <gtest/gtest.h>

#include <filesystem>

#include "support.h"

namespace {

namespace fs = std::filesystem;
using tarnwick::test::CliRun;
using tarnwick::test::ReadFile;
using tarnwick::test::RunProgram;
using tarnwick::test::RunTarnwick;
using tarnwick::test::WriteFile;

const fs::path kSource = TARNWICK_SOURCE_DIR;
// Debian's Python, where python3-pil is (a python3 earlier on PATH may lack Pillow).
const char* const kPython = "/usr/bin/python3";

// draw_check.py's verdict on a picture of fixtures/draw_calls.c.
CliRun DrawCheck(const fs::path& folder, const std::string& picture, const std::string& board) {
    return RunProgram(folder, {kPython, (kSource / "tests" / "tarnwick" / "draw_check.py").string(), picture, board,
                               (kSource / "src" / "emu" / "firmware_font.cpp").string()});
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class RunDevices : public ::testing::Test {
protected:
    std::string Copy(const fs::path& from) {
        fs::copy_file(from, dir_ / from.filename(), fs::copy_options::overwrite_existing);
        return from.filename().string();
    }
    CliRun Tarnwick(const std::vector<std::string>& args) { return RunTarnwick(dir_, args); }

    tarnwick::test::TempFolder tmp_{"run-devices"};
    const fs::path dir_ = tmp_.Path();
};

// Every drawing entry of each board (the CMM2 also through its frame buffer), against the
// same shapes drawn independently.
TEST_F(RunDevices, DrawingEntriesDrawWhatPillowDraws) {
    const std::string source = Copy(kSource / "tests" / "tarnwick" / "fixtures" / "draw_calls.c");
    for (const std::string board : {"picomite", "picomite-rp2350", "cmm2"}) {
        SCOPED_TRACE(board);
        const std::string picture = board + " shot.png";
        const CliRun run = Tarnwick({"run", source, "--board", board, "--screen", picture, "&HD0000000"});
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_TRUE(Has(run.out, board == "cmm2" ? "screen: 800x600 pixels written to " + picture
                                                 : "screen: 320x240 pixels written to " + picture))
            << run.out;
        const CliRun check = DrawCheck(dir_, picture, board);
        EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    }
    // The panel's size is the user's to give on the PicoMite; HRes and VRes follow it.
    const CliRun small =
        Tarnwick({"run", source, "--board", "picomite", "--screen-size", "400x300", "--screen", "small.png", "0"});
    ASSERT_EQ(small.exitCode, 0) << small.out << small.err;
    const CliRun check = DrawCheck(dir_, "small.png", "picomite");
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    // The check sees a wrong picture: the CMM2's shapes are not the PicoMite's.
    EXPECT_EQ(DrawCheck(dir_, "small.png", "cmm2").exitCode, 1);
}

// The colour of a pixel of a picture, "(r, g, b)" as Pillow gives it.
std::string PixelAt(const fs::path& folder, const std::string& picture, int x, int y) {
    const CliRun r = RunProgram(folder, {kPython, "-c",
                                         "import sys\nfrom PIL import Image\n"
                                         "print(Image.open(sys.argv[1]).convert('RGB').getpixel((int(sys.argv[2]), "
                                         "int(sys.argv[3]))))",
                                         picture, std::to_string(x), std::to_string(y)});
    return r.out;
}

// Every entry of each board's table through the shipped header, built in a folder that
// holds nothing but the source.
TEST_F(RunDevices, ShippedHeadersDeclareEveryEntryAndAreFoundFromAnyFolder) {
    const std::string source = Copy(kSource / "tests" / "tarnwick" / "fixtures" / "all_entries.c");
    for (const std::string board : {"cmm2", "picomite", "picomite-rp2350"}) {
        const CliRun built = Tarnwick({"merge", source, "--board", board});
        EXPECT_EQ(built.exitCode, 0) << board << "\n" << built.out << built.err;
    }
}

// The bundled drawing examples, as their BASIC programs call them.
TEST_F(RunDevices, DrawingExamplesDrawTheirPictures) {
    // The Mandelbrot set on a 64x48 panel: 3.5 across from -2.5, 224/4096 a pixel; the
    // middle of the cardioid (-0.25, 0) is in the set, the top left corner far outside.
    const std::string mandelbrot = Copy(kSource / "examples" / "picomite" / "mandelbrot.c");
    const CliRun drawn = Tarnwick(
        {"run", mandelbrot, "--board", "picomite", "--screen-size", "64x48", "--screen", "mandelbrot.png", "32"});
    ASSERT_EQ(drawn.exitCode, 0) << drawn.out << drawn.err;
    EXPECT_EQ(PixelAt(dir_, "mandelbrot.png", 41, 24), "(0, 0, 0)\n");
    EXPECT_NE(PixelAt(dir_, "mandelbrot.png", 0, 0), "(0, 0, 0)\n");
    // The ball straight into the CMM2's frame buffer at (100, 50): its middle is the
    // lightest shade ('h': 3 bits red 7, green 7, blue 2), its corner see-through; the
    // title under it in white from the font.
    const std::string blit = Copy(kSource / "examples" / "cmm2" / "blit.c");
    const CliRun ball = Tarnwick({"run", blit, "--board", "cmm2", "--screen", "ball.png", "&HD0000000", "100", "50"});
    ASSERT_EQ(ball.exitCode, 0) << ball.out << ball.err;
    EXPECT_EQ(PixelAt(dir_, "ball.png", 107, 57), "(255, 255, 170)\n");
    EXPECT_EQ(PixelAt(dir_, "ball.png", 100, 50), "(0, 0, 0)\n");
    const CliRun title = RunProgram(dir_, {kPython, "-c",
                                           "from PIL import Image\nim = Image.open('ball.png').convert('RGB')\n"
                                           "print(sum(im.getpixel((x, y)) == (255, 255, 255) for x in range(92, 124) "
                                           "for y in range(70, 82)))"});
    EXPECT_GT(std::stoi(title.out), 20) << "white pixels of the title \"CMM2\" under the ball";
}

// The bundled UART example's pin, decoded by sigrok-cli's UART decoder at 9600 baud: the
// bytes it was given, on both PicoMite chips (their SIO registers lie differently).
TEST_F(RunDevices, BitBangedUartDecodesToTheBytesSent) {
    const std::string source = Copy(kSource / "examples" / "picomite" / "uart_tx.c");
    for (const std::string board : {"picomite", "picomite-rp2350"}) {
        SCOPED_TRACE(board);
        const CliRun run = Tarnwick({"run", source, "--board", board, "--pins", "uart.vcd", "5", "Hi, 9600!"});
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_TRUE(Has(run.out, "changes of GP5 written to uart.vcd")) << run.out;
        EXPECT_TRUE(Has(ReadFile(dir_ / "uart.vcd"), "$var wire 1 ! GP5 $end"));
        const CliRun decoded = RunProgram(dir_, {"sigrok-cli", "-I", "vcd", "-i", "uart.vcd", "-P",
                                                 "uart:baudrate=9600:rx=GP5", "-A", "uart=rx-data"});
        ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
        std::string bytes;
        for (std::size_t at = decoded.out.find(": "); at != std::string::npos; at = decoded.out.find(": ", at + 1))
            bytes += static_cast<char>(std::stoi(decoded.out.substr(at + 2, 2), nullptr, 16));
        EXPECT_EQ(bytes, "Hi, 9600!") << decoded.out;
    }
}

// A loop whose cycles the Cortex-M0+ manual states, counted by the RP2040's model.
TEST_F(RunDevices, Rp2040CountsTheCyclesTheCoreManualStates) {
    const std::string source = Copy(kSource / "tests" / "tarnwick" / "fixtures" / "cycle_loop.S");
    const CliRun run = Tarnwick({"run", source, "--board", "picomite", "--timing", "--types", "INTEGER", "7"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(Has(run.out, "time: 802 cycles of the Cortex-M0+ at 133 MHz")) << run.out;
}

// Pins given from outside, constant or from a VCD, read back by PinRead and through SIO.
TEST_F(RunDevices, InputsFromPinOptionAndFromAVcd) {
    WriteFile(dir_ / "levels.c",
              "#include \"picomite.h\"\n"
              "void main(long long *viaPin, long long *viaSio, long long *later) {\n"
              "    ExtCfg(7, EXT_DIG_IN, 0);\n"  // pin 7 is GP5
              "    *viaPin = PinRead(7);\n"
              "    *viaSio = (SIO_GPIO_IN >> 6) & 1;\n"  // GP6
              "    uSec(2000);\n"
              "    *later = PinRead(7);\n"
              "}\n");
    WriteFile(dir_ / "levels.vcd",
              "$timescale 1us $end\n$scope module x $end\n$var wire 1 a GP5 $end\n$var wire 1 b GP6 $end\n"
              "$upscope $end\n$enddefinitions $end\n#0\n1a\n1b\n#1000\n0a\n");
    const CliRun fromVcd =
        Tarnwick({"run", "levels.c", "--board", "picomite", "--pins-in", "levels.vcd", "0", "0", "0"});
    ASSERT_EQ(fromVcd.exitCode, 0) << fromVcd.out << fromVcd.err;
    EXPECT_TRUE(Has(fromVcd.out, "argument 1 INTEGER: 1\n  argument 2 INTEGER: 1\n  argument 3 INTEGER: 0\n"))
        << fromVcd.out;
    const CliRun constant = Tarnwick({"run", "levels.c", "--board", "picomite", "--pin", "GP5=1", "0", "0", "0"});
    ASSERT_EQ(constant.exitCode, 0) << constant.err;
    EXPECT_TRUE(Has(constant.out, "argument 1 INTEGER: 1\n  argument 2 INTEGER: 0\n  argument 3 INTEGER: 1\n"))
        << constant.out;
}

// What the board cannot do stops the run with a message that names it, exit status 1.
TEST_F(RunDevices, ErrorsNameWhatIsWrong) {
    WriteFile(dir_ / "unknown.c",
              "#include \"picomite.h\"\nvoid main(void) { ((void (*)(void))CallTable[0xE0 / 4])(); }\n");
    WriteFile(dir_ / "ground.c", "#include \"picomite.h\"\nvoid main(void) { ExtCfg(3, EXT_DIG_OUT, 0); }\n");
    WriteFile(dir_ / "hook.c",
              "#include \"picomite.h\"\nstatic void tick(void) {}\nvoid main(void) { CFuncInt1 = tick; }\n");
    WriteFile(dir_ / "past end.c",
              "#include \"cmm2.h\"\nvoid main(long long *fb) {\n"
              "    ((volatile unsigned char *)(unsigned int)*fb)[HRes * VRes] = 1;\n}\n");
    // The run's own errors end with 1, mistakes on the command line with 2 (usage).
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    } cases[] = {
        {{"unknown.c", "--board", "picomite"},
         1,
         "calls entry 0xE0 of the function table, which tarnwick run does not know"},
        {{"ground.c", "--board", "picomite"},
         1,
         "passes ExtCfg pin 3, which is no I/O pin of the PicoMite (1-2, 4-7, 9-12, 14-17, 19-22, 24-27, 29, 31-32, "
         "34, 41-44; GP0 is pin 1)"},
        {{"hook.c", "--board", "picomite-rp2350"},
         1,
         "that is CFuncInt1 (entry 0xB8 of the function table), which tarnwick run does not emulate: an interrupt "
         "hook"},
        {{"past end.c", "--name", "PASTEND", "--board", "cmm2", "&HD0000000"},
         1,
         "writes address 0xD0075300: that is past the end of the frame buffer (800x600 pixels of 1 byte, "
         "0xD0000000 to 0xD0075300)"},
        {{"unknown.c", "--board", "picomite", "--screen", "no folder/shot.png"},
         1,
         "--screen: cannot write no folder/shot.png"},
        {{"unknown.c", "--board", "picomite", "--pin", "GP30=1"}, 2, "--pin: \"GP30\" is no I/O pin of the PicoMite"},
        {{"unknown.c", "--board", "picomite", "--pin", "GP5"}, 2, "--pin: \"GP5\" is not PIN=LEVEL"},
        {{"unknown.c", "--board", "cmm2", "--screen-size", "320x241"},
         2,
         "--screen-size: \"320x241\" is not a screen size of the CMM2's video modes"},
        {{"unknown.c", "--board", "picomite", "--screen-size", "0x5"},
         2,
         "--screen-size: \"0x5\" is not a screen size"},
        {{"unknown.c", "--board", "picomite", "--pins-in", "missing.vcd"}, 2, "--pins-in: cannot open missing.vcd"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"run"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun run = Tarnwick(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.message << "\n" << run.out << run.err;
        EXPECT_TRUE(Has(run.err, c.message)) << run.err;
    }
}

}  // namespace
