#include "bulletin/header.h"

namespace quarlen {

const std::string_view authorCredit = "By the QUARLEN developers";
const std::string_view boardCredit = "At Quiet Cove BBS, Node 1";
const std::string_view consoleCredit = "By the QUARLEN developers - Quiet Cove BBS.";

std::string titleLine(BulletinStyle, const Text255&) {
  return {};
}
void writeHeader(BulletinStyle, const Text255&, const RunStamp&, TextWriter&) {}

}  // namespace quarlen
