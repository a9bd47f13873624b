// libFuzzer target over the ELF image and the conversion: any file, either layout, with
// a C source taken from the input too. The image's views are walked directly, then the
// whole conversion runs on the same bytes. No crash, no leak, no allocation that the
// input's size does not justify.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "csub/conversion.h"
#include "csub/elf_image.h"
#include "fixed_clock.h"
#include "recording_reporter.h"
#include "support.h"

namespace {

// One folder for the whole run, removed at its end.
const std::string& Folder() {
    static const tarnwick::test::TempFolder folder("fuzz");
    static const std::string name = folder.Folder();
    return name;
}

// Every view of an image that passed its checks must stay inside the bytes.
void WalkImage(std::string bytes) {
    const tarnwick::ElfExpected<tarnwick::ElfImage> image = tarnwick::ElfImage::Parse(std::move(bytes));
    if (!image) return;
    std::size_t seen = 0;
    for (std::size_t i = 0; i < image->SectionCount(); ++i)
        seen += image->SectionName(i).size() + image->SectionBytes(i).size();
    seen += image->MappingSymbols(static_cast<std::size_t>(image->CodeSectionIndex())).size();
    for (std::uint32_t i = 0; i < image->SymbolCount(); ++i) seen += image->SymbolName(i).size();
    for (std::size_t i = 0; i < image->SectionCount(); ++i)
        for (const tarnwick::Elf32_Rel& r : image->Relocations(i)) seen += image->Symbol(r.SymbolIndex()).st_size;
    if (seen == static_cast<std::size_t>(-1)) std::abort();  // keeps the walk from being optimised away
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // Byte 0: layout and where the C source starts (as a share of the rest).
    const tarnwick::Layout layout = (data[0] & 1) ? tarnwick::Layout::Join : tarnwick::Layout::Merge;
    const std::size_t rest = size - 1;
    const std::size_t elfSize = rest - rest * (data[0] >> 1) / 256;
    WalkImage(std::string(reinterpret_cast<const char*>(data + 1), elfSize));
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    tarnwick::test::WriteFile(Folder() + "f.elf", bytes.substr(1, elfSize));
    tarnwick::test::WriteFile(Folder() + "f.c", bytes.substr(1 + elfSize));

    tarnwick::test::RecordingReporter reporter;
    tarnwick::NoClipboard clipboard;
    tarnwick::test::FixedClock clock;
    tarnwick::Utf8CodePage codePage;
    try {
        tarnwick::ConvertElfToCsub({Folder() + "f.elf", "FUZZ", Folder() + "f.c", layout},
                                   {reporter, clipboard, clock, codePage});
    } catch (const std::invalid_argument&) {
        // A section-name index outside the table: reported, nothing written.
    }
    return 0;
}
