// CObject: root of the framework's classes, and the framework's answer to an
// allocation failure.
#pragma once

struct CRuntimeClass {
    const char* m_lpszClassName;
    const CRuntimeClass* m_pBaseClass;
};

class CObject {
public:
    virtual const CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;
    // Does nothing; classes with persistent state would override it.
    virtual void Serialize();

    static const CRuntimeClass classCObject;

protected:
    CObject() = default;
};

// Called when the framework cannot allocate memory: ends the process at once
// through the system layer with ERROR_NOT_ENOUGH_MEMORY (8) as its exit status.
// No message box is shown, no destructor or exit handler runs, and nothing
// waits for a user: an unattended caller gets a status it can act on.
[[noreturn]] void AfxOutOfMemory();
