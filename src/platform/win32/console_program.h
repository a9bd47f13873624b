#pragma once

namespace tarnwick::win32 {

// For a console front end on Windows: the Windows ANSI code page becomes the
// platform's, the console prints UTF-8 until the program ends, and argv is replaced by the UTF-8 form of
// the wide command line (the C run-time's own argv is in the ANSI code page and
// loses what that cannot hold). The strings live until the program ends.
void PrepareConsoleProgram(int& argc, char**& argv);

}  // namespace tarnwick::win32
