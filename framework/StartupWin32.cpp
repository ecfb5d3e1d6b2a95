// The process start-up on Windows, in place of the C run-time's (the program
// links none): the linker names AfxProcessEntry as the entry point. As the C
// run-time start-up does, it splits the command line (by that start-up's
// rules, in the system's ANSI code page) into an argument vector, then runs
// the static constructors (the application object among them), runs the
// framework's main routine with the platform's answer to CSystem, and ends
// the process with its result.
#include "framework/CommandLineSplit.h"
#include "framework/WinApp.h"
#include "system/System.h"

namespace {

int IsAnsiLeadByte(unsigned char ch) { return IsDBCSLeadByte(ch) ? 1 : 0; }

typedef void (*PFN_CONSTRUCTOR)();

}  // namespace

// GNU ld's script for Windows targets lays out the constructors of static
// objects (one per source, which builds that source's objects in the order of
// their definitions) as one list of pointers: __CTOR_LIST__[0] is -1 (the
// count, not given), then the constructors, then a null pointer. Those given
// an initialisation priority come after the others, sorted so that the most
// urgent is last: the list is run from its end to its start, as the C
// run-time does.
extern "C" PFN_CONSTRUCTOR __CTOR_LIST__[];

namespace {

void RunStaticConstructors() {
    PFN_CONSTRUCTOR* ppfnFirst = __CTOR_LIST__ + 1;
    PFN_CONSTRUCTOR* ppfn = ppfnFirst;
    while (*ppfn != nullptr) ++ppfn;
    while (ppfn != ppfnFirst) (*--ppfn)();
}

}  // namespace

// The compiler registers the destructor of each static object with atexit
// when it builds the object. The process ends with ExitProcess, which runs no
// handler: a static object holds nothing that outlives the process, so the
// registration is accepted and dropped.
extern "C" int atexit(void (*)()) { return 0; }

// Entered with the stack as a call leaves it; on 32-bit x86 nothing is known
// of its alignment beyond 4 bytes, so the entry realigns it.
extern "C" [[noreturn]] __attribute__((force_align_arg_pointer)) void AfxProcessEntry() {
    int nResult;
    {
        CCommandLineArgs args;
        AfxSplitCommandLine(GetCommandLineA(), IsAnsiLeadByte, args);
        const char* const* ppszArgv = args.GetVector();
        RunStaticConstructors();
        nResult = AfxWinMain(AfxGetApp(), PlatformSystem(), args.GetCount(), ppszArgv);
    }
    ExitProcess(static_cast<UINT>(nResult));
}
