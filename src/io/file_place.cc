#include "io/file_place.h"

#include <cerrno>
#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

namespace quarlen {

namespace {

// As many links as the kernel follows in one lookup.
constexpr int MaxLinks = 40;

constexpr unsigned Sticky = 01000;

// The names of a path in order; doubled separators count once, and a path
// that ends in a separator, or is empty (a root), ends at a folder (".").
void appendNames(std::string_view path, std::deque<std::string>& names, bool atFront) {
  std::deque<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    if (end > start)
      parts.emplace_back(path.substr(start, end - start));
    if (slash == std::string_view::npos)
      break;
    start = slash + 1;
  }
  if (path.empty() || path.back() == '/')
    parts.emplace_back(".");
  if (atFront)
    names.insert(names.begin(), parts.begin(), parts.end());
  else
    names.insert(names.end(), parts.begin(), parts.end());
}

// Whether the folder's owner is one the run trusts as it trusts itself: the
// run's own user or root.
bool trusted(std::uint32_t owner) {
  return owner == 0 || owner == platform::runUser();
}

// Whether users other than the run's own and root may write the folder: its
// owner, when that is another user (a board account's folder, to a run as
// root), or anyone its group or other write bits let in.
bool shared(const platform::NameStatus& folder) {
  return !trusted(folder.owner) || (folder.mode & (GroupWritable | OthersWritable)) != 0;
}

// fs.protected_symlinks follows a link in a sticky, world-writable folder
// only when it belongs to the user who follows it or to the folder's owner.
// The same holds here for every folder that anyone but the run's user and
// root may write, with one thing more: the folder's owner earns the
// exemption only when the run trusts that owner already. Anyone else who
// may write the folder, its owner included, could otherwise plant a link to
// a file only the run may write.
bool mayFollow(const platform::NameStatus& folder, const platform::NameStatus& link) {
  return !shared(folder) || link.owner == platform::runUser() ||
         (link.owner == folder.owner && trusted(folder.owner));
}

// Under the rule for reads, a link in a shared folder that is not the run's
// user's own binds the file it leads to to the link's owner. Links of two
// owners on one path bind it to both, which no file is. Result: whether the
// walk goes on.
bool bindOwner(FilePlace& place, const platform::NameStatus& link, RefusedLink seen) {
  if (link.owner == platform::runUser())
    return true;
  if (place.ownerBound && place.boundOwner != link.owner) {
    place.boundBy = std::move(seen);
    return false;
  }
  if (!place.ownerBound) {
    place.ownerBound = true;
    place.boundOwner = link.owner;
    place.boundBy = std::move(seen);
  }
  return true;
}

// Whether what stands at the end of the walk may be read under the owner a
// link bound it to; nothing at all is no file of anyone, and is judged when
// it is opened.
bool ownerHolds(const FilePlace& place, const platform::NameStatus& file) {
  return !place.ownerBound || file.kind == platform::FileKind::Missing ||
         file.owner == place.boundOwner;
}

// The path walked so far, for naming a link: the root as the system spells
// it and the names after it.
std::string walkedName(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder == ".")
    return name;
  if (folder.back() == '/' || folder.back() == '\\')
    return folder + name;
  return folder + "/" + name;
}

// Whether a FIFO or socket may be opened at all: only one of the run's user
// or root. Anything else is judged by its reader.
bool pipeOfTrusted(const platform::NameStatus& status) {
  return status.kind != platform::FileKind::Other || trusted(status.owner);
}

// Those who may write a folder, besides the run's user and root: the groups
// and everyone first, since the members of a board's group are the many
// who may plant a file, then the users.
std::vector<FolderWriter> writersOf(const platform::NameStatus& folder,
                                    const platform::AccessClasses& access) {
  std::vector<FolderWriter> writers;
  if ((access.group & platform::Write) != 0)
    writers.push_back({FolderWriter::Kind::Group, folder.group});
  for (const platform::AccessEntry& named : access.groups) {
    if ((named.bits & platform::Write) != 0)
      writers.push_back({FolderWriter::Kind::Group, named.id});
  }
  if ((access.others & platform::Write) != 0)
    writers.push_back({FolderWriter::Kind::Everyone, 0});
  if (!trusted(folder.owner))
    writers.push_back({FolderWriter::Kind::User, folder.owner});
  for (const platform::AccessEntry& named : access.users) {
    if ((named.bits & platform::Write) != 0 && !trusted(named.id))
      writers.push_back({FolderWriter::Kind::User, named.id});
  }
  return writers;
}

// Whether one of the groups `groups` reads the file as the system decides
// it for a process of those groups that is neither the owner nor named:
// the owning group's class and the named groups' entries first, any one of
// them that matches and reads sufficing; only when none matches, the
// others' bits.
bool groupsRead(const std::vector<std::uint32_t>& groups, const platform::NameStatus& file,
                const platform::AccessClasses& access) {
  bool matched = false;
  for (std::uint32_t group : groups) {
    if (group == file.group) {
      matched = true;
      if ((access.group & platform::Read) != 0)
        return true;
    }
    for (const platform::AccessEntry& named : access.groups) {
      if (named.id == group) {
        matched = true;
        if ((named.bits & platform::Read) != 0)
          return true;
      }
    }
  }
  return !matched && (access.others & platform::Read) != 0;
}

// Whether `writer` may read the file. Result: 0 with the answer in `reads`,
// or minus an error number.
int writerReads(const FolderWriter& writer, const platform::NameStatus& file,
                const platform::AccessClasses& access, bool& reads) {
  switch (writer.kind) {
    case FolderWriter::Kind::Everyone:
      reads = (access.others & platform::Read) != 0;
      return 0;
    case FolderWriter::Kind::Group:
      reads = groupsRead({writer.id}, file, access);
      return 0;
    case FolderWriter::Kind::User:
      break;
  }
  if (writer.id == file.owner) {
    reads = (access.owner & platform::Read) != 0;
    return 0;
  }
  for (const platform::AccessEntry& named : access.users) {
    if (named.id == writer.id) {
      reads = (named.bits & platform::Read) != 0;
      return 0;
    }
  }
  std::vector<std::uint32_t> groups;
  if (int error = platform::groupsOf(writer.id, groups); error < 0)
    return error;
  reads = groupsRead(groups, file, access);
  return 0;
}

int openDescriptorPlace(int descriptor, FilePlace& place) {
  platform::Handle h = platform::openDescriptor(descriptor);
  if (h < 0)
    return h;
  place.descriptor = HeldHandle(h);
  return platform::statusOf(h, place.status);
}

}  // namespace

int findPlace(const std::string& path, LinkRule rule, FilePlace& place, RefusedLink* refused) {
  place = FilePlace{};
  auto refuse = [&](const RefusedLink& link) {
    if (refused != nullptr)
      *refused = link;
    return -EACCES;
  };
  if (path.empty())
    return -ENOENT;
  if (int descriptor = platform::descriptorNamed(path); descriptor >= 0)
    return openDescriptorPlace(descriptor, place);

  std::string root;
  std::string rest;
  if (int error = platform::splitPath(path, root, rest); error < 0)
    return error;
  std::deque<std::string> names;
  appendNames(rest, names, false);
  HeldHandle folder(platform::openFolder(root));
  if (!folder.held())
    return folder.release();
  std::string walked = root;

  int links = 0;
  while (!names.empty()) {
    std::string name = std::move(names.front());
    names.pop_front();
    bool last = names.empty();
    if (name == "." && !last)
      continue;
    platform::NameStatus status;
    int looked = platform::statusAt(folder.get(), name, status);
    if (looked < 0 && looked != -ENOENT)
      return looked;
    if (looked == -ENOENT)
      status = platform::NameStatus{};

    if (status.kind == platform::FileKind::Link) {
      if (++links > MaxLinks)
        return -ELOOP;
      // The owner judged is the one of the link whose text is followed,
      // both read from the one link: the look above only said that a link
      // stood there. Whatever stands at the name if it is no link by now is
      // looked at again.
      std::string target;
      platform::NameStatus link;
      if (int error = platform::readLinkAt(folder.get(), name, target, link); error < 0) {
        if (error != -EINVAL && error != -ENOENT)
          return error;
        names.push_front(std::move(name));
        continue;
      }
      RefusedLink seen;
      seen.path = walkedName(walked, name);
      seen.target = target;
      seen.owner = link.owner;
      if (rule != LinkRule::AsTheSystem) {
        platform::NameStatus holder;
        if (int error = platform::statusOf(folder.get(), holder); error < 0)
          return error;
        if (rule == LinkRule::GuardSharedFolders && !mayFollow(holder, link))
          return refuse(seen);
        if (rule == LinkRule::GuardReads && shared(holder) && !bindOwner(place, link, seen))
          return refuse(place.boundBy);
      }
      if (target.empty())
        return -ENOENT;
      if (last) {
        if (int descriptor = platform::descriptorNamed(target); descriptor >= 0) {
          int opened = openDescriptorPlace(descriptor, place);
          return opened == 0 && !ownerHolds(place, place.status) ? refuse(place.boundBy) : opened;
        }
      }
      // A relative target is followed from the link's own folder.
      if (int error = platform::splitPath(target, root, rest); error < 0)
        return error;
      if (root != ".") {
        folder = HeldHandle(platform::openFolder(root));
        if (!folder.held())
          return folder.release();
        walked = root;
      }
      appendNames(rest, names, true);
      continue;
    }

    if (last) {
      if (!ownerHolds(place, status))
        return refuse(place.boundBy);
      place.path = walkedName(walked, name);
      place.folder = std::move(folder);
      place.name = std::move(name);
      place.folderPath = walked;
      place.status = status;
      return 0;
    }
    if (status.kind != platform::FileKind::Directory && status.kind != platform::FileKind::Missing)
      return -ENOTDIR;
    // A folder missing on the way is the system's own error: not found on
    // POSIX, path not found on Windows.
    HeldHandle next(platform::openFolderAt(folder.get(), name));
    if (!next.held())
      return next.release();
    folder = std::move(next);
    walked = walkedName(walked, name);
  }
  return -ENOENT;
}

int openPlace(FilePlace& place, platform::ReadMode mode, HeldHandle& file, RefusedLink* refused) {
  file.reset();
  if (place.descriptor.held()) {
    file = std::move(place.descriptor);
    return 0;
  }
  if (!place.folder.held())
    return -ENOENT;
  HeldHandle opened(platform::openExistingAt(place.folder.get(), place.name, mode));
  if (!opened.held())
    return opened.release();
  if (place.ownerBound) {
    platform::NameStatus status;
    if (int error = platform::statusOf(opened.get(), status); error < 0)
      return error;
    if (status.owner != place.boundOwner) {
      if (refused != nullptr)
        *refused = place.boundBy;
      return -EACCES;
    }
  }
  if (int error = readableByWriters(place.folder.get(), opened.get(), place.path, refused);
      error < 0)
    return error;
  file = std::move(opened);
  return 0;
}

int readableByWriters(platform::Handle folder, platform::Handle file, const std::string& path,
                      RefusedLink* refused) {
  platform::NameStatus holder;
  if (int error = platform::statusOf(folder, holder); error < 0)
    return error;
  // A list's mask shows as the group's bits and bounds every entry but the
  // owner's: a folder that is not shared by its bits is written by nobody
  // else through its list either.
  if (!shared(holder))
    return 0;
  platform::AccessClasses folderAccess;
  if (int error = platform::accessOf(folder, folderAccess); error < 0)
    return error;
  const std::vector<FolderWriter> writers = writersOf(holder, folderAccess);
  if (writers.empty())
    return 0;
  platform::NameStatus status;
  if (int error = platform::statusOf(file, status); error < 0)
    return error;
  platform::AccessClasses access;
  if (int error = platform::accessOf(file, access); error < 0)
    return error;
  for (const FolderWriter& writer : writers) {
    bool reads = false;
    if (int error = writerReads(writer, status, access, reads); error < 0)
      return error;
    if (reads)
      continue;
    if (refused != nullptr) {
      *refused = RefusedLink{};
      refused->path = path;
      refused->owner = status.owner;
      refused->unreadable = true;
      refused->writer = writer;
      refused->group = status.group;
      refused->mode = status.mode;
    }
    return -EACCES;
  }
  return 0;
}

int openToRead(const std::string& path, platform::ReadMode mode, bool (*accept)(platform::FileKind),
               HeldHandle& file, RefusedLink* refused) {
  file.reset();
  FilePlace place;
  if (int error = findPlace(path, LinkRule::GuardReads, place, refused); error < 0)
    return error;
  // A name with nothing at it is never opened: what appeared there since
  // the look would be opened unlooked at.
  if (place.status.kind == platform::FileKind::Missing)
    return -ENOENT;
  if (!accept(place.status.kind))
    return RefusedKind;
  auto refusePipe = [&](const platform::NameStatus& pipe) {
    if (refused != nullptr) {
      *refused = RefusedLink{};
      refused->path = place.path.empty() ? path : place.path;
      refused->owner = pipe.owner;
      refused->group = pipe.group;
      refused->mode = pipe.mode;
    }
    return RefusedOwner;
  };
  if (!pipeOfTrusted(place.status))
    return refusePipe(place.status);
  // A FIFO swapped in after the look must not hold the open up: every open
  // is one that does not wait, and the wait for a writer comes after the
  // judgement.
  const bool waits = mode == platform::ReadMode::Waiting;
  if (int error = openPlace(place, waits ? platform::ReadMode::NoWait : mode, file, refused);
      error < 0)
    return error;
  platform::NameStatus opened;
  if (int error = platform::statusOf(file.get(), opened); error < 0) {
    file.reset();
    return error;
  }
  if (!accept(opened.kind)) {
    file.reset();
    return RefusedKind;
  }
  if (!pipeOfTrusted(opened)) {
    file.reset();
    return refusePipe(opened);
  }
  if (waits && opened.kind == platform::FileKind::Other) {
    if (int error = platform::awaitWriter(file.get()); error < 0) {
      file.reset();
      return error;
    }
  }
  return 0;
}

bool isRegularKind(platform::FileKind kind) {
  return kind == platform::FileKind::Regular;
}

bool samePlace(const FilePlace& a, const FilePlace& b) {
  if (a.descriptor.held() || b.descriptor.held())
    return a.status.id.valid && a.status.id == b.status.id;
  if (a.name != b.name || !a.folder.held() || !b.folder.held())
    return false;
  platform::NameStatus first;
  platform::NameStatus second;
  return platform::statusOf(a.folder.get(), first) == 0 &&
         platform::statusOf(b.folder.get(), second) == 0 && first.id.valid && first.id == second.id;
}

std::string systemPathOf(const Text255& configured) {
  return platform::boardPath(asChars(configured.bytes()));
}

bool mayReplaceIn(const platform::NameStatus& folder, const platform::NameStatus& target) {
  if ((folder.mode & Sticky) == 0 || target.kind == platform::FileKind::Missing)
    return true;
  const std::uint32_t user = platform::runUser();
  return user == 0 || target.owner == user || folder.owner == user;
}

}  // namespace quarlen
