// The C++ run-time functions the program itself names, for the program alone
// (the tests link the C++ library). The virtual destructors of the framework's
// classes come with deleting forms that name operator delete, although
// nothing in the program allocates with new; with these, no part of the C++
// library is linked. A new-expression added to the program fails to link.
#include <stddef.h>

#include "framework/Memory.h"

void operator delete(void* pv) noexcept { AfxFree(pv); }

void operator delete(void* pv, size_t) noexcept { AfxFree(pv); }

// Called if a pure virtual function is ever reached through a vtable (during
// construction or destruction of an abstract class): a fault of the program,
// which ends at once.
extern "C" void __cxa_pure_virtual() { __builtin_trap(); }
