// What a record's bytes must hold to be a record of the base its name asks
// for: each package's own rules, from its source, so that no base the package
// writes fails its proof and no base of another package passes it.
//
// Synchronet up to 3.19, user.dat (sbbs@319b src/sbbs3/sbbsdefs.h:494-601,
// userdat.c putuserdat() :500-640): every record has CR LF at 58, 120, 182,
// 244, 316, 386, 443, 495, 533, 574, 650, 732, 828 and 832, the last ending
// it.
//
// Synchronet 3.20 and later, user.tab (sbbs@HEAD src/sbbs3/userdat.c
// format_userdat() :689-872, split_userdat() :70-79): byte 999 is LF, no CR
// or LF stands before it, the line starts with the decimal user number and a
// TAB, and it holds 65 fields or more, each ended by a TAB.
//
// WWIV, user.lst, each record after the dummy record 0 (wwiv@HEAD, commit
// 56dfa2381a57):
//   - name (0, 31 bytes), phone (59, 13), city (116, 31) and state (147, 3)
//     hold no byte below 0x20 and no 0x7F before their NUL, or, where a field
//     has none, before its last byte, which User::FixUp() makes the NUL
//     (sdk/user.cpp:79-100);
//   - the name holds no lower-case letter: it is entered upper case
//     (bbs/newuser.cpp:148-158, input_name(), bin.input_upper);
//   - firston (183, 9) is a date "MM/DD/YY", and laston (174, 9) is such a
//     date or "Never.": User::CreateNewUserRecord() (sdk/user.cpp:149-156)
//     writes both in every record WWIV makes, a logon writes date() to
//     laston (bbs/lilo.cpp:445, 941), and deleting a user keeps them
//     (deluser(), sdk/usermanager.cpp:190-221). The one record WWIV writes
//     otherwise, the user 1 a new installation's setup writes before any
//     caller ("a user record #1 that is deleted for new installs",
//     wwivconfig/newinit.cpp:226-247), has no name and no dates and the
//     menu set "wwiv" at 671; it is taken as it is.
//   The inact byte is not judged.
//
// Mystic 1.10, users.dat (FIDOSOFT/mysticbbs at f5ff7e016964, 1.10 A11 to
// A38, mystic/records.pas:403-472, RecUser):
//   - every Pascal string of the layout has its length byte within its
//     capacity: Handle (8, 30), RealName (39, 30), Password (70, 15), Address
//     (86, 30), City (117, 25), ZipCode (143, 9), HomePhone (153, 15),
//     DataPhone (169, 15), Email (190, 60), OptionData[1..10] (251 + 61 k,
//     60), UserInfo (861, 30), Theme (892, 20), Expires (923, 8),
//     LastPWChange (933, 8), StartMenu (942, 20), Archive (963, 4), PeerIP
//     (972, 20), PeerHost (993, 50);
//   - FirstOn (1044, LongInt) is a DOS packed date and time whose date (the
//     high word) has a month of 1 to 12 and a day of 1 to 31: a new account
//     gets CurDateDos (mystic/bbs_user.pas:113-129, InitializeUserData), the
//     user editor a date it parsed (mystic/bbs_cfg_useredit.pas:278,
//     DateStr2Dos), the 1.09 converter the old record's
//     (mystic/109to110.pas:789).
//
// PCBoard's USERS file has no proof of its own: it is what a file is that
// proves none of the others.

#ifndef QUARLEN_USERS_BASE_PROOF_H_
#define QUARLEN_USERS_BASE_PROOF_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/fixed_text.h"
#include "users/base_record.h"

namespace quarlen {

// The records judged before the scan, or all of a base of fewer.
inline constexpr std::size_t ProvenRecords = 16;

// Nothing when the record of `format` (one of the four fixed-record formats)
// holds the proof; else what it holds instead, as words after "record N":
// "has 0x00 0x00 at bytes 58-59, where every record has CR LF".
std::string proofFailure(BaseFormat format, Bytes record);

// The first record of `head` (the file's start) that fails the proof, from
// record `firstRecord` of `recordSize` bytes on, among the first
// ProvenRecords whole ones, or all the whole ones of a shorter head.
struct RecordFailure {
  std::uint64_t record = 0;  // counted from 1 after the records skipped
  std::string words;
};
std::optional<RecordFailure> firstFailure(BaseFormat format, Bytes head, std::size_t recordSize,
                                          std::uint64_t firstRecord);

}  // namespace quarlen

#endif  // QUARLEN_USERS_BASE_PROOF_H_
