// What win32.cc decides without calling Windows, declared for win32.cc and for
// its tests (win32_test.cc, win32_fixture.cc), which check it row by row. It
// is no platform call: the rest of the program knows only platform.h.

#ifndef QUARLEN_PLATFORM_WIN32_H_
#define QUARLEN_PLATFORM_WIN32_H_

#include <cstdint>

namespace quarlen::platform {

// The errno name of a Win32 error number (GetLastError): win32.cc's one
// table; EIO for a number without a row.
int errnoOfWindowsError(std::uint32_t win32);

// renameAt's calls, in the order it makes them. MoveToFreeName: MoveFileExW
// without replacing, when nothing stood at the new name as renameAt looked.
// Replace: ReplaceFileW, with no backup name, over the old file. MoveOverName:
// MoveFileExW replacing whatever stands at the name, after a ReplaceFileW that
// left the new file under its temporary name.
enum class ReplaceCall { MoveToFreeName, Replace, MoveOverName };
// What renameAt does next. Done: the new file has the name. Replace: another
// run put its file at the name meanwhile; it is replaced as any old file.
// MoveIntoPlace: MoveOverName at once. Retry: another program holds the old
// file or the name; renameAt says -EBUSY, and its caller tries again a
// moment later. Fail: the error is the run's.
enum class ReplaceStep { Done, Replace, MoveIntoPlace, Retry, Fail };
// The step after `call` ended with `error` (ERROR_SUCCESS, 0, when it worked).
ReplaceStep nextReplaceStep(ReplaceCall call, std::uint32_t error);

}  // namespace quarlen::platform

#endif  // QUARLEN_PLATFORM_WIN32_H_
