// The least a careful writer does to publish files: for each SOURCE TARGET
// pair, the source's bytes (read first, before anything is written) go to a
// new temporary file beside the target, which is synced, closed and renamed
// over the target; then the targets' folder is synced once. A yardstick for
// bench/whole_run.sh, not part of quarlen.
//
// usage: careful_publish FOLDER SOURCE TARGET [SOURCE TARGET]...
//   (TARGET is a name in FOLDER)

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool fail(const std::string& what) {
  std::perror(what.c_str());
  return false;
}

bool readAll(const std::string& path, std::string& bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return fail(path);
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      ::close(fd);
      return fail(path);
    }
    if (got == 0)
      break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return true;
}

bool publish(const std::string& folder, const std::string& bytes, const std::string& target) {
  std::string temporary = folder + "/." + target + ".XXXXXX";
  int fd = ::mkstemp(temporary.data());
  if (fd < 0)
    return fail(temporary);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0) {
      ::close(fd);
      return fail(temporary);
    }
    done += static_cast<std::size_t>(put);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0)
    return fail(temporary);
  if (::rename(temporary.c_str(), (folder + "/" + target).c_str()) != 0)
    return fail(target);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc % 2 != 0) {
    std::fprintf(stderr, "usage: careful_publish FOLDER SOURCE TARGET [SOURCE TARGET]...\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::vector<std::string> bytes(static_cast<std::size_t>(argc - 2) / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (!readAll(argv[2 + 2 * i], bytes[i]))
      return 1;
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (!publish(folder, bytes[i], argv[3 + 2 * i]))
      return 1;
  }
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || ::fsync(dir) != 0) {
    fail(folder);
    return 1;
  }
  ::close(dir);
  return 0;
}
