// A target directory as the Linux program hands it to the file system.
//
// An absolute POSIX path ("/srv/data") is used byte for byte as it was typed;
// a backslash in it is part of a name. A drive-letter form, which the check
// run has made sure of ("d:\srv\data", "c:\"), names the path after its
// letter with each backslash read as a slash ("/srv/data", "/"): every letter
// names the one tree.
#pragma once

class CPosixPath {
public:
    // A drive-letter form is copied to the platform's heap; where there is no
    // memory for it the process ends with ERROR_NOT_ENOUGH_MEMORY.
    explicit CPosixPath(const char* pszDir);
    ~CPosixPath();
    CPosixPath(const CPosixPath&) = delete;
    CPosixPath& operator=(const CPosixPath&) = delete;

    const char* Get() const { return m_pszPath; }

private:
    char* m_pszMapped;
    const char* m_pszPath;
};
