/*
 * Carries a request through one conversion: the fields are copied into an ElfToCsubConversion,
 * ReadElf fills it, and WriteCsub makes the text from what was read. The warnings are gathered
 * afterwards, since the limit and CSUB checks read what WriteCsub left in the conversion. For a
 * terminal, the source is loaded first so that messages can name a line in it.
 */
#include "csub/conversion.h"

#include <optional>
#include <string_view>

#include "csub/csub_check.h"
#include "csub/limit_warnings.h"

namespace tarnwick {

namespace {

constexpr std::string_view kWarning = "warning: ";

// A terminal's warning about a place in the source reads as gcc's: "FILE:LINE: warning: ".
void PlaceWarnings(const SourcePlaces& places, std::vector<std::string>& warnings) {
    for (std::string& w : warnings)
        if (w.starts_with(kWarning)) {
            const std::string_view rest = std::string_view(w).substr(kWarning.size());
            std::string placed = places.Placed("warning", rest);
            // A result equal to rest got no place in front, so w keeps its own prefix, which rest
            // lacks. rest views w's characters, so it must not be read after this assignment.
            if (placed != rest) w = std::move(placed);
        }
}

}  // namespace

ConversionResult ConvertElfToCsub(const ConversionRequest& request, ConversionServices services) {
    // The source's lines, for a terminal's messages; a source that cannot be read places nothing.
    FileBytes source;
    // Declared ahead of conversion, which keeps a pointer to it and so must be destroyed first.
    std::optional<SourcePlaces> places;
    if (services.forTerminal && !request.sourceFile.empty() &&
        services.files.Load(request.sourceFile, source, std::uint64_t{1} << 30) == ReadStatus::Ok)
        places.emplace(request.sourceFile, source.View());
    ElfToCsubConversion conversion(services);
    conversion.places = places ? &*places : nullptr;
    conversion.elfPath = request.elfPath;
    conversion.csubName = request.csubName;
    conversion.sourceFile = request.sourceFile;
    conversion.blockLinker = request.blockLinker;
    conversion.sourceSymbols = request.sourceSymbols;
    conversion.functionsApart = request.functionsApart;
    conversion.recordLine = request.recordLine;
    conversion.ReadElf(request.layout);  // a fault is reported, and WriteCsub then writes nothing
    ConversionResult result;
    result.fileSize = conversion.WriteCsub();
    result.warnings = conversion.warnings;
    // ORed over the declarations, so a later one of main that returns void does not undo an
    // earlier one that returns a value.
    for (const DeclaredFunction& f : conversion.callFormats.declared)
        result.mainReturnsValue = result.mainReturnsValue || (f.name == "main" && f.returnsValue);
    // An empty path means no file was written, and then there is no text to check. elfImage is
    // dereferenced below without a test, so it relies on this condition.
    if (!conversion.outputPath.empty()) {
        result.outputPath = conversion.outputPath;
        for (std::string& w : CheckBasicLimits(conversion.written, conversion.longLines, conversion.OutputFileName(),
                                               conversion.callFormats.declared))
            result.warnings.push_back(std::move(w));
        for (std::string& w : CheckCsub(*conversion.elfImage, conversion.written))
            result.warnings.push_back(std::move(w));
    }
    // Done last, so that the warnings of the conversion and of both checks are all given places.
    if (places) PlaceWarnings(*places, result.warnings);
    return result;
}

}  // namespace tarnwick
