// CObject: root of the framework's classes, and the framework's exceptions.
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

class CException : public CObject {};

// Thrown when the framework cannot allocate memory.
class CMemoryException : public CException {};

[[noreturn]] void AfxThrowMemoryException();
