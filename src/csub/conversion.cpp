#include "csub/conversion.h"

#include "csub/csub_check.h"
#include "csub/limit_warnings.h"

namespace tarnwick {

ConversionResult ConvertElfToCsub(const ConversionRequest& request, ConversionServices services) {
    CElfToCsub conversion(services);
    conversion.m_ElfPath = request.elfPath;
    conversion.m_CsubName = request.csubName;
    conversion.m_SourceFile = request.sourceFile;
    conversion.m_BlockLinker = request.blockLinker;
    conversion.m_SourceSymbols = request.sourceSymbols;
    conversion.ReadElf(request.layout);
    ConversionResult result;
    result.fileSize = conversion.WriteCsub();
    result.warnings = conversion.m_Warnings;
    for (const DeclaredFunction& f : conversion.m_CallFormats.declared)
        result.mainReturnsValue = result.mainReturnsValue || (f.name == "main" && f.returnsValue);
    if (!conversion.m_OutputPath.empty()) {
        result.outputPath = conversion.m_OutputPath;
        for (std::string& w : CheckBasicLimits(conversion.m_Written, conversion.m_LongLines, conversion.OutputFileName(),
                                               conversion.m_CallFormats.declared))
            result.warnings.push_back(std::move(w));
        for (std::string& w : CheckCsub(*conversion.m_Image, conversion.m_Written))
            result.warnings.push_back(std::move(w));
    }
    return result;
}

}  // namespace tarnwick
