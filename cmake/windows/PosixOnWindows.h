// Included first in every Windows translation unit. The portable code opens
// files through descriptors with O_CLOEXEC; on Windows that maps to a handle
// that child processes do not inherit, and descriptors must be binary, or
// the C library turns every LF into CR LF.
#pragma once

// localtime_r and gmtime_r from mingw-w64's time.h.
#ifndef _POSIX_THREAD_SAFE_FUNCTIONS
#define _POSIX_THREAD_SAFE_FUNCTIONS 200112L
#endif

#ifdef __cplusplus
#include <cstdio>
#else
#include <stdio.h>
#endif
#include <errno.h>
#include <fcntl.h>
#include <io.h>

#ifndef O_CLOEXEC
#define O_CLOEXEC (_O_NOINHERIT | _O_BINARY)
#endif
#define fsync _commit
#define fdatasync _commit
// No disk quotas among the C library's errors here; Windows reports a full
// disk, which the code handles as ENOSPC.
#ifndef EDQUOT
#define EDQUOT 122
#endif
