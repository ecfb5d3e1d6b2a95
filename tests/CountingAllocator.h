// An allocator for tests: while an instance lives it is installed
// (PlatformSetAllocator), counts every allocation of every layer and can fail
// one of them; the platform's heap does the work. One instance at a time.
#pragma once

class CCountingAllocator {
public:
    CCountingAllocator();
    ~CCountingAllocator();
    CCountingAllocator(const CCountingAllocator&) = delete;
    CCountingAllocator& operator=(const CCountingAllocator&) = delete;

    // Allocations asked for since installation or the last Reset, failed ones
    // included.
    long GetCount() const;
    // Starts the count again at 0; allocation nFailAt of the new count (from 1)
    // returns null, and with 0 none does.
    void Reset(long nFailAt = 0);
};
