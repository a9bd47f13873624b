// Everyday mistakes and hostile inputs, through the real tarnwick program: each row is
// a folder set up with some files, one command, the exit status and a fragment of what
// it printed on stderr. Whatever the command, every file that was in the folder before
// must still be there, byte for byte, except the outputs the row names.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "elf_builder.h"
#include "support.h"

namespace tarnwick::test {
namespace {

constexpr const char* kAddSource = "void main(long long *a, long long *b, long long *c) { *c = *a + *b; }\n";

// add.c and an add_CSub.bas whose time is `csubAge` seconds after the source's (negative:
// older than the source).
void PutSourceAndCsub(const fs::path& folder, int csubAge) {
    WriteFile(folder / "add.c", kAddSource);
    WriteFile(folder / "add_CSub.bas", "CSUB ADD\r\n    00000000\r\nEND CSUB\r\n");
    fs::last_write_time(folder / "add_CSub.bas", fs::last_write_time(folder / "add.c") + std::chrono::seconds(csubAge));
}

struct HostileCase {
    const char* label;                           // names the row in a failure
    std::function<void(const fs::path&)> setUp;  // the files in the folder before the command
    std::vector<std::string> args;               // the arguments after "tarnwick", each as it arrives
    int exitCode;
    std::string errFragment;             // part of what stderr must say
    std::set<std::string> outputs = {};  // files the command may write or change
};

// A small linked ELF file as the toolchain would write it (main and a helper), changed by
// `damage` the way a wrong or broken file differs.
std::string SampleElf(const std::function<void(ElfBuilder&)>& damage = {}) {
    ElfBuilder b;
    b.symbols = {{"main", b.AddWords({0xB480BF00, 0x4770BC80}) + 1, 8}, {"helper", b.AddWords({0x47704770}) + 1, 4}};
    if (damage) damage(b);
    const std::vector<std::uint8_t> bytes = b.Build();
    return std::string(bytes.begin(), bytes.end());
}

const std::string kGoodOldBas = "'File prog_CSub.bas Written earlier\r\n\r\nCSUB P\r\n    00000000\r\nEND CSUB";

std::vector<HostileCase> Cases() {
    // Set-ups of the command-line rows: lists of files ("name/" is a folder).
    using Files = std::vector<std::pair<std::string, std::string>>;
    const auto files = [](Files list) {
        return [list](const fs::path& f) {
            for (const auto& [name, bytes] : list) {
                if (name.back() == '/') {
                    fs::create_directories(f / name);
                    continue;
                }
                fs::create_directories((f / name).parent_path());
                WriteFile(f / name, bytes);
            }
        };
    };
    const std::string elf(
        "\x7F"
        "ELF\x01\x01\x01\0\0\0\0\0\0\0\0\0\x02\0\x28\0",
        20);
    const Files add = {{"add.c", kAddSource}, {"notes.txt", "mine\n"}};
    const auto with = [&](Files more) {
        Files all = add;
        all.insert(all.end(), more.begin(), more.end());
        return files(all);
    };
    // A settings file as the tool writes it, with the CSUB name on its fifth line.
    const auto settingsNamed = [](const std::string& name) {
        return std::string("\r\n\r\n\r\n\r\n") + name + "\r\n-c -mthumb -fPIC\r\n-n -T arm-gcc-link.ld -o\r\n" +
               "115200\r\nCOM3\r\n\r\n";
    };
    return {
        // The command line
        // A good build writes its three files beside the source and touches nothing else.
        {"good merge", with({}), {"merge", "add.c", "--name", "ADDER"}, 0, "", {"add.o", "add.elf", "add_CSub.bas"}},
        // An object file once went first: the build removed <base>.o, then compiled keep.c over it.
        {"merge keep.o",
         files({{"keep.o", elf}, {"keep.c", kAddSource}}),
         {"merge", "keep.o"},
         2,
         "keep.o is not a C source (.c) or an assembler source (.s, .S); to make CSUBs of an ELF file you linked "
         "yourself, use 'tarnwick convert"},
        // A linked ELF file was removed the same way, by merge, join and run.
        {"merge my.elf",
         files({{"my.elf", elf}, {"my.c", kAddSource}}),
         {"merge", "my.elf"},
         2,
         "my.elf is not a C source (.c)"},
        {"join my.elf", files({{"my.elf", elf}}), {"join", "my.elf"}, 2, "my.elf is not a C source (.c)"},
        {"run ls.elf 5",
         files({{"ls.elf", elf}, {"ls.c", kAddSource}}),
         {"run", "ls.elf", "5"},
         2,
         "ls.elf is not a C or assembler source (.c, .s, .S) or a .bas file; to make CSUBs of an ELF file you linked "
         "yourself"},
        // CSUB names MMBasic cannot load are refused before anything is built.
        {"name with a space",
         with({}),
         {"merge", "add.c", "--name", "my file"},
         2,
         "--name: \"my file\" cannot be a CSUB name: MMBasic takes 1 to 32 characters, a letter or \"_\" first"},
        {"name with a quote", with({}), {"merge", "add.c", "--name", "it's"}, 2, "\"it's\" cannot be a CSUB name"},
        // A line break would have put a BASIC line of its own into the .bas file.
        {"name with a line break",
         with({}),
         {"merge", "add.c", "--name", "A\nPRINT 1"},
         2,
         "\"A\\x0APRINT 1\" cannot be a CSUB name"},
        {"empty name", with({}), {"merge", "add.c", "--name", ""}, 2, "\"\" cannot be a CSUB name"},
        {"300-character name",
         with({}),
         {"merge", "add.c", "--name", std::string(300, 'N')},
         2,
         std::string(300, 'N') + "\" cannot be a CSUB name"},
        {"name from the source's",
         with({{"my file.c", kAddSource}}),
         {"merge", "my file.c"},
         2,
         "the source's name gives the CSUB name: \"my file\" cannot be a CSUB name"},
        {"saved name",
         with({{"KVELLConfig.txt", settingsNamed("it's")}}),
         {"merge", "add.c"},
         2,
         "the saved csub-name: \"it's\" cannot be a CSUB name"},
        {"run names the CSUB",
         with({}),
         {"run", "add.c", "--name", "x y", "1", "2", "3"},
         2,
         "--name: \"x y\" cannot be a CSUB name"},
        // Once ran /bin/arm-none-eabi-gcc.
        {"toolchain not there",
         with({}),
         {"merge", "add.c", "--toolchain", "/nonexistent"},
         2,
         "--toolchain /nonexistent/: no such folder"},
        {"toolchain without a linker",
         with({{"half/arm-none-eabi-gcc", "#!/bin/sh\n"}}),
         {"merge", "add.c", "--toolchain", "half"},
         2,
         "half/: the folder holds no arm-none-eabi-ld"},
        // Settings files that are none: built with garbage before.
        {"binary settings file, config",
         with({{"KVELLConfig.txt", elf}}),
         {"config"},
         1,
         "KVELLConfig.txt line 1 holds the byte 0x7F, which is not text: it is not a settings file"},
        {"binary settings file, merge",
         with({{"KVELLConfig.txt", elf}}),
         {"merge", "add.c"},
         1,
         "KVELLConfig.txt line 1 holds the byte 0x7F"},
        {"three-line settings file, join",
         with({{"KVELLConfig.txt", "C:\\arm\\bin\\\r\nC:\\w\\add.c\r\nadd\r\n"}}),
         {"join", "add.c"},
         1,
         "KVELLConfig.txt line 4 is missing: a settings file has 10 lines, this one 3"},
        {"binary settings file, config set",
         with({{"KVELLConfig.txt", elf}}),
         {"config", "set", "csub-name", "ADDER"},
         1,
         "KVELLConfig.txt line 1 holds the byte 0x7F"},
        // config set refuses what cannot work.
        {"baud rate 0",
         with({}),
         {"config", "set", "baud-rate", "0"},
         2,
         "baud-rate 0 cannot work: a serial port runs at 50 to"},
        {"baud rate 1", with({}), {"config", "set", "baud-rate", "1"}, 2, "baud-rate 1 cannot work"},
        {"baud rate too high",
         with({}),
         {"config", "set", "baud-rate", "99999999999"},
         2,
         "baud-rate 99999999999 cannot work"},
        {"config set bad name",
         with({}),
         {"config", "set", "csub-name", "my file"},
         2,
         "\"my file\" cannot be a CSUB name"},
        {"config set missing source",
         with({}),
         {"config", "set", "source-file", "absent.c"},
         2,
         "no such source file: absent.c"},
        // A settings file that cannot be saved says why; the old one stays.
        {"settings not saved",
         with({{"KVELLConfig.txt", settingsNamed("OLD")}, {"KVELLConfig.txt.tmp/", ""}}),
         {"config", "set", "csub-name", "ADDER"},
         1,
         "Problem Opening Config.txt in save mode!!\n"},
        {"settings not saved, the file and the reason named",
         with({{"KVELLConfig.txt", settingsNamed("OLD")}, {"KVELLConfig.txt.tmp/", ""}}),
         {"config", "set", "csub-name", "ADDER"},
         1,
         "KVELLConfig.txt: " + std::string(std::strerror(EISDIR))},
        // run checks its whole command line before it builds.
        {"max-steps -1",
         with({}),
         {"run", "add.c", "--max-steps", "-1", "1", "2", "3"},
         2,
         "--max-steps: \"-1\" is not a number of instructions from 1 to 18446744073709551615"},
        {"max-steps too large",
         with({}),
         {"run", "add.c", "--max-steps", "18446744073709551616", "1", "2", "3"},
         2,
         "--max-steps: \"18446744073709551616\" is not a number"},
        {"types empty",
         with({}),
         {"run", "add.c", "--types", "", "1", "2", "3"},
         2,
         "--types: give the argument types"},

        // A source that is not there is a usage error and touches nothing.
        {"missing source",
         [](const fs::path& f) { WriteFile(f / "add.c", kAddSource); },
         {"merge", "absent.c"},
         2,
         "absent.c"},

        // The conversion
        // A folder has no "beside": nothing may be written next to it (once "/tmp_CSub.bas").
        {"convert of a folder",
         [](const fs::path& f) { fs::create_directory(f / "sub"); },
         {"convert", "sub", "--merge", "X"},
         2,
         "sub is not a file: convert takes a linked ELF file"},
        {"convert /tmp", [](const fs::path&) {}, {"convert", "/tmp", "--merge", "X"}, 2, "/tmp is not a file"},
        // A device is no ELF file, and its folder is not the user's (once "/dev/zero_CSub.bas").
        {"convert /dev/zero",
         [](const fs::path&) {},
         {"convert", "/dev/zero", "--merge", "X"},
         2,
         "/dev/zero is not a file"},
        // A file of another kind, converted by mistake: no empty CSUB that looks valid.
        {"convert of a text file",
         [](const fs::path& f) {
             WriteFile(f / "notes.txt", "shopping list for the weekend: milk, bread, cheese, apples\n");
         },
         {"convert", "notes.txt", "--merge", "X"},
         1,
         "NOT a ELF File, Re-Load another File!!"},
        // An x86 ELF32 program is not ARM code, whatever its layout.
        {"x86 ELF32",
         [](const fs::path& f) { WriteFile(f / "prog.elf", SampleElf([](ElfBuilder& b) { b.machine = 3; })); },
         {"convert", "prog.elf", "--join"},
         1,
         "Not ARM code: e_machine at offset 18 is 3 (x86)"},
        // The object file instead of the linked one: its code is not placed yet.
        {"object file given to convert",
         [](const fs::path& f) { WriteFile(f / "prog.o", SampleElf([](ElfBuilder& b) { b.fileType = 1; })); },
         {"convert", "prog.o", "--merge", "P"},
         1,
         "Not a linked executable: e_type at offset 16 is 1 (a relocatable object file)"},
        // A copy that stopped early must not replace the good file of an earlier conversion.
        {"truncated ELF keeps the old .bas",
         [](const fs::path& f) {
             WriteFile(f / "prog.elf", SampleElf().substr(0, 80));
             WriteFile(f / "prog_CSub.bas", kGoodOldBas);
         },
         {"convert", "prog.elf", "--merge", "P"},
         1,
         "prog_CSub.bas was not written because of the errors above; the file already there is left as it was"},
        // Words from outside the file were once written as 00000000 or as other bytes of the file.
        {"code section outside the file",
         [](const fs::path& f) {
             WriteFile(f / "prog.elf", SampleElf([](ElfBuilder& b) {
                           b.patches = {{".text", SectionPatch::Offset, 0x40000}};
                       }));
         },
         {"convert", "prog.elf", "--merge", "P"},
         1,
         "Section 1 lies outside the file: sh_offset 0x00040000"},
        {"symbol value outside its section",
         [](const fs::path& f) {
             WriteFile(f / "prog.elf", SampleElf([](ElfBuilder& b) { b.symbols[1].value = 0x2001; }));
             WriteFile(f / "prog_CSub.bas", kGoodOldBas);
         },
         {"convert", "prog.elf", "--merge", "P"},
         1,
         "Symbol helper leaves its section .text: st_value 0x00002001"},
        // Without its C source the words are complete: a warning, and the file is written.
        {"convert without the C source",
         [](const fs::path& f) { WriteFile(f / "prog.elf", SampleElf()); },
         {"convert", "prog.elf", "--merge", "P"},
         0,
         "warning: C Program File Open Error, skipping parameter insertin in CSUB",
         {"prog_CSub.bas"}},
        // JOIN leaves main out, and main is add.c's only function: nothing to write.
        {"JOIN of examples/add.c",
         [](const fs::path& f) { fs::copy_file(fs::path(TARNWICK_SOURCE_DIR) / "examples" / "add.c", f / "add.c"); },
         {"join", "add.c"},
         1,
         "Nothing to write: JOIN leaves main out (MERGE keeps it)",
         {"add.o", "add.elf"}},
        {"empty C file",
         [](const fs::path& f) { WriteFile(f / "empty.c", ""); },
         {"merge", "empty.c"},
         1,
         "Nothing to write: the code section holds no function",
         {"empty.o", "empty.elf"}},
        // Without main the board would jump into the first code word.
        {"MERGE without main",
         [](const fs::path& f) { WriteFile(f / "helpers.c", "void twice(long long *a) { *a *= 2; }\n"); },
         {"merge", "helpers.c"},
         1,
         "MERGE needs a function named main: the board starts the CSUB there; the code section holds twice",
         {"helpers.o", "helpers.elf"}},

        // libm is never linked: the link fails, and a note names the routines and what to do.
        {"libm routine",
         [](const fs::path& f) {
             WriteFile(f / "wave.c", "#include <math.h>\nvoid main(double *x) { *x = sin(*x) + sqrt(*x); }\n");
         },
         {"merge", "wave.c", "--name", "WAVE"},
         1,
         "note: sin and sqrt are routines of the maths library (libm), which is not linked into a CSUB",
         {"wave.o"}},
        // The same in JOIN through a function that calls a helper: no block is linked at all.
        {"libm routine in JOIN",
         [](const fs::path& f) {
             WriteFile(f / "wave.c",
                       "#include <math.h>\nstatic double h(double v) { return cos(v); }\n"
                       "void wave(double *x) { *x = h(*x); }\n");
         },
         {"join", "wave.c"},
         1,
         "note: cos is a routine of the maths library (libm)",
         {"wave.o"}},

        // Boards
        // A board's name is taken as written; the list of names comes with the refusal.
        {"board typo",
         with({}),
         {"merge", "add.c", "--board", "pico"},
         2,
         "--board: no board named \"pico\" (there are cmm2, picomite, picomite-rp2350)"},
        {"board in capitals, run",
         with({}),
         {"run", "add.c", "--board", "PicoMite", "1", "2", "3"},
         2,
         "no board named \"PicoMite\""},
        {"watch board typo", with({}), {"watch", "add.c", "--board", "picomite2"}, 2, "no board named \"picomite2\""},
        {"config set board typo",
         with({}),
         {"config", "set", "board", "rp2350"},
         2,
         "board: no board named \"rp2350\""},
        // A saved board that is none stops the build rather than building for the CMM2.
        {"saved board is none",
         with({{"TarnwickBoard.txt", "pico\n"}}),
         {"merge", "add.c"},
         1,
         "TarnwickBoard.txt names no board (\"pico\"): mend it with 'tarnwick config set board NAME'"},
        {"saved board is binary",
         with({{"TarnwickBoard.txt", elf}}),
         {"send", "add.c", "--port", "./no-port"},
         1,
         "TarnwickBoard.txt holds no board's name"},
        // The board has a file of its own: the Windows tool's ten lines stay as they were.
        {"config set board",
         with({{"KVELLConfig.txt", settingsNamed("ADDER")}}),
         {"config", "set", "board", "picomite"},
         0,
         "",
         {"TarnwickBoard.txt"}},
        // tarnwick where: addresses as the board prints them, and files that are no CSUB.
        {"where of no address",
         [](const fs::path& f) { PutSourceAndCsub(f, 60); },
         {"where", "PC=xyz", "add_CSub.bas"},
         2,
         "\"PC=xyz\" is not an address: give up to 8 hexadecimal digits"},
        {"where base too long",
         [](const fs::path& f) { PutSourceAndCsub(f, 60); },
         {"where", "10", "add_CSub.bas", "--base", "123456789"},
         2,
         "--base: \"123456789\" is not an address"},
        {"where of an unbuilt source",
         [](const fs::path& f) { WriteFile(f / "add.c", kAddSource); },
         {"where", "1000", "add.c"},
         1,
         "no add_CSub.bas beside add.c: build it first (tarnwick merge add.c)"},
        {"where of an ELF file",
         files({{"my.elf", elf}}),
         {"where", "1000", "my.elf"},
         2,
         "my.elf is neither a .bas file nor a C or assembler source (.c, .s, .S)"},
        {"where outside the CSUB",
         [](const fs::path& f) { PutSourceAndCsub(f, 60); },
         {"where", "24000010", "add_CSub.bas", "--base", "24000000"},
         1,
         "0x24000010 is not in CSUB ADD, which lies from 0x24000000"},
        {"where in a folder",
         [](const fs::path& f) { fs::create_directory(f / "x_CSub.bas"); },
         {"where", "10", "x_CSub.bas"},
         2,
         "no such file: x_CSub.bas"},

        // Sending
        // A .bas older than its C source is yesterday's build: refused before the port opens.
        {"send stale bas",
         [](const fs::path& f) { PutSourceAndCsub(f, -3600); },
         {"send", "add.c", "--port", "./no-port"},
         1,
         "add_CSub.bas is older than add.c: build it first"},
        // A C source without its .bas: nothing to send yet.
        {"send unbuilt source",
         [](const fs::path& f) { WriteFile(f / "add.c", kAddSource); },
         {"send", "add.c", "--port", "./no-port"},
         1,
         "no add_CSub.bas beside add.c: build it first"},
        // A test program must be a file; a folder is refused before the port opens.
        {"send test folder",
         [](const fs::path& f) {
             PutSourceAndCsub(f, 60);
             fs::create_directory(f / "tests");
         },
         {"send", "add.c", "--test", "tests", "--port", "./no-port"},
         2,
         "--test: not a regular file: tests"},
        // The name is typed between the quotes of XMODEM RECEIVE "...": a quote is refused.
        {"send quote in name",
         [](const fs::path& f) { WriteFile(f / "a\"b_CSub.bas", "10 PRINT 1\r\n"); },
         {"send", "a\"b_CSub.bas", "--port", "./no-port"},
         2,
         "a CMM2 file name cannot hold a double quote"},
        // A port that is not there: the Windows tool's message, and nothing touched.
        {"send no such port",
         [](const fs::path& f) { PutSourceAndCsub(f, 60); },
         {"send", "add.c", "--port", "./no-port"},
         1,
         "Failed to open COM Port, ensure correct Port Selected"},

        // The board loop
        // A port that is not there: the system's reason, and no log file left behind.
        {"term no such port",
         with({}),
         {"term", "--port", "./no-port", "--log", "board.log"},
         1,
         "tarnwick: the port ./no-port does not open: ./no-port: No such file or directory"},
        // A file that is no serial device is refused, not written to.
        {"term port is a file", with({}), {"term", "--port", "notes.txt"}, 1, "notes.txt: not a serial device"},
        // The log must be a file: a folder is refused before the port is opened.
        {"term log is a folder",
         with({{"logs/", ""}}),
         {"term", "--port", "./no-port", "--log", "logs"},
         2,
         "--log logs: a folder, not a file"},
        {"term baud 0", with({}), {"term", "--port", "./no-port", "--baud", "0"}, 2, "--baud"},
        // watch builds C sources only: anything else would have its .o and .elf replaced.
        {"watch of a non-C file", with({}), {"watch", "notes.txt"}, 2, "notes.txt is not a C source (.c)"},
        {"watch of an ELF file", with({{"my.elf", elf}}), {"watch", "my.elf"}, 2, "my.elf is not a C source (.c)"},
        {"watch of a missing source", with({}), {"watch", "absent.c"}, 2, "no such source file: absent.c"},
        {"watch without a source", with({}), {"watch"}, 2, "SOURCE is required"},
        // JOIN names each CSUB after its function: a name makes no sense with it.
        {"watch join and name", with({}), {"watch", "add.c", "--join", "--name", "X"}, 2, "--join excludes --name"},
        // A MERGE name MMBasic cannot load ends the watch before it starts watching.
        {"watch bad name",
         with({}),
         {"watch", "add.c", "--name", "my file"},
         2,
         "--name: \"my file\" cannot be a CSUB name"},
        {"watch of a source whose name is no CSUB name",
         with({{"my file.c", kAddSource}}),
         {"watch", "my file.c"},
         2,
         "the source's name gives the CSUB name: \"my file\" cannot be a CSUB name"},
        // --timeout takes seconds above 0 (at most a week); nothing is sent with a bad one.
        {"timeout 0",
         [](const fs::path& f) { PutSourceAndCsub(f, 60); },
         {"send", "add.c", "--port", "./no-port", "--run", "--monitor", "--timeout", "0"},
         2,
         "--timeout 0: give seconds, a number above 0"},
        {"timeout negative",
         [](const fs::path& f) { PutSourceAndCsub(f, 60); },
         {"send", "add.c", "--port", "./no-port", "--run", "--monitor", "--timeout", "-5"},
         2,
         "give seconds"},
        {"timeout words",
         [](const fs::path& f) { PutSourceAndCsub(f, 60); },
         {"send", "add.c", "--port", "./no-port", "--run", "--monitor", "--timeout", "soon"},
         2,
         "--timeout soon: give seconds"},
        {"timeout nan",
         [](const fs::path& f) { PutSourceAndCsub(f, 60); },
         {"send", "add.c", "--port", "./no-port", "--run", "--monitor", "--timeout", "nan"},
         2,
         "--timeout nan: give seconds"},
        {"timeout too long",
         [](const fs::path& f) { PutSourceAndCsub(f, 60); },
         {"send", "add.c", "--port", "./no-port", "--run", "--monitor", "--timeout", "1e9"},
         2,
         "at most 604800 (a week)"},
        {"timeout with a unit",
         [](const fs::path& f) { PutSourceAndCsub(f, 60); },
         {"send", "add.c", "--port", "./no-port", "--run", "--monitor", "--timeout", "5s"},
         2,
         "--timeout 5s: give seconds"},
        // --monitor watches a program that runs: without --run there is none.
        {"monitor without run",
         [](const fs::path& f) { PutSourceAndCsub(f, 60); },
         {"send", "add.c", "--port", "./no-port", "--monitor"},
         2,
         "--monitor requires --run"},
        {"timeout without monitor",
         [](const fs::path& f) { PutSourceAndCsub(f, 60); },
         {"send", "add.c", "--port", "./no-port", "--run", "--timeout", "5"},
         2,
         "--timeout requires --monitor"},
        // Mistyped and missing commands: said so, with the nearest, and the usage.
        {"a mistyped command",
         with({}),
         {"mrege", "add.c"},
         2,
         "'mrege' is not a tarnwick command; did you mean 'merge'? ('tarnwick help' lists the commands)"},
        {"a command with two letters swapped", with({}), {"covnert", "x.elf"}, 2, "did you mean 'convert'?"},
        {"no command at all", with({}), {}, 2, "Usage: tarnwick [OPTIONS] SUBCOMMAND"},
        {"a word that is no command",
         with({}),
         {"frobnicate"},
         2,
         "'frobnicate' is not a tarnwick command ('tarnwick help' lists the commands)"},
        {"help for a command that is none", with({}), {"help", "mrege"}, 2, "did you mean 'merge'?"},
        {"help for two commands", with({}), {"help", "merge", "join"}, 2, "help takes one command at most"},
        // Baud rates: one rule everywhere, as config set applies it.
        {"baud 0",
         with({}),
         {"send", "add.c", "--baud", "0"},
         2,
         "--baud: 0 cannot work: a serial port runs at 50 to 4000000 baud"},
        {"baud 10", with({}), {"term", "--baud", "10"}, 2, "--baud: 10 cannot work"},
        {"baud beyond any int",
         with({}),
         {"watch", "add.c", "--baud", "99999999999999999999"},
         2,
         "--baud: 99999999999999999999 cannot work"},
        {"baud that is no number",
         with({}),
         {"send", "add.c", "--baud", "fast"},
         2,
         "--baud: \"fast\" is not a number: a serial port runs at 50 to 4000000 baud"},
        // MMBasic's name rule for convert's MERGE name too.
        {"convert to a name with a space",
         files({{"prog.elf", SampleElf()}}),
         {"convert", "prog.elf", "--merge", "A B"},
         2,
         "--merge: "},
        {"convert to an empty name",
         files({{"prog.elf", SampleElf()}}),
         {"convert", "prog.elf", "--merge", ""},
         2,
         "--merge: "},
    };
}

// What gtest prints for a row: its label, not its bytes.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.label; }

class HostileInput : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileInput, ClearMessageRightStatusNoFileLost) {
    const HostileCase& c = GetParam();
    const TempFolder tmp("hostile");
    const fs::path& folder = tmp.Path();
    c.setUp(folder);
    const auto before = SnapshotFiles(folder);

    // tarnwick's own output is kept outside the folder, which holds only what the row put
    // there and what tarnwick wrote.
    CliOptions options;
    options.timeLimit = std::chrono::seconds(60);
    const CliRun run = RunTarnwick(folder, c.args, options);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.label << "\nstdout: " << run.out << "\nstderr: " << run.err;
    EXPECT_NE(run.err.find(c.errFragment), std::string::npos) << c.label << "\nstderr: " << run.err;

    const auto after = SnapshotFiles(folder);
    for (const auto& [name, bytes] : before) {
        if (c.outputs.count(name)) continue;
        const auto it = after.find(name);
        ASSERT_NE(it, after.end()) << c.label << ": " << name << " was removed";
        EXPECT_TRUE(it->second == bytes) << c.label << ": " << name << " was changed";
    }
    for (const auto& [name, bytes] : after)
        EXPECT_TRUE(before.count(name) || c.outputs.count(name)) << c.label << ": " << name << " was written";
}

INSTANTIATE_TEST_SUITE_P(Cli, HostileInput, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                             std::string name;
                             for (char ch : std::string(info.param.label))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

}  // namespace
}  // namespace tarnwick::test
