// USERS records and configuration files as the tests write them.
//
// The record layout is written out here rather than taken from the program,
// so that a test cannot inherit a wrong offset from the code it tests:
//
//     offset  width  field
//          0     25  name              "TEST USER"
//         25     24  city              blank padded, cut to 24
//         49     12  password          "SECRET"
//         61     13  business phone    blanks
//         74     13  home phone        blank padded, cut to 13
//        107      1  security level
//
// and every other byte zero.

#ifndef QUARLEN_TESTS_SUPPORT_RECORDS_H_
#define QUARLEN_TESTS_SUPPORT_RECORDS_H_

#include <string>
#include <string_view>
#include <vector>

namespace quarlen::test {

inline constexpr std::size_t UsersRecordSize = 400;

std::string userRecord(std::string_view city, std::string_view phone, int securityLevel);

// Configuration lines (seven, or any number), each ended by CR LF.
std::string configLines(const std::vector<std::string>& lines);

}  // namespace quarlen::test

#endif  // QUARLEN_TESTS_SUPPORT_RECORDS_H_
