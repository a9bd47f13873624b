#pragma once
// The comment that shows how to call a CSUB from BASIC, made from the function's own
// declaration in the C source (c_declarations.h): its definition, or its last prototype
// when the source holds no definition. The type words come from the parameter list as
// written: a parameter holding " long" or " int" is INTEGER, " char" or "char*" STRING,
// "float ", "double " or "MMFLOAT" FLOAT (the "(" counts as the space before the first
// parameter); a list holding "void " (a void pointer) has no BASIC type and gets no
// comment.
#include <string>
#include <string_view>
#include <vector>

#include "csub/c_declarations.h"
#include "csub/written_csub.h"

namespace tarnwick {

// The comment for a parameter list (the text between the parentheses), without its
// closing space and double quote: "' Call Format for SUB is \"  " + shownName + " " + the
// type words, separated by ", ". Empty when the list holds "void ".
std::string CallFormatOf(std::string_view parameters, std::string_view shownName);

// A converted function's parameters as its declaration spells them, for the checks of
// what MMBasic can pass, and whether it returns a value.
struct DeclaredFunction {
    std::string name;
    std::vector<std::string> parameters;  // each as written, e.g. " long long *a"
    bool returnsValue = false;            // declared with a return type other than void
};

// The comments for the blocks of a written CSUB, to go into its text: in MERGE main's, as
// the second line; in JOIN each block's function's, on the block's first line.
struct CallFormats {
    std::string mergeComment;                // MERGE: the second line, or nothing
    std::vector<std::string> blockComments;  // JOIN: one per block, in block order
    std::vector<DeclaredFunction> declared;  // the functions that got a comment
    // The functions that needed a comment and got none, each with the reason: no
    // declaration, or a parameter that has no BASIC type.
    std::vector<std::string> missing;
};
CallFormats FindCallFormats(const WrittenCsub& written, std::string_view csubName,
                            const std::vector<FunctionDeclaration>& declarations);

}  // namespace tarnwick
