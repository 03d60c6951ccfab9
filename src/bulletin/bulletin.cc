#include "bulletin/bulletin.h"

namespace quarlen {

void adjustListSize(Config&, const CityTally&) {}
void writeBulletin(BulletinStyle, BulletinRun&) {}

}  // namespace quarlen
