#pragma once
// The comment that shows how to call a CSUB from BASIC, found by a textual search of
// the C source: a declaration is a line holding "void " and the function's name, its
// parameters the text between the first "(" after the name and the first ")" after that.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "csub/written_csub.h"

namespace tarnwick {

// Removes C comment text from one source line, the way the call-format search needs it.
std::string StripComments(const std::string& line);
void StripCommentsInPlace(std::string& line);

// The comment for one comment-free line and function name, without its closing space
// and double quote: "' Call Format for SUB is \"  " + shownName + " " + the type words
// ("INTEGER", "STRING", "FLOAT") of the parameters, separated by ", ". Empty when the
// parameter list holds "void ".
std::string CallFormatOf(std::string_view line, std::string_view name, std::string_view shownName);

// A converted function's parameters as its declaration spells them, for the checks of
// what MMBasic can pass.
struct DeclaredFunction {
    std::string name;
    std::vector<std::string> parameters;  // each as written, e.g. " long long *a"
    bool returnsValue = false;            // declared with a return type other than void
};

// Keeps, from the C source's lines as they are read, those that can declare a CSUB:
// lines holding "void " (CR LF read as LF), with their comments stripped; in MERGE only
// those that then mention " main".
class DeclarationLines {
public:
    explicit DeclarationLines(Layout layout) : m_Layout(layout) {}
    void Add(std::string_view line);  // one source line with its line end
    const std::vector<std::string>& Lines() const { return m_Lines; }

private:
    Layout m_Layout;
    std::vector<std::string> m_Lines;
    std::string m_Scratch;  // a line being stripped
};

// The comments for the blocks of a written CSUB, to go into its text: in MERGE the last
// declaration of main, as the second line; in JOIN every declaration line that mentions
// a block's name, on the block's first line. `declared` holds the declarations of the
// functions that got comments (only where the name stands as a whole word, so that
// "add" does not take the parameters of "adder").
struct CallFormats {
    std::string mergeComment;                // MERGE: the second line, or nothing
    std::vector<std::string> blockComments;  // JOIN: one per block, in block order
    std::vector<DeclaredFunction> declared;
};
CallFormats FindCallFormats(const WrittenCsub& written, std::string_view csubName, const DeclarationLines& declarations);

}  // namespace tarnwick
