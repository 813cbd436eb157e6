// Extraction mirrors what the updater writes: each entry under its stored
// name, converted to UTF-8. A '\' in a name makes the updater write into a
// subfolder of the install folder, so here it makes a subfolder of DIR too;
// '/' is read the same way, as Windows does. Every step below DIR is opened
// without following symbolic links, and each file is written as a new file
// renamed into place, so nothing is written outside DIR or through a link.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands.h"
#include "tools/base/printing.h"
#include "tools/messages/messages.h"
#include "opened_package.h"
#include "tools/base/descriptor.h"
#include "tools/platform/host.h"
#include "tools/packwriter/new_file.h"
#include "tools/base/shown_text.h"
#include "tools/names/entry_names.h"

namespace {

using base::Descriptor;

// The path components of an entry name that names::CheckStored passes, so
// that each part is a plain name in valid Shift_JIS.
std::vector<std::string> Components(const char* stored) {
  auto utf8 = host::ShiftJisToUtf8(stored);
  if (!utf8) return {};
  // In UTF-8 a 0x5C byte is always a real backslash, never part of a character.
  std::vector<std::string> parts;
  std::string part;
  for (char c : *utf8 + "\\") {
    if (c != '\\' && c != '/') {
      part += c;
      continue;
    }
    parts.push_back(part);
    part.clear();
  }
  return parts;
}

// what: English with one place, for the system's reason.
[[noreturn]] void Fail(const char* what, const std::string& path) {
  throw std::runtime_error(path + ": " + Say(what, std::strerror(errno)));
}

// Opens parts[0..n-2] below root as folders, without following a symbolic
// link at any step. With create, missing folders are made and a failure
// throws; without, -1 says that the folder does not stand there.
int OpenFolderBelow(int root, const std::vector<std::string>& parts, bool create, const std::string& shown) {
  Descriptor folder(host::Duplicate(root));
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (create && host::MakeChildFolder(folder.get(), parts[i]) != 0 && errno != EEXIST) {
      Fail(N_("cannot create a folder: {1}"), shown);
    }
    int next = host::OpenChildFolder(folder.get(), parts[i]);
    if (next < 0 && !create) return -1;
    if (next < 0) Fail(N_("cannot open a folder: {1}"), shown);
    folder.Reset(next);
  }
  return folder.Release();
}

// The index of an entry whose target is the package file itself (the same
// device and inode, under any name), or -1. Replacing it would lose the
// package being read.
int64_t EntryOverPackage(int root, const std::vector<std::vector<std::string>>& paths,
                         const host::FileFacts& package) {
  for (size_t i = 0; i < paths.size(); ++i) {
    Descriptor folder(OpenFolderBelow(root, paths[i], false, ""));
    host::FileFacts target;
    if (folder.get() >= 0 && host::FactsOfChild(folder.get(), paths[i].back(), &target) &&
        host::SameFile(target, package)) {
      return static_cast<int64_t>(i);
    }
  }
  return -1;
}

}  // namespace

int ExtractCommand(const std::string& path, const std::string& dir) {
  OpenedPackage opened;
  if (!opened.Open(path)) return kExitFailure;
  const Package& package = opened.package();

  // Every name is checked before anything is written.
  std::vector<std::vector<std::string>> parts;
  for (uint32_t i = 0; i < package.entryCount; ++i) {
    names::NameFault fault = names::CheckStored(package.entries[i].name);
    if (!fault.ok()) {
      Complain(path, EntrySubject(i, package.entries[i].name) + ": " + names::Describe(fault));
      return kExitFailure;
    }
    parts.push_back(Components(package.entries[i].name));
  }

  std::error_code error;
  std::filesystem::create_directories(std::filesystem::u8path(dir), error);
  Descriptor root(host::OpenFolder(dir));
  if (root.get() < 0) {
    Complain(dir, Say("cannot open the folder: {1}", std::strerror(errno)));
    return kExitFailure;
  }
  int64_t over = EntryOverPackage(root.get(), parts, opened.info());
  if (over >= 0) {
    Complain(path, Say("{1}: extracting it would replace the package being read; extract into another folder",
                       EntrySubject(static_cast<uint32_t>(over), package.entries[over].name)));
    return kExitFailure;
  }
  for (uint32_t i = 0; i < package.entryCount; ++i) {
    std::string shown = dir + "/" + DisplayName(package.entries[i].name);
    Descriptor folder(OpenFolderBelow(root.get(), parts[i], true, shown));
    packwriter::NewFileBeside out(folder.get(), parts[i].back(), shown);
    uint64_t written = 0;
    bool read = opened.ReadEntry(i, [&](const uint8_t* bytes, uint32_t length) {
      if (!base::WriteAllAt(out.fd(), bytes, length, written)) Fail(N_("cannot write: {1}"), shown);
      written += length;
    });
    if (!read) {
      // The target keeps what it held; a cut-short file would pass for the entry.
      Complain(path, Say("{1}: its data cannot be read whole", EntrySubject(i, package.entries[i].name)));
      return kExitFailure;
    }
    out.Place();
  }
  host::Write(stdout,
              Say("extracted {1} entries into {2}\n", std::to_string(package.entryCount), base::ShownText(dir)));
  return kExitOk;
}
