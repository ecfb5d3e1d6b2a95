/*
 * Holds the root class's run-time record, whose null base pointer ends the chain.
 */
#include "framework/Object.h"

#include "system/Platform.h"

const CRuntimeClass CObject::classCObject = {"CObject", nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

void CObject::Serialize() {}

void AfxOutOfMemory() { PlatformEndProcess(ERROR_NOT_ENOUGH_MEMORY); }
