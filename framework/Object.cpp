#include "framework/Object.h"

#include "win32/Win32.h"

const CRuntimeClass CObject::classCObject = {"CObject", nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

void CObject::Serialize() {}

void AfxOutOfMemory() { Win32EndProcess(ERROR_NOT_ENOUGH_MEMORY); }
