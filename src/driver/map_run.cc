#include "driver/map_run.h"

#include <cerrno>
#include <utility>

#include "bulletin/map.h"
#include "io/console.h"
#include "io/errors.h"
#include "io/file_place.h"

#ifndef QUARLEN_DATA_DIR
#define QUARLEN_DATA_DIR ""
#endif

namespace quarlen {
namespace {

constexpr std::string_view GazetteerName = "places.txt";

std::string folderOf(const std::string& path) {
#ifdef _WIN32
  const std::size_t slash = path.find_last_of("/\\:");
#else
  const std::size_t slash = path.rfind('/');
#endif
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

std::vector<std::string> gazetteerPaths(const std::string& configPath) {
  std::vector<std::string> paths{folderOf(configPath) + std::string(GazetteerName)};
  const std::string installed = QUARLEN_DATA_DIR;
  if (!installed.empty())
    paths.push_back(installed + "/" + std::string(GazetteerName));
  return paths;
}

std::unique_ptr<MapRun> prepareMaps(const std::string& configPath, BulletinStyle plain, bool ansi,
                                    std::uint32_t fewest, BulletinRun& run) {
  auto made = std::make_unique<MapRun>();
  MapRun& maps = *made;
  maps.plain = plain;
  maps.ansi = ansi;
  const std::vector<std::string> paths = gazetteerPaths(configPath);
  int result = -ENOENT;
  std::string problem;
  std::string readFrom;
  platform::FileId id;
  std::vector<std::string> missing;
  for (const std::string& path : paths) {
    result = places::loadGazetteer(path, maps.gazetteer, problem, &id);
    readFrom = path;
    if (result != -ENOENT)
      break;
    missing.push_back(path);
  }
  if (result != 0) {
    consoleErrorLine(GazetteerNotFound);
    for (const std::string& path : missing)
      consoleCauseLine("gazetteer", path, errorWords(ENOENT));
    if (result != -ENOENT)
      consoleCauseLine("gazetteer", readFrom,
                       result == 1 ? problem
                       : result == RefusedKind
                           ? std::string("not a regular file (a folder, a FIFO or a device)")
                           : errorWords(-result));
    return nullptr;
  }
  run.auxiliaryFiles.push_back(AuxiliaryFile{readFrom, id, "the gazetteer the map is drawn from"});
  maps.placer = std::make_unique<places::Placer>(maps.gazetteer, run.config.defaultState.bytes());
  maps.placed = places::placeRun(run.tally, maps.gazetteer, *maps.placer, fewest);
  maps.web = std::make_unique<WebPlaces>(WebPlaces{maps.gazetteer, maps.placed});
  run.places = maps.web.get();
  return made;
}

void checkMaps(const MapRun& maps, const BulletinRun& run) {
  checkSideBulletin(mapName(maps.plain, run.config), "map bulletin", maps.plain, run);
  if (maps.ansi)
    checkSideBulletin(mapName(BulletinStyle::Ansi, run.config), "map bulletin", BulletinStyle::Ansi,
                      run);
}

void writeMaps(const MapRun& maps, BulletinRun& run) {
  writeSideBulletin(mapName(maps.plain, run.config), "map bulletin", maps.plain, run,
                    mapLines(maps.plain, run.config, maps.gazetteer, maps.placed, run.tally));
  if (!maps.ansi)
    return;
  std::vector<std::string> lines;
  for (const CellLine& line : ansiMapLines(run.config, maps.gazetteer, maps.placed, run.tally))
    lines.push_back(ansiBytes(line));
  writeSideBulletin(mapName(BulletinStyle::Ansi, run.config), "map bulletin", BulletinStyle::Ansi,
                    run, lines);
}

}  // namespace quarlen
