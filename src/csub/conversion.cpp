#include "csub/conversion.h"

#include "csub/csub_check.h"

namespace tarnwick {

ConversionResult ConvertElfToCsub(const ConversionRequest& request, ConversionServices services) {
    CElfToCsub conversion(services);
    conversion.m_ElfPath = request.elfPath;
    conversion.m_CsubName = request.csubName;
    conversion.m_SourceFile = request.sourceFile;
    conversion.ReadElf(request.mode);
    ConversionResult result;
    result.fileSize = conversion.WriteCsub();
    if (result.fileSize != 0 || !conversion.m_OutputPath.empty()) {
        result.outputPath = conversion.m_OutputPath;
        result.warnings = CheckCsub(conversion);
    }
    return result;
}

}  // namespace tarnwick
