// The contract test's fixture over the in-memory platform: a folder entry
// named "scratch" and flat names below it ("scratch/USERS"), which the fake
// takes as plain names. Every Scratch starts an empty machine.

#include "platform/fake.h"
#include "platform/platform_test.h"

namespace quarlen::contract {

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

void Scratch::makeSymlink(const std::string& link, const std::string& target) const {
  fake::addSymlink(*this / link, target.starts_with("/") ? target : *this / target);
}

void Scratch::makeHardLink(const std::string& alias, const std::string& target) const {
  fake::linkFile(*this / alias, *this / target);
}

int openHandles() {
  return fake::openHandles();
}

std::string Scratch::device() const {
  fake::addDevice("/dev/null");
  return "/dev/null";
}

std::string Scratch::fullDisk() const {
  fake::diskFullAfter(*this / "full", 0);
  return *this / "full";
}

}  // namespace quarlen::contract
