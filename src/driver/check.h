// `quarlen --check quarlen.cnf /G`: tonight's run looked at without running
// it, for the sysop who wants to know why a run would fail before it does.
//
// The configuration is read as the run reads it, and each thing the run would
// meet is looked at with the run's own calls: the seven values as read, with
// control characters made visible; the line ends, and what LF-only or doubled
// CR line ends make of the file; lines cut at 255 characters; whether the
// USERS file opens and how many records it holds; the footer each bulletin
// would copy and its line ends; whether each bulletin could be written, its
// folder and the guards that refuse a name; whether each file the run
// replaces fits in the file-size limit the run is started with and in the
// room left on its folder's file system, weighed with the smallest file the
// run can write and the largest its list size allows. Of the USERS file only
// the few records that find its end are read; nothing is counted into a tally
// and nothing is written. The report goes to standard output.

#ifndef QUARLEN_DRIVER_CHECK_H_
#define QUARLEN_DRIVER_CHECK_H_

#include <string>
#include <vector>

namespace quarlen {

// `args` holds what a run would be given: the configuration file, then the
// switches. Result: 0 when tonight's run would succeed, 2 when it would not,
// 3 when it would succeed only if what only the run itself can tell holds
// (a FIFO has a reader then, a device takes the bytes, the night's list fits
// in the limit or the room), which the report names.
int checkRun(const std::vector<std::string>& args);

}  // namespace quarlen

#endif  // QUARLEN_DRIVER_CHECK_H_
