// CSystem: what the check run asks of the operating system, as one interface
// that the framework and the program are handed and call. Each platform
// answers it in its own folder, and the tests with a scripted fake. Every
// answer is returned whole: no state of the system (a last error, a looked-up
// function) crosses it.
#pragma once

#include <stdint.h>

#include "system/Win32Types.h"

class CSystem {
public:
    virtual ~CSystem() = default;

    // Made once by the framework before the run, whatever the platform needs
    // so that no question of the run stops it with a dialog of the system (a
    // drive without a medium fails the query instead).
    virtual void PrepareProcess() = 0;

    // The free bytes of the volume that holds the target directory pszDir, as
    // the check run passes it: a drive-letter form ("d:\data"), or a path of
    // the platform's own form (PlatformIsNativeDirectory). Returns 0 and sets
    // nFreeBytes, held at 2^64 - 1 where the count is larger; or returns the
    // Win32 error code of the step that failed, never 0, and sets nFreeBytes
    // to 0. ERROR_PATH_NOT_FOUND is a directory that is not there.
    // pszReason is the system's own words for a failure, where it has words
    // of its own beside the code (a text that lasts the process), else null.
    virtual DWORD GetFreeBytes(const char* pszDir, uint64_t& nFreeBytes,
                               const char*& pszReason) = 0;

    // Whether two target directories are to be taken as one store of free
    // space, so that each must hold both requests: 1 or 0.
    virtual int IsSameVolume(const char* pszDir1, const char* pszDir2) = 0;

    // A modal box without an owner and with the error icon where there is a
    // screen (elsewhere the caption and the text on standard error); returns
    // when it is dismissed, whatever became of it.
    virtual void ShowMessageBox(const char* pszCaption, const char* pszText) = 0;

protected:
    constexpr CSystem() = default;
    CSystem(const CSystem&) = default;
    CSystem& operator=(const CSystem&) = default;
};

// The platform's answer, which the process start-up hands to the framework:
// one object for the process, defined by the platform that CMake builds.
// The tests hand in their fakes instead.
CSystem& PlatformSystem();
