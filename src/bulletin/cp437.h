// Code page 437 as Unicode, for the web page and the data file: every byte
// has a character of its own.

#ifndef QUARLEN_BULLETIN_CP437_H_
#define QUARLEN_BULLETIN_CP437_H_

#include <string>

#include "base/cp437_table.h"

namespace quarlen {

// Appends the byte's character in UTF-8.
void appendUtf8(std::string& out, unsigned char byte);

}  // namespace quarlen

#endif  // QUARLEN_BULLETIN_CP437_H_
