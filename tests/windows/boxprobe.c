/* Meets one message box of roomgauge.exe as a user would, from outside the
 * program: starts it, waits (bounded) for its box, reads the box's caption,
 * text and controls, checks the error icon by its pixels on the screen,
 * presses OK and checks the exit status. Prints what it saw; returns 0 when
 * everything matched, 1 on any mismatch, 2 on bad usage.
 *
 *   boxprobe STATUS CAPTION TEXT COMMANDLINE
 *
 * TEXT is the expected box text with \n for a line feed and \\ for one
 * backslash. COMMANDLINE is handed to CreateProcessA unchanged. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

enum {
    BOX_TIMEOUT_MS = 30000,
    ICON_TIMEOUT_MS = 5000,
    EXIT_TIMEOUT_MS = 30000,
    POLL_MS = 20,
    MAX_CONTROLS = 32
};

static int g_nMismatches = 0;

static void Fail(const char* pszWhat) {
    printf("MISMATCH: %s\n", pszWhat);
    ++g_nMismatches;
}

/* \n becomes a line feed, \\ one backslash; any other byte stays. */
static void Unescape(const char* pszIn, char* pszOut) {
    while (*pszIn) {
        if (pszIn[0] == '\\' && pszIn[1] == 'n') {
            *pszOut++ = '\n';
            pszIn += 2;
        } else if (pszIn[0] == '\\' && pszIn[1] == '\\') {
            *pszOut++ = '\\';
            pszIn += 2;
        } else {
            *pszOut++ = *pszIn++;
        }
    }
    *pszOut = '\0';
}

/* Prints a text on one line, control bytes as escapes, so that a line feed
 * and a carriage return can be told apart. */
static void PrintQuoted(const char* pszLabel, const char* pszText) {
    printf("%s \"", pszLabel);
    for (const unsigned char* pch = (const unsigned char*)pszText; *pch; ++pch) {
        if (*pch == '\n')
            printf("\\n");
        else if (*pch == '\r')
            printf("\\r");
        else if (*pch == '\\')
            printf("\\\\");
        else if (*pch < 0x20 || *pch >= 0x7f)
            printf("\\x%02x", *pch);
        else
            putchar(*pch);
    }
    printf("\"\n");
}

typedef struct {
    DWORD dwProcessId;
    const char* pszCaption;
    HWND hwndFound;
    int nFound;
} BoxSearch;

static BOOL CALLBACK FindBox(HWND hwnd, LPARAM lParam) {
    BoxSearch* pSearch = (BoxSearch*)lParam;
    char szClass[64], szCaption[256];
    DWORD dwPid = 0;
    GetWindowThreadProcessId(hwnd, &dwPid);
    if (dwPid != pSearch->dwProcessId || !IsWindowVisible(hwnd)) return TRUE;
    if (!GetClassNameA(hwnd, szClass, sizeof szClass) || strcmp(szClass, "#32770") != 0)
        return TRUE;
    GetWindowTextA(hwnd, szCaption, sizeof szCaption);
    if (strcmp(szCaption, pSearch->pszCaption) != 0) return TRUE;
    pSearch->hwndFound = hwnd;
    ++pSearch->nFound;
    return TRUE;
}

typedef struct {
    HWND arrHwnd[MAX_CONTROLS];
    int nCount;
} ControlList;

static BOOL CALLBACK CollectControl(HWND hwnd, LPARAM lParam) {
    ControlList* pList = (ControlList*)lParam;
    if (pList->nCount < MAX_CONTROLS) pList->arrHwnd[pList->nCount++] = hwnd;
    return TRUE;
}

/* The text a control holds, asked of it by message as well as read from the
 * window record; both must agree. */
static void ReadControlText(HWND hwnd, char* pszText, int nSize) {
    char* pszByMessage = malloc(nSize);
    DWORD_PTR dwResult = 0;
    GetWindowTextA(hwnd, pszText, nSize);
    pszByMessage[0] = '\0';
    SendMessageTimeoutA(hwnd, WM_GETTEXT, nSize, (LPARAM)pszByMessage, SMTO_ABORTIFHUNG, 5000,
                        &dwResult);
    if (strcmp(pszText, pszByMessage) != 0) {
        PrintQuoted("  WM_GETTEXT gave", pszByMessage);
        Fail("GetWindowTextA and WM_GETTEXT disagree");
    }
    free(pszByMessage);
}

/* Sum of absolute channel differences between the screen pixels of an icon
 * control and a system icon drawn the same way over the control's background
 * (taken from its corner). */
static long long IconDistance(HDC hdcScreen, const RECT* pRect, LPCSTR pszIcon) {
    int nWidth = pRect->right - pRect->left, nHeight = pRect->bottom - pRect->top;
    HDC hdcMem = CreateCompatibleDC(hdcScreen);
    HBITMAP hbmDrawn = CreateCompatibleBitmap(hdcScreen, nWidth, nHeight);
    HGDIOBJ hOld = SelectObject(hdcMem, hbmDrawn);
    COLORREF crBackground = GetPixel(hdcScreen, pRect->left, pRect->top);
    HBRUSH hbrBackground = CreateSolidBrush(crBackground);
    RECT rcAll = {0, 0, nWidth, nHeight};
    long long nDistance = 0;
    FillRect(hdcMem, &rcAll, hbrBackground);
    DrawIcon(hdcMem, 0, 0, LoadIconA(NULL, pszIcon));
    for (int y = 0; y < nHeight; ++y) {
        for (int x = 0; x < nWidth; ++x) {
            COLORREF crSeen = GetPixel(hdcScreen, pRect->left + x, pRect->top + y);
            COLORREF crDrawn = GetPixel(hdcMem, x, y);
            nDistance += abs(GetRValue(crSeen) - GetRValue(crDrawn)) +
                         abs(GetGValue(crSeen) - GetGValue(crDrawn)) +
                         abs(GetBValue(crSeen) - GetBValue(crDrawn));
        }
    }
    SelectObject(hdcMem, hOld);
    DeleteObject(hbmDrawn);
    DeleteObject(hbrBackground);
    DeleteDC(hdcMem);
    return nDistance;
}

/* The icon on the screen must be the system's error icon: it must look like
 * IDI_ERROR drawn here, and nearer to it than to any other standard icon. A box
 * is found once it is visible, which can be before its icon is painted: the
 * screen is read again, bounded, until it shows the error icon. */
static void CheckErrorIcon(HWND hwndIcon) {
    static const struct {
        LPCSTR pszId;
        const char* pszName;
    } ICONS[] = {{IDI_ERROR, "error"},
                 {IDI_WARNING, "warning"},
                 {IDI_INFORMATION, "information"},
                 {IDI_QUESTION, "question"},
                 {IDI_APPLICATION, "application"}};
    enum { ICON_COUNT = sizeof ICONS / sizeof ICONS[0] };
    long long arrDistance[ICON_COUNT];
    RECT rc;
    HDC hdcScreen = GetDC(NULL);
    int nBest = -1;
    DWORD dwStart = GetTickCount();
    GetWindowRect(hwndIcon, &rc);
    for (;;) {
        nBest = -1;
        for (int i = 0; i < ICON_COUNT; ++i) {
            arrDistance[i] = IconDistance(hdcScreen, &rc, ICONS[i].pszId);
            if (nBest < 0 || arrDistance[i] < arrDistance[nBest]) nBest = i;
        }
        if (nBest == 0 || GetTickCount() - dwStart > ICON_TIMEOUT_MS) break;
        Sleep(POLL_MS);
    }
    printf("  icon at %ld,%ld size %ldx%ld, distance to", rc.left, rc.top, rc.right - rc.left,
           rc.bottom - rc.top);
    for (int i = 0; i < ICON_COUNT; ++i) printf(" %s %lld", ICONS[i].pszName, arrDistance[i]);
    printf("\n");
    ReleaseDC(NULL, hdcScreen);
    if (nBest != 0) Fail("the icon on the screen is not the system's error icon");
}

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: boxprobe STATUS CAPTION TEXT COMMANDLINE\n");
        return 2;
    }
    DWORD dwWantStatus = strtoul(argv[1], NULL, 10);
    const char* pszWantCaption = argv[2];
    char* pszWantText = malloc(strlen(argv[3]) + 1);
    Unescape(argv[3], pszWantText);

    STARTUPINFOA si;
    PROCESS_INFORMATION pi;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    printf("start: %s\n", argv[4]);
    if (!CreateProcessA(NULL, argv[4], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
        printf("MISMATCH: CreateProcessA failed with %lu\n", GetLastError());
        return 1;
    }

    /* Bounded poll for the box; the program ending first is a failure too. */
    BoxSearch search = {pi.dwProcessId, pszWantCaption, NULL, 0};
    DWORD dwStart = GetTickCount();
    while (search.nFound == 0) {
        if (WaitForSingleObject(pi.hProcess, POLL_MS) != WAIT_TIMEOUT) break;
        EnumWindows(FindBox, (LPARAM)&search);
        if (GetTickCount() - dwStart > BOX_TIMEOUT_MS) break;
    }
    if (search.nFound == 0) {
        DWORD dwStatus = 0;
        GetExitCodeProcess(pi.hProcess, &dwStatus);
        printf("MISMATCH: no box captioned \"%s\" (process status %lu)\n", pszWantCaption,
               dwStatus);
        TerminateProcess(pi.hProcess, 1);
        return 1;
    }
    printf("box after %lu ms\n", GetTickCount() - dwStart);
    if (search.nFound != 1) Fail("more than one box");
    HWND hwndBox = search.hwndFound;
    PrintQuoted("caption", pszWantCaption);

    ControlList controls = {{0}, 0};
    EnumChildWindows(hwndBox, CollectControl, (LPARAM)&controls);
    int nTexts = 0, nIcons = 0, nButtons = 0;
    HWND hwndOk = NULL;
    for (int i = 0; i < controls.nCount; ++i) {
        HWND hwnd = controls.arrHwnd[i];
        char szClass[64], szText[4096];
        LONG lStyle = GetWindowLongA(hwnd, GWL_STYLE);
        int nId = GetDlgCtrlID(hwnd);
        BOOL bVisible = IsWindowVisible(hwnd);
        GetClassNameA(hwnd, szClass, sizeof szClass);
        ReadControlText(hwnd, szText, sizeof szText);
        printf("control %d: class %s id %d style 0x%08lx%s\n", i, szClass, nId,
               (unsigned long)lStyle, bVisible ? "" : " hidden");
        PrintQuoted("  text", szText);
        if (!bVisible) continue;
        if (_stricmp(szClass, "Static") == 0 && (lStyle & SS_TYPEMASK) == SS_ICON) {
            ++nIcons;
            if (SendMessageA(hwnd, STM_GETICON, 0, 0) == 0) Fail("the icon control holds no icon");
            CheckErrorIcon(hwnd);
        } else if (_stricmp(szClass, "Static") == 0) {
            ++nTexts;
            if (strcmp(szText, pszWantText) != 0) {
                PrintQuoted("  expected", pszWantText);
                Fail("box text");
            }
        } else if (_stricmp(szClass, "Button") == 0) {
            ++nButtons;
            hwndOk = hwnd;
            if (strcmp(szText, "OK") != 0) Fail("button text is not OK");
            if (nId != IDOK) Fail("button id is not IDOK");
        }
    }
    if (nTexts != 1) Fail("not exactly one text");
    if (nIcons != 1) Fail("not exactly one icon");
    if (nButtons != 1) Fail("not exactly one button");

    /* The run must wait for the user. */
    if (WaitForSingleObject(pi.hProcess, 0) != WAIT_TIMEOUT)
        Fail("roomgauge ended with its box up");
    if (!IsWindow(hwndBox))
        Fail("the box went away on its own");
    else
        printf("roomgauge still running with its box up\n");

    if (hwndOk != NULL) {
        printf("press OK\n");
        PostMessageA(hwndBox, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)hwndOk);
    }
    if (WaitForSingleObject(pi.hProcess, EXIT_TIMEOUT_MS) != WAIT_OBJECT_0) {
        Fail("roomgauge did not end after OK");
        TerminateProcess(pi.hProcess, 1);
    } else {
        DWORD dwStatus = 0;
        GetExitCodeProcess(pi.hProcess, &dwStatus);
        printf("exit status %lu\n", dwStatus);
        if (dwStatus != dwWantStatus) Fail("exit status");
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    printf("%s\n", g_nMismatches == 0 ? "box ok" : "box FAILED");
    return g_nMismatches == 0 ? 0 : 1;
}
