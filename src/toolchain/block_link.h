#pragma once
// JOIN blocks that carry what their function calls: the function linked once more on its
// own, with --gc-sections keeping only what it reaches, and a linker script that puts its
// section (-ffunction-sections gives each function one, ".text.NAME") first, so that
// MMBasic enters the block at its first word. The link's files go into a scratch folder
// of their own, never beside the user's.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/program_runner.h"
#include "common/scratch_folder.h"
#include "csub/block_linker.h"
#include "toolchain/direct_build.h"

namespace tarnwick {

// True when the compiler options give each function a section of its own
// (-ffunction-sections, not undone by a later -fno-function-sections).
bool GivesFunctionsSections(std::string_view compilerOptions);

// The linker script that the linker options name (-T FILE, -TFILE, --script=FILE,
// --script FILE); the last one counts. nullopt when they name none.
std::optional<std::string> LinkerScriptOption(const std::vector<std::string>& linkerArgs);

// Where the linker finds the script `name`: as given (from the build folder), then in the
// -L folders: the one Tarnwick adds and those of the linker options. "" when nowhere.
std::string FindLinkerScript(const DirectBuild& build, const std::string& name);

// `script` with KEEP(*(.text.<function>)) at the start of its .text output section;
// nullopt when it has none.
std::optional<std::string> PutFunctionFirst(std::string_view script, std::string_view function);

// The link of one function: the link of the build with --gc-sections, --entry=<function>,
// `script` in place of the options' linker script and `output` as the ELF file.
std::vector<std::string> BlockLinkArguments(const DirectBuild& build, const LinkLibraries& libraries,
                                            const std::string& function, const std::string& script,
                                            const std::string& output);

// Thrown by BlockLinks::LinkAlone when the user interrupted the work.
struct BuildInterrupted {};

// The BlockLinker of a direct build. Its scratch folder is made at the first link and
// removed with the object.
class BlockLinks final : public BlockLinker {
public:
    // `interrupted` is asked around every link; once it says yes, LinkAlone throws
    // BuildInterrupted.
    BlockLinks(DirectBuild build, LinkLibraries libraries, ProgramRunner& runner, std::function<bool()> interrupted);
    // Links the functions at once, as many at a time as the machine has cores (one at a
    // time where the runner cannot run programs side by side); LinkAlone then hands each
    // its result.
    void Prepare(const std::vector<std::string>& functions) override;
    LinkedBlock LinkAlone(const std::string& function) override;

private:
    // One link with its script, its files at `stem` in the scratch folder. Touches no
    // member: Prepare runs several at once.
    LinkedBlock Link(const std::string& function, const std::string& script, const std::string& stem) const;
    std::string Stem(int number) const;
    bool MadeFolder(LinkedBlock& failed);

    // The script that puts `function` first, written into the scratch folder as `file`.
    Expected<std::string> WriteScript(const std::string& function, const std::string& file);

    DirectBuild build_;
    LinkLibraries libraries_;
    ProgramRunner& runner_;
    std::function<bool()> interrupted_;
    std::unique_ptr<ScratchFolder> folder_;
    std::optional<std::string> script_;  // the text of the linker script in use, once read
    int links_ = 0;
    std::map<std::string, LinkedBlock> prepared_;  // linked by Prepare, not yet asked for
};

}  // namespace tarnwick
