#include "users/users_file.h"

#include <cerrno>
#include <vector>

#include "base/dos_error.h"
#include "io/console.h"
#include "io/errors.h"
#include "io/file_place.h"

namespace quarlen {

namespace {

constexpr int OpenAttempts = 3;

}  // namespace

platform::Handle openShared(const std::string& path, int& error, RefusedLink* refused) {
  error = 0;
  // A FIFO or a device would never end the scan (the read-write open of a
  // FIFO is its own writer): only a regular file is opened. The path is
  // followed as for every file the run reads: a link that others planted in
  // a shared folder is not, and the file counts as not found.
  // Another process may hold the file for a moment; try again at once.
  RefusedLink link;
  for (int attempt = 0; attempt < OpenAttempts; ++attempt) {
    HeldHandle opened;
    int result = openToRead(path, platform::ReadMode::ReadWrite, isRegularKind, opened, &link);
    if (result == RefusedKind) {
      error = 0;
      return -1;
    }
    if (result < 0) {
      error = -result;
      // A link refused now is refused again.
      if (result == -EACCES && !link.path.empty()) {
        if (refused != nullptr)
          *refused = link;
        return -1;
      }
      continue;
    }
    error = 0;
    return opened.release();
  }
  return -1;
}

platform::Handle openShared(const std::string& path) {
  int error = 0;
  return openShared(path, error, nullptr);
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

RecordCount countRecords(std::size_t recordSize, const ReadRecordAt& read) {
  RecordCount count;
  std::vector<unsigned char> buffer(recordSize);
  const long whole = static_cast<long>(recordSize);
  auto probe = [&](std::uint64_t n) {
    const long got = read(n, buffer.data());
    count.failed = count.failed || got < 0;
    count.firstFailed = count.firstFailed || (n == 0 && got < 0);
    return got;
  };
  // What the read of the first record that is not whole gave: the part
  // record, or its failure.
  long atBeyond = probe(0);
  if (atBeyond == whole) {
    std::uint64_t known = 0;
    std::uint64_t beyond = 1;
    while ((atBeyond = probe(beyond)) == whole) {
      known = beyond;
      beyond *= 2;
    }
    while (beyond - known > 1) {
      const std::uint64_t middle = known + (beyond - known) / 2;
      const long got = probe(middle);
      if (got == whole) {
        known = middle;
      } else {
        beyond = middle;
        atBeyond = got;
      }
    }
    count.whole = beyond;
  }
  count.rest = atBeyond;
  return count;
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
