#include "places/gazetteer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>

#include "io/file_place.h"
#include "platform/platform.h"

namespace quarlen::places {
namespace {

std::vector<std::string_view> split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find(at, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos)
      return parts;
    start = end + 1;
  }
}

// The fields of one line, at most `N`; `count` is how many there were, more
// than N when the line has more.
template <std::size_t N>
struct Fields {
  std::array<std::string_view, N> at{};
  std::size_t count = 0;
  explicit Fields(std::string_view line) {
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = line.find('\t', start);
      if (count < N)
        at[count] = line.substr(start, end == std::string_view::npos ? end : end - start);
      ++count;
      if (end == std::string_view::npos)
        return;
      start = end + 1;
    }
  }
};

bool number(std::string_view text, std::int32_t& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && !text.empty();
}

// "lon,lat lon,lat ..." in tenths of a degree.
bool ring(std::string_view text, std::vector<Point>& points) {
  for (std::string_view pair : split(text, ' ')) {
    std::size_t comma = pair.find(',');
    Point p;
    if (comma == std::string_view::npos || !number(pair.substr(0, comma), p.lon) ||
        !number(pair.substr(comma + 1), p.lat))
      return false;
    points.push_back(p);
  }
  return points.size() >= 3;
}

bool isRegular(platform::FileKind kind) {
  return kind == platform::FileKind::Regular;
}

}  // namespace

std::string parseGazetteer(std::string bytes, Gazetteer& out) {
  out = Gazetteer{};
  out.bytes = std::move(bytes);
  std::string_view text = out.bytes;
  // A place's line is some 40 bytes.
  out.places.reserve(text.size() / 32);
  std::size_t lineNumber = 0;
  std::size_t start = 0;
  const auto wrong = [&](std::string_view what) {
    return "line " + std::to_string(lineNumber) + ": " + std::string(what);
  };
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (lineNumber == 1) {
      if (line != GazetteerMagic)
        return wrong("not a QUARLEN gazetteer (it does not begin \"QUARLEN-PLACES 1\")");
      continue;
    }
    if (line.empty())
      continue;
    if (line[0] == '#') {
      out.sources.push_back(line.substr(line.size() > 1 && line[1] == ' ' ? 2 : 1));
      continue;
    }
    if (line[0] == 'P') {
      const Fields<8> fields(line);
      const auto& f = fields.at;
      Place p;
      std::int32_t population = 0;
      if (fields.count != 8 || f[0] != "P" || !number(f[5], population) || population < 0 ||
          !number(f[6], p.at.lat) || !number(f[7], p.at.lon) || f[3].empty())
        return wrong(
            "a place needs 8 fields: P, country, division, key, name, population, "
            "latitude, longitude");
      p.country = f[1];
      p.division = f[2];
      p.key = f[3];
      p.name = f[4];
      p.population = static_cast<std::uint32_t>(population);
      if (!out.places.empty()) {
        const Place& last = out.places.back();
        if (std::tie(last.country, last.division, last.key) >=
            std::tie(p.country, p.division, p.key))
          return wrong("the places are not sorted by country, division and key");
      }
      out.places.push_back(p);
      continue;
    }
    std::vector<std::string_view> f = split(line, '\t');
    if (f[0] == "C") {
      if (f.size() != 4)
        return wrong("a country needs 4 fields: C, code, name, keys");
      out.countries.push_back({f[1], f[2], split(f[3], '|')});
    } else if (f[0] == "D") {
      if (f.size() != 5)
        return wrong("a division needs 5 fields: D, country, code, name, keys");
      out.divisions.push_back({f[1], f[2], f[3], split(f[4], '|')});
    } else if (f[0] == "M") {
      Middle m{f.size() > 1 ? f[1] : "", f.size() > 2 ? f[2] : "", {}};
      if (f.size() != 5 || !number(f[3], m.at.lat) || !number(f[4], m.at.lon))
        return wrong("a middle needs 5 fields: M, country, division, latitude, longitude");
      out.middles.push_back(m);
    } else if (f[0] == "L") {
      Ring r;
      if (f.size() != 2 || !ring(f[1], r.points))
        return wrong("a ring of land needs at least 3 points");
      out.land.push_back(std::move(r));
    } else if (f[0] == "S") {
      Ring r;
      if (f.size() != 3 || !ring(f[2], r.points))
        return wrong("a state's ring needs its code and at least 3 points");
      r.division = f[1];
      out.states.push_back(std::move(r));
    } else {
      return wrong("unknown kind of line");
    }
  }
  if (lineNumber == 0)
    return "the file is empty";
  return {};
}

int loadGazetteer(const std::string& path, Gazetteer& out, std::string& problem,
                  platform::FileId* id) {
  HeldHandle file;
  if (int result = openToRead(path, platform::ReadMode::NoWait, isRegular, file); result != 0)
    return result;
  if (id != nullptr)
    *id = platform::idOfHandle(file.get());
  std::string bytes;
  std::size_t filled = 0;
  for (;;) {
    // The shipped file whole in the first buffer (some 5 MB), then doubling.
    if (bytes.size() - filled < 65536)
      bytes.resize(std::max<std::size_t>(2 * bytes.size(), 8 << 20));
    long got = platform::readFile(
        file.get(), reinterpret_cast<unsigned char*>(bytes.data() + filled), bytes.size() - filled);
    if (got < 0)
      return static_cast<int>(got);
    if (got == 0)
      break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  problem = parseGazetteer(std::move(bytes), out);
  return problem.empty() ? 0 : 1;
}

}  // namespace quarlen::places
