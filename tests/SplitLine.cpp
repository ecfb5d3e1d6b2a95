// Splits a Windows command line as the Windows program's start-up does
// (AfxSplitCommandLine, no lead bytes), for the documents' check of what a
// Windows caller hands the program. Usage:
//   split_line LINE
// Writes each argument after the program's name followed by a zero byte.
#include <stdio.h>

#include "framework/CommandLineSplit.h"

namespace {

int NoLeadBytes(unsigned char) { return 0; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fputs("usage: split_line LINE\n", stderr);
        return 2;
    }
    CCommandLineArgs args;
    AfxSplitCommandLine(argv[1], NoLeadBytes, args);
    for (int i = 1; i < args.GetCount(); i++) {
        fputs(args.GetAt(i), stdout);
        fputc('\0', stdout);
    }
    return 0;
}
