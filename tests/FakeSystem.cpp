/*
 * Stands in for the system with answers a test sets beforehand, and records each question in
 * m_arrCalls in the order asked. The setters must run before the code under test: a directory or a
 * volume question without an answer fails the test, yet still returns a value so that the run goes
 * on. Tests read the record back through DirsAsked and Boxes.
 */
#include "tests/FakeSystem.h"

#include <cstdio>

namespace {

// Indexed by nKind in Log, so the order must follow the values of the kinds.
const char* const KIND_NAMES[] = {"PrepareProcess", "GetFreeBytes", "IsSameVolume",
                                  "ShowMessageBox"};

}  // namespace

// -1 means that no test has said yet whether the volumes are the same.
CFakeSystem::CFakeSystem() : m_nSameVolume(-1), m_bEchoCalls(false) {}

CFakeSystem::~CFakeSystem() {}

void CFakeSystem::SetFreeBytes(const std::string& strDir, uint64_t nFreeBytes) {
    // A later setter for the same directory replaces the earlier answer, be it a size or an error.
    m_mapAnswers[strDir] = FakeAnswer{ERROR_SUCCESS, nFreeBytes, nullptr};
}

void CFakeSystem::SetQueryError(const std::string& strDir, DWORD dwError, const char* pszReason) {
    // A failure with no code would read as success: the interface has none.
    EXPECT_NE(dwError, static_cast<DWORD>(ERROR_SUCCESS)) << "a failure of " << strDir;
    // The reason is kept as a pointer and handed out later, so its text must outlive the fake's
    // use of it.
    m_mapAnswers[strDir] = FakeAnswer{dwError, 0, pszReason};
}

void CFakeSystem::SetSameVolume(bool bSame) { m_nSameVolume = bSame ? 1 : 0; }

std::vector<std::string> CFakeSystem::DirsAsked() const {
    std::vector<std::string> arrDirs;
    for (const FakeCall& call : m_arrCalls) {
        if (call.nKind == FakeCall::FreeBytes) arrDirs.push_back(call.strDir1);
    }
    return arrDirs;
}

std::vector<FakeCall> CFakeSystem::Boxes() const {
    std::vector<FakeCall> arrBoxes;
    for (const FakeCall& call : m_arrCalls) {
        if (call.nKind == FakeCall::MessageBox) arrBoxes.push_back(call);
    }
    return arrBoxes;
}

void CFakeSystem::Log(const FakeCall& call) {
    m_arrCalls.push_back(call);
    if (m_bEchoCalls) {
        fprintf(stderr, "call: %s\n", KIND_NAMES[call.nKind]);
        fflush(stderr);
    }
}

void CFakeSystem::PrepareProcess() { Log(FakeCall{FakeCall::Prepare, "", "", "", ""}); }

DWORD CFakeSystem::GetFreeBytes(const char* pszDir, uint64_t& nFreeBytes, const char*& pszReason) {
    Log(FakeCall{FakeCall::FreeBytes, pszDir, "", "", ""});
    // Both results are reset first, so a failure leaves 0 bytes, and a reason only where one was
    // scripted.
    nFreeBytes = 0;
    pszReason = nullptr;
    auto it = m_mapAnswers.find(pszDir);
    if (it == m_mapAnswers.end()) {
        ADD_FAILURE() << "the free bytes of " << pszDir << ", which no test scripted";
        return ERROR_GEN_FAILURE;
    }
    if (it->second.dwError != ERROR_SUCCESS) {
        pszReason = it->second.pszReason;
        return it->second.dwError;
    }
    nFreeBytes = it->second.nFreeBytes;
    return ERROR_SUCCESS;
}

int CFakeSystem::IsSameVolume(const char* pszDir1, const char* pszDir2) {
    Log(FakeCall{FakeCall::SameVolume, pszDir1, pszDir2, "", ""});
    if (m_nSameVolume < 0) {
        ADD_FAILURE() << "whether " << pszDir1 << " and " << pszDir2
                      << " are one volume, which no test scripted";
        return 1;
    }
    return m_nSameVolume;
}

void CFakeSystem::ShowMessageBox(const char* pszCaption, const char* pszText) {
    Log(FakeCall{FakeCall::MessageBox, "", "", pszCaption, pszText});
}
