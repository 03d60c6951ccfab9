// The database twin of a build without SQLite: the Windows builds, whose
// cross compilers have no SQLite of Debian's, and the fake over them. No
// database is read; a base that is one is refused before any of these.

#include <string>
#include <string_view>

#include "users/enigma_database.h"

namespace quarlen {

struct EnigmaDatabase::State {};

EnigmaDatabase::EnigmaDatabase() : state_(std::make_unique<State>()) {}

EnigmaDatabase::~EnigmaDatabase() = default;

bool EnigmaDatabase::available() {
  return false;
}

DatabaseStatus EnigmaDatabase::open(const std::string& /*path*/, const DatabaseGuard& /*guard*/) {
  return DatabaseStatus::NotAvailable;
}

DatabaseStatus EnigmaDatabase::prepare(std::string_view /*sql*/) {
  return DatabaseStatus::NotAvailable;
}

DatabaseStatus EnigmaDatabase::step() {
  return DatabaseStatus::NotAvailable;
}

std::string_view EnigmaDatabase::columnText(int /*column*/) const {
  return {};
}

bool EnigmaDatabase::columnIsNull(int /*column*/) const {
  return true;
}

void EnigmaDatabase::finish() {}

DatabaseStill EnigmaDatabase::isStill(const platform::FileId& /*judged*/) const {
  return DatabaseStill::Replaced;
}

DatabaseRefusal EnigmaDatabase::refusal() const {
  return {};
}

std::string EnigmaDatabase::words() const {
  return "this build reads no SQLite databases";
}

void EnigmaDatabase::close() {}

}  // namespace quarlen
