// Which board is on the line: tarnwick info asks it at its prompt, and send and watch warn
// when the CSUB was made for another board. Against the stand-in on a socat pty pair,
// answering as the board it is told to be.
#include <gtest/gtest.h>

#include <filesystem>

#include "rig.h"
#include "support.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::CliRun;
using test::TempFolder;
using test::WriteFile;

struct Line {
    TempFolder dir{"identity"};
    std::unique_ptr<rig::PtyPair> tool;
    std::unique_ptr<rig::StandIn> standIn;
    explicit Line(const rig::StandInOptions& options) {
        fs::create_directories(dir.Path() / "board");
        tool = std::make_unique<rig::PtyPair>(dir.File("tool"), dir.File("tool-far"));
        standIn = std::make_unique<rig::StandIn>(tool->B(), dir.File("board"), options);
    }
    CliRun Run(std::vector<std::string> args) const {
        args.push_back("--port");
        args.push_back(tool->A());
        return test::RunTarnwick(dir.Path(), args);
    }
    // What a JSON parser reads in `json`, printed by `script` (d is the document).
    CliRun Parsed(const std::string& json, const std::string& script) const {
        return test::ParsedJson(dir.Path(), json, script);
    }
};

rig::StandInOptions Answering(const std::string& device, bool picomite, std::optional<std::uint32_t> callTable = {}) {
    rig::StandInOptions options;
    options.device = device;
    options.picomite = picomite;
    options.callTable = callTable;
    return options;
}

TEST(BoardInfo, TellsWhatTheBoardSaysOfItselfAsTextAndAsJson) {
    const struct {
        const char* label;
        rig::StandInOptions board;
        std::vector<std::string> textHas;
        std::string json;  // device, version, board, callTable as Python prints them
    } cases[] = {
        {"CMM2",
         Answering("Colour Maximite 2 G2", false),
         {"MM.DEVICE$  Colour Maximite 2 G2\n", "MM.VER      5.0708\n", "board       cmm2 (the CMM2)\n"},
         "Colour Maximite 2 G2 5.0708 cmm2 None\n"},
        {"PicoMite, its call table where tarnwick run takes it",
         Answering("PicoMiteVGA", true),
         {"MM.DEVICE$  PicoMiteVGA\n", "MM.VER      6.03\n", "board       picomite (the PicoMite)\n",
          "call table  0x100002D4, where tarnwick run takes it\n"},
         "PicoMiteVGA 6.03 picomite 0x100002D4\n"},
        {"RP2350 PicoMite, its call table moved",
         Answering("PicoMiteHDMI RP2350B", true, 0x10000300),
         {"board       picomite-rp2350 (the RP2350 PicoMite)\n",
          "call table  0x10000300; tarnwick run takes 0x1000023C unless given --call-table 0x10000300\n"},
         "PicoMiteHDMI RP2350B 6.03 picomite-rp2350 0x10000300\n"},
        {"a board Tarnwick makes no CSUBs for",
         Answering("Micromite Plus", false),
         {"MM.DEVICE$  Micromite Plus\n", "board       none Tarnwick makes CSUBs for\n"},
         "Micromite Plus 5.0708 None None\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Line line(c.board);
        const CliRun text = line.Run({"info"});
        ASSERT_EQ(text.exitCode, 0) << text.err;
        EXPECT_EQ(text.out.rfind("port        " + line.tool->A() + "\n", 0), 0u) << text.out;
        for (const std::string& fragment : c.textHas) EXPECT_NE(text.out.find(fragment), std::string::npos) << text.out;
        // The CMM2 has no MM.INFO(CALLTABLE): it is not asked.
        EXPECT_EQ(text.out.find("call table") != std::string::npos, c.json.find(" 0x") != std::string::npos)
            << text.out;

        const CliRun json = line.Run({"info", "--json"});
        ASSERT_EQ(json.exitCode, 0) << json.err;
        const CliRun fields = line.Parsed(json.out,
                                          "print(d['port'], d['usbIds'], d['serialNumber'])\n"
                                          "print(d['device'], d['version'], d['board'], d['callTable'])\n");
        EXPECT_EQ(fields.exitCode, 0) << fields.err << json.out;
        // A pty has no USB device behind it.
        EXPECT_EQ(fields.out, line.tool->A() + " None None\n" + c.json) << json.out;
    }
}

// A folder that builds for one board, and a board of another kind on the line.
TEST(BoardInfo, SaysWhenThisFolderBuildsForAnotherBoard) {
    Line line(Answering("PicoMite", true));
    const CliRun unsaved = line.Run({"info"});
    ASSERT_EQ(unsaved.exitCode, 0) << unsaved.err;
    EXPECT_NE(unsaved.err.find("note: this folder builds for the CMM2 (no --board and none saved): 'tarnwick config "
                               "set board picomite' builds for this one"),
              std::string::npos)
        << unsaved.err;
    WriteFile(line.dir.Path() / "TarnwickBoard.txt", "picomite\n");
    const CliRun saved = line.Run({"info"});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_EQ(saved.err, "");
}

// send: one warning line, and the file goes all the same.
TEST(BoardMismatch, SendWarnsWhenTheBoardSaysItIsAnother) {
    const struct {
        const char* label;
        rig::StandInOptions board;
        std::vector<std::string> args;
        std::string warning;  // "" for none
    } cases[] = {
        {"a PicoMite CSUB to a CMM2",
         Answering("Colour Maximite 2", false),
         {"--board", "picomite"},
         "warning: the board on PORT says it is \"Colour Maximite 2\" (MM.DEVICE$), the CMM2 (cmm2), not the "
         "PicoMite (picomite) (--board picomite): the CSUB would fault or do wrong there; build with --board cmm2 "
         "for it, or give --port of the PicoMite\n"},
        {"the CMM2 by default to an RP2350 PicoMite",
         Answering("PicoMite RP2350A", true),
         {},
         "warning: the board on PORT says it is \"PicoMite RP2350A\" (MM.DEVICE$), the RP2350 PicoMite "
         "(picomite-rp2350), not the CMM2 (cmm2) (no --board and none saved): the CSUB would fault or do wrong "
         "there; build with --board picomite-rp2350 for it, or give --port of the CMM2\n"},
        {"the board it was made for", Answering("PicoMite", true), {"--board", "picomite"}, ""},
        {"the CMM2 to the CMM2", Answering("Colour Maximite 2 G2", false), {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Line line(c.board);
        WriteFile(line.dir.Path() / "x_CSub.bas", "CSUB X\n  00000000\n  4770BF00\nEND CSUB\n");
        std::vector<std::string> args = {"send", "x_CSub.bas"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun send = line.Run(args);
        EXPECT_EQ(send.exitCode, 0) << send.err;
        ASSERT_TRUE(line.standIn->WaitForEvent("receiver cmm2 x_CSub.bas ok", 10000)) << send.err;
        std::string warning = c.warning;
        if (const std::size_t at = warning.find("PORT"); at != std::string::npos)
            warning.replace(at, 4, line.tool->A());
        const std::size_t first = send.err.find("warning:");
        EXPECT_EQ(first == std::string::npos ? "" : send.err.substr(first, send.err.find('\n', first) + 1 - first),
                  warning)
            << send.err;
        EXPECT_EQ(send.err.find("warning:", first == std::string::npos ? 0 : first + 1), std::string::npos)
            << "one line: " << send.err;
    }
}

// Whatever serial devices this computer has (none, often): still one document.
TEST(BoardInfo, PortsAsJsonIsOneDocument) {
    TempFolder dir("ports-json");
    const CliRun ports = test::RunTarnwick(dir.Path(), {"ports", "--json"});
    ASSERT_EQ(ports.exitCode, 0) << ports.err;
    const CliRun parsed = test::ParsedJson(
        dir.Path(), ports.out,
        "print(type(d['ports']).__name__, all(p['device'].startswith('/dev/') for p in d['ports']))\n");
    EXPECT_EQ(parsed.exitCode, 0) << parsed.err << ports.out;
    EXPECT_EQ(parsed.out, "list True\n") << ports.out;
}

// where --json from a .bas file alone (the ELF file's part is in the board tests): the
// entry offset word has no function, a word of code has one, and the missing ELF file is a
// note; an address outside the CSUB is an error with no document.
TEST(WhereJson, FromTheBasFileAlone) {
    TempFolder dir("where-json");
    WriteFile(dir.Path() / "add_CSub.bas",
              "CSUB ADDER\n    00000000\n    'main\n    B085B4B0 60F8AF00 607A60B9 E9D368FB\nEND CSUB\n");
    const struct {
        const char* address;
        int exitCode;
        std::string fields;  // function, functionOffset, offset, notes as Python prints them; "" for no document
    } cases[] = {
        {"24000000", 0, "None None 0 []\n"},
        {"0x2400000C", 0, "main 8 12 [\"no section or source line: no add.elf beside the CSUB's .bas file\"]\n"},
        {"24000100", 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const CliRun where = test::RunTarnwick(dir.Path(), {"where", c.address, "add_CSub.bas", "--json"});
        EXPECT_EQ(where.exitCode, c.exitCode) << where.err;
        if (c.fields.empty()) {
            EXPECT_EQ(where.out, "");
            continue;
        }
        const CliRun parsed = test::ParsedJson(dir.Path(), where.out,
                                               "print(d['function'], d['functionOffset'], d['offset'], d['notes'])\n");
        EXPECT_EQ(parsed.exitCode, 0) << parsed.err << where.out;
        EXPECT_EQ(parsed.out, c.fields) << where.out;
    }
}

}  // namespace
}  // namespace tarnwick
