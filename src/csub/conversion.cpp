#include "csub/conversion.h"

#include "csub/csub_check.h"
#include "csub/limit_warnings.h"

namespace tarnwick {

ConversionResult ConvertElfToCsub(const ConversionRequest& request, ConversionServices services) {
    ElfToCsubConversion conversion(services);
    conversion.elfPath = request.elfPath;
    conversion.csubName = request.csubName;
    conversion.sourceFile = request.sourceFile;
    conversion.blockLinker = request.blockLinker;
    conversion.sourceSymbols = request.sourceSymbols;
    conversion.functionsApart = request.functionsApart;
    conversion.ReadElf(request.layout);  // a fault is reported, and WriteCsub then writes nothing
    ConversionResult result;
    result.fileSize = conversion.WriteCsub();
    result.warnings = conversion.warnings;
    for (const DeclaredFunction& f : conversion.callFormats.declared)
        result.mainReturnsValue = result.mainReturnsValue || (f.name == "main" && f.returnsValue);
    if (!conversion.outputPath.empty()) {
        result.outputPath = conversion.outputPath;
        for (std::string& w : CheckBasicLimits(conversion.written, conversion.longLines, conversion.OutputFileName(),
                                               conversion.callFormats.declared))
            result.warnings.push_back(std::move(w));
        for (std::string& w : CheckCsub(*conversion.elfImage, conversion.written))
            result.warnings.push_back(std::move(w));
    }
    return result;
}

}  // namespace tarnwick
