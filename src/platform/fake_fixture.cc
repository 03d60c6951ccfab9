// The contract test's fixture over the in-memory platform: a folder entry
// named "scratch" and flat names below it ("scratch/USERS"), which the fake
// takes as plain names. Every Scratch starts an empty machine.

#include <cerrno>

#include "platform/fake.h"
#include "platform/fake_machine.h"
#include "platform/platform_test.h"

namespace quarlen::contract {

using namespace fake::detail;

const TwinName ThisTwin = TwinName::Fake;

Scratch::Scratch() : path_("scratch") {
  fake::reset();
  fake::addFolder(path_);
}

Scratch::~Scratch() {
  fake::reset();
}

std::string Scratch::operator/(const std::string& name) const {
  return path_ + "/" + name;
}

void Scratch::writeFile(const std::string& name, const std::string& bytes) const {
  fake::addFile(*this / name, bytes);
}

std::string Scratch::readFile(const std::string& name) const {
  return fake::fileBytes(*this / name);
}

bool Scratch::exists(const std::string& name) const {
  return fake::fileExists(*this / name);
}

void Scratch::makeFolder(const std::string& name) const {
  fake::addFolder(*this / name);
}

void Scratch::makeFifo(const std::string& name) const {
  fake::addFifo(*this / name);
}

void Scratch::makeSocket(const std::string& name) const {
  fake::addSocket(*this / name);
}

void Scratch::readFifoNever(const std::string& name) const {
  fake::slowReader(*this / name, 65536);
}

void Scratch::makeSymlink(const std::string& link, const std::string& target) const {
  fake::addSymlink(*this / link, target.starts_with("/") ? target : *this / target);
}

void Scratch::makeHardLink(const std::string& alias, const std::string& target) const {
  fake::linkFile(*this / alias, *this / target);
}

// The calls by path, in the fake's own model.

platform::Handle createFile(const std::string& given) {
  const std::string path = canonical(given);
  Machine& m = machine();
  noteOpen();
  if (auto* fault = faultFor(m.createFaults, path))
    return -*fault;
  if (path.empty() || !passable(path))
    return -ENOENT;
  auto file = lookup(path);
  if ((file && file->kind == FileKind::Directory) || endsInSeparator(path))
    return -EISDIR;
  if (file) {
    file->bytes.clear();
  } else {
    file = newFile("");
    std::string name = follow(path);
    if (name.empty())
      return -ELOOP;
    m.files[name] = file;
  }
  return openForWriting(path, file);
}

int mayCreate(const std::string& given) {
  const std::string path = canonical(given);
  Machine& m = machine();
  if (auto fault = m.createFaults.find(path); fault != m.createFaults.end())
    return -fault->second;
  return path.empty() || !passable(path) ? -ENOENT : 0;
}

int replaceFile(const std::string& from, const std::string& to) {
  if (!passable(from) || !passable(to))
    return -ENOENT;
  if (int error = replaceFault(to))
    return -error;
  return rename(canonical(from), canonical(to));
}

int removeFile(const std::string& given) {
  const std::string path = canonical(given);
  if (!passable(path))
    return -ENOENT;
  return removeName(path);
}

bool Scratch::grantWrite(const std::string& name, std::uint32_t user) const {
  fake::setListWriters(*this / name, platform::ListWriters{{user}, false});
  return true;
}

bool Scratch::setAcl(const std::string& name, const std::string& text) const {
  fake::setAcl(*this / name, text);
  return true;
}

int openHandles() {
  return fake::openHandles();
}

void Scratch::setOwner(const std::string& name, std::uint32_t user, std::uint32_t group) const {
  fake::setOwner(*this / name, user, group);
}

void Scratch::setMode(const std::string& name, unsigned mode) const {
  fake::setMode(*this / name, mode);
}

// The fake's run user's own group is taken to be the user's number.
ActingAs::ActingAs(std::uint32_t user) : user_(platform::runUser()), group_(user_) {
  fake::setRunUser(user, {user});
}

ActingAs::~ActingAs() {
  fake::setRunUser(user_, {group_});
}

bool mayActAsOthers() {
  return true;
}

std::string Scratch::device() const {
  fake::addDevice("/dev/null");
  return "/dev/null";
}

std::string Scratch::fullFolder(std::string& /*why*/) const {
  fake::addFolder(*this / "full");
  fake::diskFullAfter(*this / "full/*", 0);
  return *this / "full";
}

FileSizeLimit::FileSizeLimit(std::uint64_t bytes)
    : held_(true), before_(platform::fileSizeLimit()) {
  fake::limitFileSize(bytes);
}

FileSizeLimit::~FileSizeLimit() {
  fake::limitFileSize(before_);
}

std::string Scratch::fullDisk() const {
  fake::diskFullAfter(*this / "full", 0);
  return *this / "full";
}

}  // namespace quarlen::contract
