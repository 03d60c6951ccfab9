// A name as places are compared: the folded form the gazetteer's keys have.
//
// Case and accents go (code page 437's accented letters read as their
// plain ones, ß as SS, æ as AE); a full stop and an apostrophe are dropped
// ("ST." is ST, "O'FALLON" is OFALLON); any other run of bytes that are no
// letter or digit is one blank, and none stands at either end. The words
// ST, MT and FT then read as SAINT, MOUNT and FORT, unless `readWords` is
// false (MT is also Montana's code).

#ifndef QUARLEN_PLACES_FOLD_H_
#define QUARLEN_PLACES_FOLD_H_

#include <string>

#include "base/fixed_text.h"

namespace quarlen::places {

std::string fold(Bytes text, bool readWords = true);

}  // namespace quarlen::places

#endif  // QUARLEN_PLACES_FOLD_H_
