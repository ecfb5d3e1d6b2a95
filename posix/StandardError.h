// A message box of the Linux program: its caption and text on standard error.
#pragma once

#include "posix/PosixCalls.h"

// Writes the caption and the text, each followed by a line feed, to standard
// error as one message: in one write up to the pipe's atomic size, in atomic
// pieces beyond. It waits for room 1 second in all and never longer, so a
// full pipe that nobody reads is given up; short writes are continued,
// interrupted ones repeated, a failed one ends the message. A reader that has
// gone (SIGPIPE) or a file at its size limit (SIGXFSZ) does not end the
// process. Whatever becomes of the message, the caller goes on: it is no part
// of the answer.
void WriteMessage(CPosixCalls& rCalls, const char* pszCaption, const char* pszText);
