/*
 * Builds test input in memory: one 400-byte caller record made of fixed-width text fields, and
 * configuration text joined from separate lines.
 */
#include "support/records.h"

namespace quarlen::test {

namespace {

// Longer text is cut at the width; the record must already reach offset + width.
void putField(std::string& record, std::size_t offset, std::size_t width, std::string_view text) {
  for (std::size_t i = 0; i < width; ++i)
    record[offset + i] = i < text.size() ? text[i] : ' ';
}

}  // namespace

std::string userRecord(std::string_view city, std::string_view phone, int securityLevel) {
  std::string record(UsersRecordSize, '\0');
  putField(record, 0, 25, "TEST USER");
  putField(record, 25, 24, city);
  putField(record, 49, 12, "SECRET");
  putField(record, 61, 13, "");
  putField(record, 74, 13, phone);
  // Levels 128 to 255 keep their bits: 200 is stored as byte 0xC8.
  record[107] = static_cast<char>(static_cast<unsigned char>(securityLevel));
  return record;
}

std::string configLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\r\n";
  return text;
}

}  // namespace quarlen::test
