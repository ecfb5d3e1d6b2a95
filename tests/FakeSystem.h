// A scripted answer to what the check run asks of the system, handed to the
// code in place of a platform's: data (the free bytes or the error code of
// every directory a test expects to be asked about, and the answer to "one
// volume?") plus a typed log of what was asked and shown. A question it was
// not scripted for fails the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "system/System.h"

// One entry of the log, in the order of the calls.
struct FakeCall {
    enum NKind { Prepare, FreeBytes, SameVolume, MessageBox };
    NKind nKind;
    std::string strDir1;     // FreeBytes and SameVolume: the directory asked about
    std::string strDir2;     // SameVolume: the second directory
    std::string strCaption;  // MessageBox
    std::string strText;     // MessageBox
};

// What GetFreeBytes answers for one directory: the free bytes, or a failure
// with its error code (never 0) and the reason given beside it, if any.
struct FakeAnswer {
    DWORD dwError;
    uint64_t nFreeBytes;
    const char* pszReason;
};

class CFakeSystem : public CSystem {
public:
    // Nothing scripted: every directory and the volume question are unknown.
    CFakeSystem();
    ~CFakeSystem() override;

    void SetFreeBytes(const std::string& strDir, uint64_t nFreeBytes);
    void SetQueryError(const std::string& strDir, DWORD dwError, const char* pszReason = nullptr);
    // The answer to every "one volume?" of the run.
    void SetSameVolume(bool bSame);

    // The log, read back by kind.
    std::vector<std::string> DirsAsked() const;
    std::vector<FakeCall> Boxes() const;

    void PrepareProcess() override;
    DWORD GetFreeBytes(const char* pszDir, uint64_t& nFreeBytes, const char*& pszReason) override;
    int IsSameVolume(const char* pszDir1, const char* pszDir2) override;
    void ShowMessageBox(const char* pszCaption, const char* pszText) override;

    std::map<std::string, FakeAnswer> m_mapAnswers;
    int m_nSameVolume;  // 1 or 0, or -1 while not scripted
    // Each call is also written to standard error as it is made ("call: "
    // and its kind), for a death test to read what came before the end.
    bool m_bEchoCalls;

    std::vector<FakeCall> m_arrCalls;

private:
    void Log(const FakeCall& call);
};
