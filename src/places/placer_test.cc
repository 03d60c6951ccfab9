#include "places/placer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>

#include "places/fold.h"
#include "support/bulletin_text.h"

namespace quarlen::places {
namespace {

Bytes bytesOf(const std::string& text) {
  return Bytes(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

TEST(Fold, AsTheGazetteerKeys) {
  struct Case {
    std::string typed;
    std::string folded;
  };
  const Case cases[] = {
      {"worcester", "WORCESTER"},
      {"  Worcester  ", "WORCESTER"},
      {"MONTR\x82"
       "AL",
       "MONTREAL"},  // é
      {"MONTR\x90"
       "AL",
       "MONTREAL"},             // É
      {"Z\x81rich", "ZURICH"},  // ü
      {"S\xa4o", "SNO"},        // ñ is N
      {"STRA\xe1"
       "E",
       "STRASSE"},         // ß
      {"\x92RO", "AERO"},  // Æ
      {"ST. LOUIS", "SAINT LOUIS"},
      {"ST LOUIS", "SAINT LOUIS"},
      {"MT. VERNON", "MOUNT VERNON"},
      {"FT.WORTH", "FTWORTH"},  // a full stop joins
      {"FT WORTH", "FORT WORTH"},
      {"EAST ST", "EAST SAINT"},
      {"STE. MARIE", "STE MARIE"},
      {"STATEN", "STATEN"},  // only the whole word
      {"O'FALLON", "OFALLON"},
      {"WINSTON-SALEM", "WINSTON SALEM"},
      {"A,,B//C", "A B C"},
      {"\xb0\xb1 X \xdb", "X"},  // shading is no letter
      {"", ""},
      {"...", ""},
      {"-- 1999 --", "1999"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fold(bytesOf(c.typed)), c.folded) << c.typed;
  EXPECT_EQ(fold(bytesOf("mt."), false), "MT");
  EXPECT_EQ(fold(bytesOf("ST. LUCIA"), false), "ST LUCIA");
}

// The gazetteer the package ships, read once for every test here.
const Gazetteer& shipped() {
  static const Gazetteer g = [] {
    std::ifstream in(test::sourcePath("data/places.txt"), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    Gazetteer out;
    std::string problem = parseGazetteer(bytes.str(), out);
    EXPECT_EQ(problem, "");
    return out;
  }();
  return g;
}

// A place of the shipped gazetteer by "KEY/DIVISION/COUNTRY", found by a
// plain walk; nullptr for "".
const Place* placeNamed(const std::string& id) {
  if (id.empty())
    return nullptr;
  std::size_t a = id.find('/');
  std::size_t b = id.find('/', a + 1);
  const std::string key = id.substr(0, a);
  const std::string division = id.substr(a + 1, b - a - 1);
  const std::string country = id.substr(b + 1);
  for (const Place& p : shipped().places)
    if (p.key == key && p.division == division && p.country == country)
      return &p;
  ADD_FAILURE() << id << " is not in the gazetteer";
  return nullptr;
}

bool samePlace(const Place* a, const Place* b) {
  if (a == nullptr || b == nullptr)
    return a == b;
  return a->country == b->country && a->division == b->division && a->at.lat == b->at.lat &&
         a->at.lon == b->at.lon && a->population == b->population;
}

// Locations as callers type them, on a board whose default state is MA.
// Each gives the place the caller meant ("" for none, or none that can be
// known) and what the rules place it as: "=" for the place meant, "" for
// unplaced, or another place.
struct Row {
  const char* label;
  const char* meant;
  const char* placed;
};
const Row Rows[] = {
    // The board's own callers.
    {"WORCESTER, MA", "WORCESTER/MA/US", "="},
    {"worcester, ma", "WORCESTER/MA/US", "="},
    {"Worcester, Ma", "WORCESTER/MA/US", "="},
    {"WORCESTER, MASS", "WORCESTER/MA/US", "="},
    {"WORCESTER, MASSACHUSETTS", "WORCESTER/MA/US", "="},
    {"WORCHESTER, MA", "WORCESTER/MA/US", "="},  // a letter added
    {"WOSTER, MA", "WORCESTER/MA/US", ""},       // two letters away
    {"WORCESTER", "WORCESTER/MA/US", "="},       // the default state
    {"BOSTON, MA", "BOSTON/MA/US", "="},
    {"BOSTN, MA", "BOSTON/MA/US", "="},
    {"CAMBRIDGE, MA", "CAMBRIDGE/MA/US", "="},
    {"SPRINGFIELD, MA", "SPRINGFIELD/MA/US", "="},
    {"AYER, MA", "AYER/MA/US", "="},
    {"NASHUA, NH", "NASHUA/NH/US", "="},
    {"PORTSMOUTH, NH", "PORTSMOUTH/NH/US", "="},
    {"MANCHESTER, NH", "MANCHESTER/NH/US", "="},
    {"CONCORD, NH", "CONCORD/NH/US", "="},
    {"BANGOR, ME", "BANGOR/ME/US", "="},
    {"PORTLAND, ME", "PORTLAND/ME/US", "="},
    {"NORTH WILLIAMSBOROUGH, NH", "", ""},  // no such town
    {"HARTFORD, CT", "HARTFORD/CT/US", "="},
    {"HARTFORD, CONN", "HARTFORD/CT/US", "="},
    {"NEW HAVEN, CT", "NEW HAVEN/CT/US", "="},
    {"PROVIDENCE, RI", "PROVIDENCE/RI/US", "="},
    {"BURLINGTON, VT", "BURLINGTON/VT/US", "="},
    // New York, as it is typed.
    {"NEW YORK, NY", "NEW YORK/NY/US", "="},
    {"NEW YORK CITY, NY", "NEW YORK/NY/US", "="},
    {"NEW, YORK", "NEW YORK/NY/US", "="},  // the "state" is no state
    {"NYC, NY", "NEW YORK/NY/US", ""},
    {"BROOKLYN, NY", "BROOKLYN/NY/US", "="},
    {"MT. VERNON, NY", "MOUNT VERNON/NY/US", "="},
    {"MOUNT VERNON, WA", "MOUNT VERNON/WA/US", "="},
    // Saint, Mount, Fort.
    {"SAINT LOUIS, MO", "SAINT LOUIS/MO/US", "="},
    {"ST. LOUIS, MO", "SAINT LOUIS/MO/US", "="},
    {"ST LOUIS, MO", "SAINT LOUIS/MO/US", "="},
    {"SAINT PAUL, MN", "SAINT PAUL/MN/US", "="},
    {"ST. PAUL, MINN", "SAINT PAUL/MN/US", "="},
    {"FT. WORTH, TX", "FORT WORTH/TX/US", "="},
    {"FT LAUDERDALE, FL", "FORT LAUDERDALE/FL/US", "="},
    {"FORT WAYNE, IND", "FORT WAYNE/IN/US", "="},
    {"MOUNT PLEASANT, SC", "MOUNT PLEASANT/SC/US", "="},
    {"MT PLEASANT, MI", "MOUNT PLEASANT/MI/US", "="},
    {"SAULT STE. MARIE, MI", "SAULT STE MARIE/MI/US", "="},
    {"SAULT SAINTE MARIE, ON", "SAULT STE MARIE/ON/CA", ""},  // STE is not SAINTE
    {"ST. CATHARINES, ON", "SAINT CATHARINES/ON/CA", "="},
    {"FT. MCMURRAY, AB", "FORT MCMURRAY/AB/CA", "="},
    // The states, by codes, old codes and names.
    {"SPRINGFIELD, IL", "SPRINGFIELD/IL/US", "="},
    {"SPRINGFIELD, MO", "SPRINGFIELD/MO/US", "="},
    {"CHICAGO, IL", "CHICAGO/IL/US", "="},
    {"CHICAGO, ILL", "CHICAGO/IL/US", "="},
    {"CHICAGO, ILLINOIS", "CHICAGO/IL/US", "="},
    {"chicago, il", "CHICAGO/IL/US", "="},
    {"CHIGAGO, IL", "CHICAGO/IL/US", "="},  // a letter changed
    {"CHCAGO, IL", "CHICAGO/IL/US", "="},   // a letter left out
    {"HOUSTON, TX", "HOUSTON/TX/US", "="},
    {"HOUSTON, TEXAS", "HOUSTON/TX/US", "="},
    {"HUSTON, TX", "HOUSTON/TX/US", "="},
    {"DALLAS, TX", "DALLAS/TX/US", "="},
    {"AUSTIN, TX", "AUSTIN/TX/US", "="},
    {"SAN ANTONIO, TX", "SAN ANTONIO/TX/US", "="},
    {"EL PASO, TX", "EL PASO/TX/US", "="},
    {"PARIS, TX", "PARIS/TX/US", "="},
    {"PHOENIX, AZ", "PHOENIX/AZ/US", "="},
    {"PHEONIX, AZ", "PHOENIX/AZ/US", "="},  // two letters swapped
    {"TUCSON, AZ", "TUCSON/AZ/US", "="},
    {"TUSCON, AZ", "TUCSON/AZ/US", "="},
    {"DENVER, CO", "DENVER/CO/US", "="},
    {"DENVER, COLO", "DENVER/CO/US", "="},
    {"BOULDER, COLORADO", "BOULDER/CO/US", "="},
    {"SEATTLE, WA", "SEATTLE/WA/US", "="},
    {"SEATTLE, WASH", "SEATTLE/WA/US", "="},
    {"VANCOUVER, WA", "VANCOUVER/WA/US", "="},
    {"PORTLAND, OR", "PORTLAND/OR/US", "="},
    {"PORTLAND, OREG", "PORTLAND/OR/US", "="},
    {"LOS ANGELES, CA", "LOS ANGELES/CA/US", "="},
    {"LA, CA", "LOS ANGELES/CA/US", ""},
    {"L.A., CA", "LOS ANGELES/CA/US", ""},
    {"SAN FRANCISCO, CA", "SAN FRANCISCO/CA/US", "="},
    {"SAN FRANSISCO, CA", "SAN FRANCISCO/CA/US", "="},
    {"SF, CA", "SAN FRANCISCO/CA/US", ""},
    {"SAN DIEGO, CALIF", "SAN DIEGO/CA/US", "="},
    {"SAN JOSE, CA", "SAN JOSE/CA/US", "="},
    {"SACRAMENTO, CA", "SACRAMENTO/CA/US", "="},
    {"OAKLAND, CA", "OAKLAND/CA/US", "="},
    {"ATLANTA, GA", "ATLANTA/GA/US", "="},
    {"ATLANTA, GEORGIA", "ATLANTA/GA/US", "="},
    {"ROME, GA", "ROME/GA/US", "="},
    {"COLUMBUS, GA", "COLUMBUS/GA/US", "="},
    {"MIAMI, FL", "MIAMI/FL/US", "="},
    {"MIAMI, FLA", "MIAMI/FL/US", "="},
    {"ORLANDO, FLORIDA", "ORLANDO/FL/US", "="},
    {"TAMPA, FL", "TAMPA/FL/US", "="},
    {"JACKSONVILLE, FL", "JACKSONVILLE/FL/US", "="},
    {"WEST PALM BEACH, FL", "WEST PALM BEACH/FL/US", "="},
    {"W. PALM BEACH, FL", "WEST PALM BEACH/FL/US", ""},
    {"NEW ORLEANS, LA", "NEW ORLEANS/LA/US", "="},
    {"BATON ROUGE, LA", "BATON ROUGE/LA/US", "="},
    {"NASHVILLE, TN", "NASHVILLE/TN/US", "="},
    {"MEMPHIS, TENN", "MEMPHIS/TN/US", "="},
    {"LOUISVILLE, KY", "LOUISVILLE/KY/US", "="},
    {"CINCINNATI, OH", "CINCINNATI/OH/US", "="},
    {"CINCINATTI, OH", "CINCINNATI/OH/US", ""},  // two letters away
    {"CLEVELAND, OH", "CLEVELAND/OH/US", "="},
    {"COLUMBUS, OHIO", "COLUMBUS/OH/US", "="},
    {"DETROIT, MI", "DETROIT/MI/US", "="},
    {"DETROIT, MICH", "DETROIT/MI/US", "="},
    {"ANN ARBOR, MI", "ANN ARBOR/MI/US", "="},
    {"GRAND RAPIDS, MI", "GRAND RAPIDS/MI/US", "="},
    {"EAST LANSING, MI", "EAST LANSING/MI/US", "="},
    {"MILWAUKEE, WI", "MILWAUKEE/WI/US", "="},
    {"MILWAUKEE, WISC", "MILWAUKEE/WI/US", "="},
    {"MADISON, WIS", "MADISON/WI/US", "="},
    {"MINNEAPOLIS, MN", "MINNEAPOLIS/MN/US", "="},
    {"DES MOINES, IA", "DES MOINES/IA/US", "="},
    {"OMAHA, NE", "OMAHA/NE/US", "="},
    {"OMAHA, NEB", "OMAHA/NE/US", "="},
    {"KANSAS CITY, MO", "KANSAS CITY/MO/US", "="},
    {"KANSAS CITY, KS", "KANSAS CITY/KS/US", "="},
    {"WICHITA, KANS", "WICHITA/KS/US", "="},
    {"OKLAHOMA CITY, OK", "OKLAHOMA CITY/OK/US", "="},
    {"TULSA, OKLA", "TULSA/OK/US", "="},
    {"ALBUQUERQUE, NM", "ALBUQUERQUE/NM/US", "="},
    {"ALBEQUERQUE, NM", "ALBUQUERQUE/NM/US", "="},
    {"SANTA FE, N. MEX.", "SANTA FE/NM/US", "="},
    {"LAS VEGAS, NV", "LAS VEGAS/NV/US", "="},
    {"LAS VEGAS, NEV", "LAS VEGAS/NV/US", "="},
    {"RENO, NEVADA", "RENO/NV/US", "="},
    {"SALT LAKE CITY, UT", "SALT LAKE CITY/UT/US", "="},
    {"SLC, UT", "SALT LAKE CITY/UT/US", ""},
    {"BOISE, ID", "BOISE/ID/US", "="},
    {"COEUR D'ALENE, ID", "COEUR DALENE/ID/US", "="},
    {"BILLINGS, MT", "BILLINGS/MT/US", "="},
    {"BILLINGS, MONT", "BILLINGS/MT/US", "="},
    {"FARGO, ND", "FARGO/ND/US", "="},
    {"SIOUX FALLS, SD", "SIOUX FALLS/SD/US", "="},
    {"ANCHORAGE, AK", "ANCHORAGE/AK/US", "="},
    {"HONOLULU, HI", "HONOLULU/HI/US", "="},
    {"PITTSBURGH, PA", "PITTSBURGH/PA/US", "="},
    {"PITTSBURG, PA", "PITTSBURGH/PA/US", "="},
    {"PHILADELPHIA, PA", "PHILADELPHIA/PA/US", "="},
    {"PHILADELPHIA, PENNA", "PHILADELPHIA/PA/US", "="},
    {"PHILLY, PA", "PHILADELPHIA/PA/US", ""},
    {"WILKES-BARRE, PA", "WILKES BARRE/PA/US", "="},
    {"BALTIMORE, MD", "BALTIMORE/MD/US", "="},
    {"WASHINGTON, DC", "WASHINGTON/DC/US", "="},
    {"WASHINGTON, D.C.", "WASHINGTON/DC/US", "="},
    {"RICHMOND, VA", "RICHMOND/VA/US", "="},
    {"NORFOLK, VA", "NORFOLK/VA/US", "="},
    {"CHARLESTON, WV", "CHARLESTON/WV/US", "="},
    {"CHARLESTON, SC", "CHARLESTON/SC/US", "="},
    {"CHARLOTTE, NC", "CHARLOTTE/NC/US", "="},
    {"RALEIGH, N.C.", "RALEIGH/NC/US", "="},
    {"WINSTON-SALEM, NC", "WINSTON SALEM/NC/US", "="},
    {"WINSTON SALEM, NC", "WINSTON SALEM/NC/US", "="},
    {"NEWARK, NJ", "NEWARK/NJ/US", "="},
    {"NEWARK, DE", "NEWARK/DE/US", "="},
    {"WILMINGTON, DEL", "WILMINGTON/DE/US", "="},
    {"LITTLE ROCK, AR", "LITTLE ROCK/AR/US", "="},
    {"NORTH LITTLE ROCK, AR", "NORTH LITTLE ROCK/AR/US", "="},
    {"JACKSON, MS", "JACKSON/MS/US", "="},
    {"BIRMINGHAM, AL", "BIRMINGHAM/AL/US", "="},
    {"BIRMINGHAM, ALA", "BIRMINGHAM/AL/US", "="},
    {"O'FALLON, MO", "OFALLON/MO/US", "="},
    {"SOUTH BEND, IN", "SOUTH BEND/IN/US", "="},
    {"SO. BEND, IN", "SOUTH BEND/IN/US", ""},
    {"SAN JUAN, PR", "SAN JUAN/127/PR", "="},
    {"BOSTON, AM", "BOSTON/MA/US", ""},  // Armenia has no Boston
    {"DALLAS, TZ", "DALLAS/TX/US", ""},  // nor Tanzania a Dallas
    {"SEATTLE, USA", "SEATTLE/WA/US", "="},
    {"HOUSTON, US", "HOUSTON/TX/US", "="},
    // Canada.
    {"TORONTO, ON", "TORONTO/ON/CA", "="},
    {"TORONTO, ONT", "TORONTO/ON/CA", "="},
    {"TORONTO, ONTARIO", "TORONTO/ON/CA", "="},
    {"toronto, on", "TORONTO/ON/CA", "="},
    {"TORONTO, CANADA", "TORONTO/ON/CA", "="},
    {"OTTAWA, ON", "OTTAWA/ON/CA", "="},
    {"HAMILTON, ON", "HAMILTON/ON/CA", "="},
    {"LONDON, ONT", "LONDON/ON/CA", "="},
    {"MONTREAL, PQ", "MONTREAL/QC/CA", "="},
    {"MONTREAL, QC", "MONTREAL/QC/CA", "="},
    {"MONTREAL, QUE", "MONTREAL/QC/CA", "="},
    {"MONTR\x90"
     "AL, QU\x90"
     "BEC",
     "MONTREAL/QC/CA", "="},
    {"Montr\x82"
     "al, Qc",
     "MONTREAL/QC/CA", "="},
    {"QUEBEC, QC", "QUEBEC/QC/CA", "="},
    {"VANCOUVER, BC", "VANCOUVER/BC/CA", "="},
    {"VANCOUVER, B.C.", "VANCOUVER/BC/CA", "="},
    {"VANCOUVER, CANADA", "VANCOUVER/BC/CA", "="},
    {"VICTORIA, BC", "VICTORIA/BC/CA", "="},
    {"CALGARY, AB", "CALGARY/AB/CA", "="},
    {"CALGARY, ALTA", "CALGARY/AB/CA", "="},
    {"EDMONTON, ALBERTA", "EDMONTON/AB/CA", "="},
    {"WINNIPEG, MB", "WINNIPEG/MB/CA", "="},
    {"WINNIPEG, MAN", "WINNIPEG/MB/CA", "="},
    {"REGINA, SK", "REGINA/SK/CA", "="},
    {"SASKATOON, SASK", "SASKATOON/SK/CA", "="},
    {"HALIFAX, NS", "HALIFAX/NS/CA", "="},
    {"SYDNEY, NS", "SYDNEY/NS/CA", "="},
    {"ST. JOHN'S, NFLD", "SAINT JOHNS/NL/CA", "="},
    {"ST JOHNS, NF", "SAINT JOHNS/NL/CA", "="},
    {"CHARLOTTETOWN, PEI", "CHARLOTTETOWN/PE/CA", "="},
    {"FREDERICTON, NB", "FREDERICTON/NB/CA", "="},
    {"WHITEHORSE, YT", "WHITEHORSE/YT/CA", "="},
    {"YELLOWKNIFE, NWT", "YELLOWKNIFE/NT/CA", "="},
    // Other countries, by English names and ISO codes.
    {"LONDON, UK", "LONDON/ENG/GB", "="},
    {"LONDON, ENGLAND", "LONDON/ENG/GB", "="},
    {"London, GB", "LONDON/ENG/GB", "="},
    {"MANCHESTER, UK", "MANCHESTER/ENG/GB", "="},
    {"EDINBURGH, SCOTLAND", "EDINBURGH/SCT/GB", "="},
    {"CARDIFF, WALES", "CARDIFF/WLS/GB", "="},
    {"BELFAST, NORTHERN IRELAND", "BELFAST/NIR/GB", "="},
    {"BERLIN, GERMANY", "BERLIN/16/DE", "="},
    {"BERLIN, DEUTSCHLAND", "BERLIN/16/DE", ""},  // English names only
    {"MUNICH, GERMANY", "MUNICH/02/DE", "="},
    {"M\x9aNCHEN, GERMANY", "MUNICH/02/DE", ""},
    {"PARIS, FRANCE", "PARIS/11/FR", "="},
    {"PARIS, FR", "PARIS/11/FR", "="},
    {"ROME, ITALY", "ROME/07/IT", "="},
    {"MADRID, SPAIN", "MADRID/29/ES", "="},
    {"AMSTERDAM, NETHERLANDS", "AMSTERDAM/07/NL", "="},
    {"AMSTERDAM, HOLLAND", "AMSTERDAM/07/NL", "="},
    {"STOCKHOLM, SWEDEN", "STOCKHOLM/26/SE", "="},
    {"OSLO, NORWAY", "OSLO/12/NO", "="},
    {"HELSINKI, FINLAND", "HELSINKI/01/FI", "="},
    {"COPENHAGEN, DENMARK", "COPENHAGEN/17/DK", "="},
    {"Z\x81RICH, SWITZERLAND", "ZURICH/ZH/CH", "="},
    {"VIENNA, AUSTRIA", "VIENNA/09/AT", "="},
    {"PRAGUE, CZECH REPUBLIC", "PRAGUE/52/CZ", "="},
    {"WARSAW, POLAND", "WARSAW/78/PL", "="},
    {"MOSCOW, RUSSIA", "MOSCOW/48/RU", "="},
    {"DUBLIN, IRELAND", "DUBLIN/L/IE", "="},
    {"TOKYO, JAPAN", "TOKYO/40/JP", "="},
    {"BEIJING, CHINA", "BEIJING/22/CN", "="},
    {"SEOUL, KOREA", "SEOUL/11/KR", "="},
    {"MUMBAI, INDIA", "MUMBAI/16/IN", "="},
    {"SYDNEY, AUSTRALIA", "SYDNEY/02/AU", "="},
    {"MEXICO CITY, MEXICO", "MEXICO CITY/09/MX", "="},
    {"SAO PAULO, BRAZIL", "SAO PAULO/27/BR", "="},
    {"BUENOS AIRES, ARGENTINA", "BUENOS AIRES/07/AR", "="},
    // What callers type instead of a town.
    {"NOWHERE, USA", "", ""},
    {"MIDDLE OF NOWHERE, KS", "", ""},
    {"MY HOUSE, MA", "", ""},
    {"NONE OF YOUR, BUSINESS", "", ""},
    {"CYBERSPACE, NET", "", ""},
    {"ASDF, ASDF", "", ""},
    {"XXXXXXXX, XX", "", ""},
    {"EARTH, SOL", "", ""},
    {"GOTHAM CITY, NY", "", ""},
    {"LOCALHOST, 127", "", ""},
    {"SPRINGFIELD, USA", "", "SPRINGFIELD/MO/US"},  // which one cannot be known
};

TEST(Placer, PlacesTheTableOfTypedLocations) {
  const Placer placer(shipped(), bytesOf("MA"));
  int rightly = 0, wrongly = 0, notAtAll = 0, total = 0;
  for (const Row& row : Rows) {
    const std::string placedId = std::string(row.placed) == "=" ? row.meant : row.placed;
    const Place* expected = placeNamed(placedId);
    const Place* got = placer.place(bytesOf(row.label));
    EXPECT_TRUE(samePlace(got, expected))
        << row.label << ": placed as "
        << (got ? std::string(got->key) + "/" + std::string(got->division) + "/" +
                      std::string(got->country)
                : std::string("unplaced"))
        << ", the table says " << (placedId.empty() ? "unplaced" : placedId);
    const Place* meant = placeNamed(row.meant);
    ++total;
    if (got == nullptr && meant != nullptr)
      ++notAtAll;
    else if (samePlace(got, meant))
      ++rightly;
    else {
      ++wrongly;
      std::printf("placed wrongly: %s\n", row.label);
    }
  }
  EXPECT_GE(total, 200);
  std::printf("placing table: %d locations, %d placed rightly, %d wrongly, %d not at all\n", total,
              rightly, wrongly, notAtAll);
}

TEST(Placer, ShowsAPlacesName) {
  const Placer placer(shipped(), bytesOf("MA"));
  struct Case {
    const char* label;
    const char* name;
  };
  const Case cases[] = {
      {"WORCESTER, MA", "Worcester"},
      {"ST. LOUIS, MO", "St. Louis"},
      {"MONTREAL, PQ",
       "Montr\xc3\xa9"
       "al"},
      {"WINSTON SALEM, NC", "Winston-Salem"},
      {"NEW YORK, NY", "New York City"},
  };
  for (const Case& c : cases) {
    const Place* p = placer.place(bytesOf(c.label));
    ASSERT_NE(p, nullptr) << c.label;
    EXPECT_EQ(Placer::nameOf(*p), c.name) << c.label;
  }
}

}  // namespace
}  // namespace quarlen::places
