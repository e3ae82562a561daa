/*
 * Keeps one error code for each thread, so that a failure in one does not overwrite another's, and
 * translates C library errors into the platform's codes.
 */
#include "platform/win/LastError.h"

#include <cerrno>

namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

DWORD GetLastError()
{
    return t_lastError;
}

void SetLastError(DWORD code)
{
    t_lastError = code;
}

namespace zv7::win {
// Several errno values share one code, so the result cannot be turned back. ENOENT does not tell a
// missing file from a missing folder; CreateDirectoryW, which knows the difference, sets
// ERROR_PATH_NOT_FOUND itself.
DWORD ErrnoToWin32Error(int error)
{
    switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG: return ERROR_INVALID_NAME;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case EIO: return ERROR_READ_FAULT;
    case ENOSPC: return ERROR_WRITE_FAULT;
    default: return ERROR_NOT_SUPPORTED;
    }
}
}  // namespace zv7::win
