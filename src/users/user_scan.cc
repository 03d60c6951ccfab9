#include "users/user_scan.h"

namespace quarlen {

ScanResult scanUsers(const Config&, CityTally&) { return ScanResult{}; }

}  // namespace quarlen
