// ElfImage: the views of a good file, and each check on a file broken in one place.
#include "csub/elf_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "elf_builder.h"
#include "support.h"

namespace tarnwick::test {
namespace {

// Checks ElfImage from both sides: what it reads out of an intact file, and which error it gives
// when one thing is broken. TwoFunctions supplies the intact file; each broken case changes that
// builder or the bytes it produced, then problem, field and a part of the message are compared.
// Parse takes the bytes as a string, which Text makes from the builder's vector, zero bytes
// included, while Load reads a real file. Symbol n of the image is entry n - 1 of the builder's
// list, since the null symbol comes first.
std::string Text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Two functions, a literal pool between them, and the mapping symbols that say so.
ElfBuilder TwoFunctions() {
    ElfBuilder b;
    const auto f = b.AddWords({0x11111111, 0x22222222});
    const auto pool = b.AddWords({0xDDDDDDDD});
    const auto g = b.AddWords({0x33333333});
    // f fills bytes 0 to 7, the pool 8 to 11 and g 12 to 15. The mapping symbols are out of
    // address order, $d at 8 before $t.f at 0, so that the sorting in MappingSymbols is put to
    // work.
    b.symbols = {{"f", f + 1, 8},
                 {"g", g + 1, 4},
                 {"$d", pool, 0, 0, 0},
                 {"$t.f", f, 0, 0, 0},
                 {"$t", g, 0, 0, 0},
                 {"$x", g, 0, 0, 0},                // not a mapping symbol
                 {"end_of_code", g + 4, 0, 0, 1}};  // a size-0 label at the very end is in its section
    // Becomes section 2, right after .text. Its 4 bytes are the limit for the data object case
    // further down.
    b.extra = {{".data", 1, 3, {1, 2, 3, 4}}};
    return b;
}

TEST(ElfImage, ViewsOfAGoodFile) {
    const ElfBuilder b = TwoFunctions();
    // The string is a temporary and gone after this line, so the reads below need bytes that the
    // image keeps itself.
    const auto image = ElfImage::Parse(Text(b.Build()));
    ASSERT_TRUE(image) << image.Error().message;
    EXPECT_EQ(image->CodeSectionIndex(), ElfBuilder::kTextIndex);
    EXPECT_EQ(image->SectionName(ElfBuilder::kTextIndex), ".text");
    EXPECT_EQ(image->FindSection(".data"), std::optional<std::size_t>(2));
    EXPECT_EQ(image->FindSection(".nothing"), std::nullopt);
    // The index is signed, so it is checked before the cast to size_t below.
    ASSERT_GE(image->SymbolNameTableIndex(), 0);
    EXPECT_EQ(image->SectionName(static_cast<std::size_t>(image->SymbolNameTableIndex())), ".strtab");
    EXPECT_EQ(image->SectionName(static_cast<std::size_t>(image->SymbolTableIndex())), ".symtab");

    const auto code = image->SectionBytes(ElfBuilder::kTextIndex);
    EXPECT_EQ(std::vector<std::uint8_t>(code.begin(), code.end()), b.code);

    ASSERT_EQ(image->SymbolCount(), 8u);  // the null symbol and seven
    EXPECT_EQ(image->SymbolName(0), "");
    EXPECT_EQ(image->SymbolName(1), "f");
    // g starts at byte 12 and the stored value keeps the Thumb bit, hence 13.
    EXPECT_EQ(image->Symbol(2).st_value, 13u);
    EXPECT_EQ(image->Symbol(2).Type(), STT_FUNC);
    // Eight symbols have the indices 0 to 7, so 8 is the first one past the end. A bad index
    // throws, unlike a bad byte range, which comes back as an error value.
    EXPECT_THROW(image->Symbol(8), std::out_of_range);

    const auto mapping = image->MappingSymbols(ElfBuilder::kTextIndex);
    // Three of the seven named symbols, in address order: $t.f at 0, $d at 8 and $t at 12. The
    // suffix in $t.f does not stop it from counting as Thumb.
    ASSERT_EQ(mapping.size(), 3u);
    EXPECT_EQ(mapping[0].address, 0u);
    EXPECT_EQ(mapping[0].kind, MappingKind::Thumb);
    EXPECT_EQ(mapping[1].address, 8u);
    EXPECT_EQ(mapping[1].kind, MappingKind::Data);
    EXPECT_EQ(mapping[2].address, 12u);

    // This range ends exactly where the file ends, which is allowed. The next one starts inside
    // the file but runs 2 bytes past it, and its label has to turn up in the message.
    EXPECT_TRUE(image->BytesAt(image->FileSize() - 4, 4, "the last word"));
    const auto past = image->BytesAt(image->FileSize() - 2, 4, "The code of f");
    ASSERT_FALSE(past);
    EXPECT_EQ(past.Error().problem, ElfProblem::BytesOutside);
    EXPECT_NE(past.Error().message.find("The code of f (4 bytes at file offset 0x"), std::string::npos)
        << past.Error().message;
}

// An overlong name is no reason to refuse the file: Parse succeeds and the name comes back
// shortened.
TEST(ElfImage, NamesAreCutTo255Characters) {
    ElfBuilder b;
    b.symbols = {{std::string(300, 'n'), b.AddWords({1}) + 1, 4}};
    const auto image = ElfImage::Parse(Text(b.Build()));
    ASSERT_TRUE(image) << image.Error().message;
    EXPECT_EQ(image->SymbolName(1), std::string(255, 'n'));
}

struct BrokenFile {
    const char* what;
    // Gets the builder by reference, so it can change settings before Build or damage the bytes
    // that Build returns.
    std::function<std::vector<std::uint8_t>(ElfBuilder&)> make;  // from TwoFunctions()
    ElfProblem problem;
    std::string field;
    std::string message;  // a part of the message
};

TEST(ElfImage, EachCheckNamesTheFieldAndWhereItIs) {
    const BrokenFile cases[] = {
        // Fewer bytes than a header.
        {"51 bytes",
         [](ElfBuilder& b) {
             // The magic at the start is still intact, so it is the length that must be reported.
             auto f = b.Build();
             f.resize(51);
             return f;
         },
         ElfProblem::ShortHeader, "e_ident", "holds 51 bytes, fewer than the 52"},
        // Not an ELF file at all.
        {"no magic",
         [](ElfBuilder& b) {
             auto f = b.Build();
             f[1] = 'X';
             return f;
         },
         ElfProblem::NotElf, "e_ident", "Not an ELF file"},
        // A 64-bit file (an x86-64 program, say).
        {"ELFCLASS64",
         [](ElfBuilder& b) {
             b.elfClass = 2;
             return b.Build();
         },
         ElfProblem::NotElf32, "e_ident[EI_CLASS]", "e_ident[EI_CLASS] at offset 4 is 2 (64-bit)"},
        // Big-endian data.
        {"big-endian",
         [](ElfBuilder& b) {
             b.dataEncoding = 2;
             return b.Build();
         },
         ElfProblem::NotLittleEndian, "e_ident[EI_DATA]", "e_ident[EI_DATA] at offset 5 is 2 (big-endian)"},
        // An x86 ELF32 program: right class, wrong machine.
        {"x86",
         [](ElfBuilder& b) {
             b.machine = 3;
             return b.Build();
         },
         ElfProblem::NotArm, "e_machine", "Not ARM code: e_machine at offset 18 is 3 (x86), not 40 (ARM)"},
        // The object file instead of the linked one.
        {"relocatable",
         [](ElfBuilder& b) {
             b.fileType = 1;
             return b.Build();
         },
         ElfProblem::NotExecutable, "e_type", "e_type at offset 16 is 1 (a relocatable object file), not 2"},
        {"32-byte section headers",
         [](ElfBuilder& b) {
             // Build shortens the headers themselves too, so the table still fits the file and the
             // entry size is what has to be noticed.
             b.shentsize = 32;
             return b.Build();
         },
         ElfProblem::SectionHeaderSize, "e_shentsize", "e_shentsize at offset 46 is 32, not 40"},
        // A file cut short inside its section header table.
        {"cut in the section table",
         [](ElfBuilder& b) {
             b.truncateSectionHeaders = true;
             return b.Build();
         },
         ElfProblem::SectionTableOutside, "e_shoff", "The section header table lies outside the file"},
        {"section-name index 200",
         [](ElfBuilder& b) {
             // The 6 sections are the null section, .text, .data, .symtab, .strtab and .shstrtab.
             b.shstrndxOverride = 200;
             return b.Build();
         },
         ElfProblem::SectionNameIndex, "e_shstrndx", "e_shstrndx at offset 50 is 200, but the file has 6 sections"},
        {"symbol entries of 24 bytes",
         [](ElfBuilder& b) {
             // Only the field in the section header changes; the entries themselves stay 16 bytes
             // long.
             b.symEntsize = 24;
             return b.Build();
         },
         ElfProblem::SymbolEntrySize, "sh_entsize", "is 24, not 16"},
        {"symbol table past the end",
         [](ElfBuilder& b) {
             // The symbol table starts at file offset 72, so a 32-bit sum of offset and size would
             // wrap around to 56 and seem to lie inside the file.
             b.symtabSizeOverride = 0xFFFFFFF0;
             return b.Build();
         },
         ElfProblem::SymbolTableOutside, "sh_size", "Symbol table (section 3) lies outside the file"},
        // The code section's offset points past the end: its words would be read from nowhere.
        {"code past the end",
         [](ElfBuilder& b) {
             b.patches = {{".text", SectionPatch::Offset, 0x10000}};
             return b.Build();
         },
         ElfProblem::SectionOutside, "sh_offset", "Section 1 lies outside the file: sh_offset 0x00010000"},
        {"data size past the end",
         [](ElfBuilder& b) {
             // The size is what is broken here, yet the error names sh_offset, the same field as
             // for a bad offset.
             b.patches = {{".data", SectionPatch::Size, 0x7FFFFFFF}};
             return b.Build();
         },
         ElfProblem::SectionOutside, "sh_offset", "Section 2 lies outside the file"},
        {"section name outside its table",
         [](ElfBuilder& b) {
             // The message gives the section by number, because its name is the very thing that
             // cannot be read.
             b.patches = {{".text", SectionPatch::Name, 0xFFFF}};
             return b.Build();
         },
         ElfProblem::SectionNameOutside, "sh_name", "Section 1: sh_name 0x0000FFFF"},
        {"symbol name outside its table",
         [](ElfBuilder& b) {
             // symbols[1] is g, which the message calls symbol 2.
             b.symbols[1].nameOffset = 0x12345;
             return b.Build();
         },
         ElfProblem::SymbolNameOutside, "st_name", "Symbol 2: st_name 0x00012345"},
        // A function that starts beyond its section: its "code" would be other bytes of the file.
        {"function beyond its section",
         [](ElfBuilder& b) {
             // 0x401 is address 0x400 with the Thumb bit, far beyond the 16 bytes of .text.
             b.symbols[1].value = 0x401;
             return b.Build();
         },
         ElfProblem::SymbolOutsideSection, "st_value",
         "Symbol g leaves its section .text: st_value 0x00000401 and st_size 4"},
        {"function longer than its section",
         [](ElfBuilder& b) {
             b.symbols[0].size = 0xFFFFFFF0;
             return b.Build();
         },
         ElfProblem::SymbolOutsideSection, "st_value", "Symbol f leaves its section .text"},
        {"data object beyond its section",
         [](ElfBuilder& b) {
             // The object starts inside .data, but its bytes 2 to 5 run past the 4 that the
             // section has. The range check thus covers objects as well as functions.
             b.symbols.push_back({"table", 2, 4, 1, 1, 2});
             return b.Build();
         },
         ElfProblem::SymbolOutsideSection, "st_value", "Symbol table leaves its section .data"},
        {"section index that does not exist",
         [](ElfBuilder& b) {
             b.symbols[0].section = 99;
             return b.Build();
         },
         ElfProblem::SymbolOutsideSection, "st_shndx", "Symbol f: st_shndx 99"},
    };
    for (const BrokenFile& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for every case, because make changes it and the damage must not add up.
        ElfBuilder b = TwoFunctions();
        const auto image = ElfImage::Parse(Text(c.make(b)));
        ASSERT_FALSE(image);
        EXPECT_EQ(image.Error().problem, c.problem);
        EXPECT_EQ(image.Error().field, c.field);
        EXPECT_NE(image.Error().message.find(c.message), std::string::npos) << image.Error().message;
        EXPECT_EQ(image.Error().message.find('\n'), std::string::npos) << "one line";
    }
}

TEST(ElfImage, LoadReadsTheFileOrSaysWhyNot) {
    const TempFolder tmp("elf-image");
    const std::string folder = tmp.Folder();
    WriteFile(folder + "good.elf", TwoFunctions().Build());
    const auto good = ElfImage::Load(folder + "good.elf");
    ASSERT_TRUE(good) << good.Error().message;
    EXPECT_EQ(good->SymbolName(2), "g");

    // A folder must give the same error as an absent file, even on a system where opening a folder
    // for reading succeeds.
    for (const std::string& path : {folder + "absent.elf", folder}) {
        const auto missing = ElfImage::Load(path);
        ASSERT_FALSE(missing) << path;
        EXPECT_EQ(missing.Error().problem, ElfProblem::CannotOpen) << path;
    }

    // More than an ELF32 file can address is refused before anything is read (a sparse file).
    const std::string huge = folder + "huge.elf";
    WriteFile(huge, TwoFunctions().Build());
    // The file starts with a valid image, so its length alone can cause the refusal. 0x100000001
    // is 4 GiB plus one byte and would turn into 1 if it were cut to 32 bits.
    std::filesystem::resize_file(huge, 0x100000001ull);
    const auto tooLarge = ElfImage::Load(huge);
    ASSERT_FALSE(tooLarge);
    EXPECT_EQ(tooLarge.Error().problem, ElfProblem::TooLarge);
}

}  // namespace
}  // namespace tarnwick::test
