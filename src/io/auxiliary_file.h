// A file a user base's reader reads besides the base itself: the
// configuration a record length or a version came from, a database's log.
//
// It gets the guards the base gets: no bulletin replaces it, by the name it
// was read at or any other, and no bulletin copies it as a footer (a board's
// configuration may hold the sysop's password).

#ifndef QUARLEN_IO_AUXILIARY_FILE_H_
#define QUARLEN_IO_AUXILIARY_FILE_H_

#include <string>

#include "platform/platform.h"

namespace quarlen {

struct AuxiliaryFile {
  // The system path it was read at (the board's path, as opened).
  std::string path;
  // The file as read; not valid when it was never opened.
  platform::FileId id;
  // What it is, in the sysop's words, after "it is " on the line that follows
  // an error: "the WWIV configuration config.json the user base's record
  // length came from".
  std::string what;
};

}  // namespace quarlen

#endif  // QUARLEN_IO_AUXILIARY_FILE_H_
