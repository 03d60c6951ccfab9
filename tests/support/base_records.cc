#include "support/base_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace quarlen::test {

void put(std::string& record, std::size_t offset, const std::string& value) {
  std::copy(value.begin(), value.end(), record.begin() + static_cast<std::ptrdiff_t>(offset));
}

std::string tabRecord(std::size_t fieldCount, const std::string& location, const std::string& phone,
                      const std::string& misc, const std::string& level) {
  std::vector<std::string> fields(fieldCount);
  for (std::size_t i = 0; i < fieldCount; ++i)
    fields[i] = std::to_string(i * 7 % 100);  // some digits in every other field
  fields[0] = "12";
  fields[1] = "Some Alias";
  fields[9] = location;
  fields[11] = phone;
  fields[16] = misc;
  fields[49] = level;
  std::string line;
  for (const std::string& f : fields) {
    line += f;
    line += '\t';
  }
  line.resize(999, '\t');
  line += '\n';
  return line;
}

std::string datRecord(const std::string& location, const std::string& phone,
                      const std::string& level, const std::string& misc) {
  std::string record(834, '\x03');
  for (std::size_t at : {58, 120, 182, 244, 316, 386, 443, 495, 533, 574, 650, 732, 828, 832})
    put(record, at, "\r\n");
  put(record, 0, "SYSOP");
  put(record, 276, location);
  put(record, 326, phone);
  put(record, 497, level);
  put(record, 538, misc);
  put(record, 610, "SECRET");
  return record;
}

std::string wwivRecord(const std::string& city, const std::string& state, const std::string& phone,
                       unsigned char inact, unsigned char sl, std::size_t size) {
  std::string record(size, '\0');
  put(record, 0, "THE CALLER");
  put(record, 59, phone);
  put(record, 116, city);
  put(record, 147, state);
  put(record, 150, "USA");
  put(record, 154, "94110");
  put(record, 174, std::string("Never."));
  put(record, 183, std::string("03/14/24"));
  record[576] = static_cast<char>(inact);
  record[584] = static_cast<char>(sl);
  return record;
}

std::string mysticRecord(const std::string& city, const std::string& phone, std::uint32_t flags,
                         int security, unsigned char codePage) {
  std::string record(1536, '\0');
  record[0] = 7;
  for (int i = 0; i < 4; ++i)
    record[4 + i] = static_cast<char>(flags >> (8 * i));
  put(record, 8, std::string("\x06") + "Caller");
  record[117] = static_cast<char>(city.size());
  put(record, 118, city);
  record[153] = static_cast<char>(phone.size());
  put(record, 154, phone);
  const unsigned word = static_cast<unsigned>(security) & 0xFFFF;
  record[921] = static_cast<char>(word & 0xFF);
  record[922] = static_cast<char>(word >> 8);
  record[1147] = static_cast<char>(codePage);
  // FirstOn, a DOS date: 14 March 2024 (44 << 9 | 3 << 5 | 14), at noon.
  put(record, 1044, std::string("\x00\x60\x6E\x58", 4));
  return record;
}

std::string mysticDat(const std::string& version, std::size_t size) {
  std::string file(size, '\0');
  file[0] = static_cast<char>(version.size());
  put(file, 1, version);
  return file;
}

std::string wwivConfigDat(std::size_t recordSize, char fill) {
  std::string config(6228, fill);
  config[5313] = static_cast<char>(recordSize & 0xFF);
  config[5314] = static_cast<char>(recordSize >> 8 & 0xFF);
  return config;
}

void expectCaller(const BaseCaller& caller, const Expected& e) {
  EXPECT_EQ(caller.location.str(), e.location);
  EXPECT_EQ(caller.phone.str(), e.phone);
  EXPECT_EQ(caller.level, e.level);
  EXPECT_EQ(caller.counts, e.counts);
}

}  // namespace quarlen::test
