#include "users/users_file.h"

namespace quarlen {

platform::Handle openShared(const std::string&, int) { return -1; }
void seekTo(platform::Handle, std::uint64_t, std::uint32_t, int) {}
long readBlock(platform::Handle, unsigned char*, std::size_t) { return 0; }
void closeHandle(platform::Handle) {}
void reportDosError(int) {}

}  // namespace quarlen
