// What `quarlen --check quarlen.cnf /M` adds to the report: whether the
// gazetteer reads, and, the user base scanned and its cities counted as the
// run counts them (only then: the rest of the check scans nothing), how
// many of the labels the map would place and the ten largest it would not.

#ifndef QUARLEN_DRIVER_CHECK_MAP_H_
#define QUARLEN_DRIVER_CHECK_MAP_H_

#include <string>
#include <vector>

#include "base/settings.h"

namespace quarlen {

// The report's lines, for the configuration `config` read from `configPath`.
std::vector<std::string> checkMapLines(const Config& config, const std::string& configPath);

}  // namespace quarlen

#endif  // QUARLEN_DRIVER_CHECK_MAP_H_
