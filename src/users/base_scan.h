// The pass over another BBS package's user base that feeds the city tally.
//
// chooseBase looks at the file that line 1 names, before the scan: its name
// and its first record (users/base_format.h), and the files that tell a
// base's version or record length: Mystic's mystic.dat beside users.dat or
// one folder up, WWIV's config.json (read with a JSON parser) or config.dat
// in the folder above user.lst. Every file is opened for reading only, and only when it is a
// regular file, the way the run opens every file it reads (io/file_place.h's
// openToRead: a link others planted in a shared folder is not followed);
// none is ever written.
//
// scanBase then reads the base's whole records in order, in blocks with the
// USERS scan's fallback to one record a read (users/record_reader.h), until
// the first read that holds no whole record, as the USERS scan does; WWIV's
// record 0 is a dummy and is never read. A caller who counts at all
// and whose level reaches minSecurity gets a city label, and a label of
// MinLabelLength or more characters is counted. The progress counter ("\r#
// N", every 25) counts callers' records. A malformed record ends the scan
// there, with a line that names it, and the run goes on with what was
// counted, as after a failed read; so does a record that fails its base's
// proof (users/base_proof.h), whose fields are never decoded. chooseBase has
// judged the first 16 records, or all of a shorter base, before the scan.

#ifndef QUARLEN_USERS_BASE_SCAN_H_
#define QUARLEN_USERS_BASE_SCAN_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/settings.h"
#include "tally/city_tally.h"
#include "users/base_record.h"
#include "users/icy_board.h"
#include "users/pcboard.h"

namespace quarlen {

struct EnigmaConnection;

struct BaseChoice {
  BaseFormat format = BaseFormat::PCBoard;
  std::string fileName;  // the last part of line 1, as written
  std::size_t recordSize = 0;
  std::uint64_t firstRecord = 0;  // the first caller's record
  std::string version;            // Mystic's, where there is one
  std::string recordSizeFrom;     // for WWIV: which file gave it, or "the default"
  // Lines for the console before the scan ("WARNING:  ...").
  std::vector<std::string> warnings;
  // When not empty, the run ends here with status 2 and these words, told
  // after ErrorLead (users/reader_words.h).
  std::string refusal;
  // Icy Board's users.toml, read whole and parsed once here, for the scan
  // and the check; its file, for the guards.
  std::shared_ptr<const IcyBoardFile> icyBoard;
  platform::FileId contentsFile;
  // Why the base itself did not open, when chooseBase tried; or, for Icy
  // Board's, the error number of a read that failed after it opened.
  UsersTrouble trouble;
  int readError = 0;
  // The files chooseBase read besides the base (WWIV's config.json or
  // config.dat, Mystic's mystic.dat), each as read. scanBase hands them on
  // in its result, with any its reader reads during the scan; no bulletin
  // replaces or copies one.
  std::vector<AuxiliaryFile> auxiliaryFiles;
  // ENiGMA's user.sqlite3 (users/enigma.h): the file judged (not valid when
  // it did not open), whether its log, its index and a rollback journal
  // stand beside it, whether it holds the table of groups, and whether its
  // properties have their own UNIQUE(user_id, prop_name) index.
  platform::FileId databaseFile;
  std::shared_ptr<EnigmaConnection> enigma;
  bool logBeside = false;
  bool indexBeside = false;
  bool journalBeside = false;
  bool groupTable = false;
  bool propertyIndex = false;
};

BaseChoice chooseBase(const Config& config);

// No value, with nothing printed and nothing counted, when the file cannot
// be opened; `trouble`, when given, then says why. `choice` is one
// chooseBase made, of a format other than PCBoard's, without a refusal.
std::optional<ScanResult> scanBase(const Config& config, const BaseChoice& choice, CityTally& tally,
                                   UsersTrouble* trouble = nullptr);

// What `--check` says of a base chooseBase chose, found with a few positioned
// reads and no scan: which base, its version, how many callers' records it
// holds (WWIV's dummy record 0 aside), or why the run would end.
struct BaseDescription {
  std::vector<std::string> facts;
  std::vector<std::string> notes;
  std::string problem;
  platform::FileId id;  // of the file, when it opened
};
BaseDescription describeBase(const Config& config, const BaseChoice& choice);

// For the USERS file the scan read (`scanned`): the line that refuses it when
// its bytes prove another package's base (users/base_format.h's
// formatProvenBy: an SQLite database, a TOML [[users]] table, or its first
// records holding another package's proof), naming that base and the name
// to give the file, or nothing. A users.dat that proves Mystic's without a
// mystic.dat beside it or one folder up is refused naming the places looked
// at. It is opened again after the scan, so that PCBoard's scan stays as it
// is, and looked at only when it is still the file scanned; nothing the
// scan counted reaches a bulletin before this.
std::string refusalOfLookAlike(const Config& config, const platform::FileId& scanned);

// A handle open for reading only, on a regular file, through openToRead, or
// -1 with why in `trouble` (when given); prints nothing.
platform::Handle openBaseFile(const std::string& path, UsersTrouble* trouble = nullptr);

}  // namespace quarlen

#endif  // QUARLEN_USERS_BASE_SCAN_H_
