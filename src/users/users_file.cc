#include "users/users_file.h"

#include "base/dos_error.h"
#include "io/console.h"
#include "io/errors.h"
#include "io/file_place.h"

namespace quarlen {

namespace {

constexpr int OpenAttempts = 3;

bool isRegular(platform::FileKind kind) {
  return kind == platform::FileKind::Regular;
}

}  // namespace

platform::Handle openShared(const std::string& path, int& error) {
  // A FIFO or a device would never end the scan (the read-write open of a
  // FIFO is its own writer): only a regular file is opened. Another process
  // may hold the file for a moment; try again at once.
  for (int attempt = 0; attempt < OpenAttempts; ++attempt) {
    platform::Handle h = openOfKind(path, platform::openReadWrite, isRegular, error);
    if (h >= 0 || error == 0)
      return h;
  }
  return -1;
}

platform::Handle openShared(const std::string& path) {
  int error = 0;
  return openShared(path, error);
}

long readRecord(platform::Handle handle, std::uint64_t recordNumber, unsigned char* buffer,
                std::size_t recordSize, std::string_view usersPath) {
  long result = platform::readAt(handle, recordNumber * recordSize, buffer, recordSize);
  if (result < 0) {
    const int error = static_cast<int>(-result);
    reportDosError(dosCodeOf(error));
    consoleCauseLine("USERS file", usersPath, errorWords(error));
    return -1;
  }
  return result;
}

void closeHandle(platform::Handle handle) {
  platform::closeFile(handle);
}

void reportDosError(int dosCode) {
  std::string text = std::to_string(dosCode);
  for (const DosErrorWords& entry : DosErrorTexts) {
    if (entry.code == dosCode)
      text = entry.words;
  }
  consoleErrorLine("DOS error [" + text + "]");
}

}  // namespace quarlen
