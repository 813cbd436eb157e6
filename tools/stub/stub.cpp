/*
 * Reads the updater image that goes before the package, checks it, and makes it the publisher's
 * own. LoadStub reads at most one byte past kPackageOffset, has pe::StubProblem check the image,
 * and finds its game record. SetGame then rewrites that record in place, and ChangeStubResources
 * rebuilds the resources with the icon, the version information and the manifest. Problems are
 * gathered into lists, and RefuseAny prints all but the last before throwing the last. After the
 * resources change, the record is looked up again, so the updater still reads the game it was
 * given.
 */
#include "tools/stub/stub.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "control/game_record.h"
#include "package/package_format.h"
#include "tools/base/descriptor.h"
#include "tools/base/printing.h"
#include "tools/base/shown_text.h"
#include "tools/messages/messages.h"
#include "tools/pe/pe_image.h"
#include "tools/pe/resources.h"

namespace {

// Every refusal is a std::runtime_error whose message is the whole one-line problem.
[[noreturn]] void Refuse(const std::string& message) { throw std::runtime_error(message); }

// Each problem one line, the last one the refusal; nothing when there are none.
void RefuseAny(const std::vector<std::string>& problems) {
  if (problems.empty()) return;
  // With three problems, the first two go out through Complain under an empty name, and the third
  // becomes the thrown message.
  for (size_t i = 0; i + 1 < problems.size(); ++i) Complain("", problems[i]);
  Refuse(problems.back());
}

// Makes the stub the updater of the game that options name, and gives that game.
game::Game SetGame(const std::string& path, const game::GameOptions& options, size_t record,
                   const game::Game& stubGame, std::vector<uint8_t>* stub) {
  // FindRecord gave npos, so the stub has no place to write a chosen game, and any game option
  // refuses it.
  if (record == game::npos) {
    Refuse(Say("{1}: the stub holds no game record, so it cannot be made another game's updater: use the "
               "updater.exe that comes with the tool",
               path));
  }
  std::vector<std::string> problems;
  // All problems from merging the options onto the stub's game are reported before a byte of the
  // stub changes.
  game::Game chosen = game::Apply(stubGame, options, &problems);
  RefuseAny(problems);
  // Options that only restate the stub's own values leave the bytes, and so the checksum, as they
  // were.
  if (chosen == stubGame) return chosen;
  // The record is overwritten at the offset FindRecord gave; the PE checksum is then recomputed
  // over the changed bytes.
  game::WriteRecord(stub->data() + record, chosen);
  pe::UpdateChecksum(stub);
  return chosen;
}

// "1.2.0.3" as four numbers; false for anything else.
bool ParseVersion(const std::string& text, uint16_t numbers[4]) {
  // part counts the numbers read so far, and at is where the next one starts. For "1.2": "1" is
  // read, at moves to 2, "2" is read, no dot follows, so the loop breaks with part 1 and the call
  // returns true. For "1.2.3.4.5" the loop ends with part 4 and returns false.
  size_t part = 0, at = 0;
  for (; part < 4; ++part) {
    size_t end = text.find('.', at);
    std::string number = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // Empty parts ("1..2", a trailing dot), signs, spaces and more than five digits are refused
    // here, so stoul only ever sees digits it can hold.
    if (number.empty() || number.size() > 5 || number.find_first_not_of("0123456789") != std::string::npos) return false;
    unsigned long value = std::stoul(number);
    if (value > 65535) return false;
    numbers[part] = static_cast<uint16_t>(value);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  // Numbers left out become zero: "1.2" is 1.2.0.0.
  for (size_t i = part + 1; i < 4; ++i) numbers[i] = 0;
  return part < 4;
}

// The version strings a publisher gives, with the options that give them.
struct VersionText {
  const char* option;
  std::string VersionChoices::*choice;
  std::string pe::VersionInfo::*field;
};
const VersionText kVersionTexts[] = {
    {"--product-name", &VersionChoices::productName, &pe::VersionInfo::productName},
    {"--company", &VersionChoices::company, &pe::VersionInfo::companyName},
    {"--description", &VersionChoices::description, &pe::VersionInfo::fileDescription},
    {"--copyright", &VersionChoices::copyright, &pe::VersionInfo::legalCopyright},
};

// An option's value as a problem shows it: where it came from, then the
// value quoted and escaped.
std::string Shown(const VersionChoices& choices, const char* option, const std::string& value) {
  // The origin is the one kept under the option's name, so a value from a settings file points at
  // its file and line.
  return game::OriginIn(choices.origins, option) + " \"" + base::ShownText(value) + "\"";
}

// The version resource the publisher asks for; problems each one line.
pe::VersionInfo VersionFrom(const VersionChoices& choices, std::vector<std::string>* problems) {
  pe::VersionInfo info;
  // With no product version given, its text is the file version's.
  std::string file = choices.fileVersion, product = choices.productVersion.empty() ? file : choices.productVersion;
  if (!file.empty() && !ParseVersion(file, info.fileVersion)) {
    problems->push_back(Say("{1}: a version is one to four numbers from 0 to 65535 with dots between, such as 1.2.0.3",
                            Shown(choices, "--file-version", file)));
  }
  // Only an explicit product version is parsed; otherwise the file version's numbers are copied,
  // so a bad file version is reported once, not twice.
  if (!choices.productVersion.empty() && !ParseVersion(product, info.productVersion)) {
    problems->push_back(Say("{1}: a version is one to four numbers from 0 to 65535 with dots between, such as 1.2.0.3",
                            Shown(choices, "--product-version", product)));
  } else if (choices.productVersion.empty()) {
    std::copy(info.fileVersion, info.fileVersion + 4, info.productVersion);
  }
  // The texts stay as given, so "1.2" shows as "1.2" while its numbers read 1.2.0.0.
  info.fileVersionText = file;
  info.productVersionText = product;
  for (const VersionText& text : kVersionTexts) {
    const std::string& value = choices.*text.choice;
    // Explorer shows these, and list prints them: a line break or an escape
    // sequence there could forge what the publisher and the player read.
    if (base::HoldsControlByte(value)) {
      problems->push_back(Say("{1} holds a control character", Shown(choices, text.option, value)));
    }
    // A refused value is still copied, but the problem list keeps the stub unchanged, because
    // ChangeStubResources ends in RefuseAny.
    info.*text.field = value;
  }
  return info;
}

// requireAdministrator makes Windows ask for administrator rights whenever the file starts,
// whatever its name.
const char kElevationManifest[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n"
    "  <trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">\n"
    "    <security>\n"
    "      <requestedPrivileges>\n"
    "        <requestedExecutionLevel level=\"requireAdministrator\" uiAccess=\"false\"/>\n"
    "      </requestedPrivileges>\n"
    "    </security>\n"
    "  </trustInfo>\n"
    "</assembly>\n";


// Gives the stub the publisher's icon, version information and manifest.
void ChangeStubResources(const std::string& path, const StubChoices& choices, std::vector<uint8_t>* stub) {
  // With no icon, no version string and no elevate, the stub stays byte for byte as read.
  if (choices.icon.empty() && !choices.version.Any() && !choices.elevate) return;
  std::vector<std::string> problems;
  pe::ResourceChanges changes;
  std::vector<pe::IconImage> icon;
  if (!choices.icon.empty()) {
    // Far more than fits before the package is no icon for this stub.
    std::string file;
    std::string problem = base::ReadSmallFile(choices.icon, kPackageOffset, &file);
    if (!problem.empty()) {
      problems.push_back(Say("{1}: the icon file: {2}", choices.icon, problem));
    } else {
      problem = pe::ReadIconFile(std::vector<uint8_t>(file.begin(), file.end()), &icon);
      if (!problem.empty()) problems.push_back(choices.icon + ": " + problem);
    }
    // changes holds pointers to icon, version and manifest, locals that outlive the
    // ChangeResources call below.
    changes.icon = &icon;
  }
  pe::VersionInfo version;
  if (choices.version.Any()) {
    version = VersionFrom(choices.version, &problems);
    changes.version = &version;
  }
  std::string manifest = kElevationManifest;
  if (choices.elevate) changes.manifest = &manifest;
  // Resources change only when every input was good, so one run reports the icon's and the
  // version's problems together.
  if (problems.empty()) {
    size_t before = stub->size();
    // The change is made on a copy, so a refused result leaves *stub as read.
    std::vector<uint8_t> image = pe::ImageOf(*stub);
    std::string problem = image.empty() ? std::string(Tr("is no image whose resources can change"))
                                        : pe::ChangeResources(&image, changes);
    if (!problem.empty()) {
      problems.push_back(Say("{1}: the stub's resources cannot change: {2}", path, problem));
    } else if (image.size() > kPackageOffset) {
      problems.push_back(Say("{1}: the stub with these resources is {2} bytes ({3} without them), more than the {4} that "
                             "fit before the package: a smaller icon?",
                             path, std::to_string(image.size()), std::to_string(before),
                             std::to_string(kPackageOffset)));
    } else {
      *stub = image;
      // The changed image must pass the same check LoadStub applies to the stub as read.
      problem = pe::StubProblem(stub->data(), stub->size(), kPackageOffset);
      if (!problem.empty()) problems.push_back(Say("{1}: the stub with these resources {2}", path, problem));
    }
  }
  RefuseAny(problems);
}

}  // namespace

std::vector<uint8_t> LoadStub(const std::string& path, const StubChoices& choices, host::FileFacts* info) {
  std::string problem;
  base::Descriptor open(host::OpenRegularFile(path, &problem));
  int fd = open.get();
  if (fd < 0) Refuse(Say("{1}: the stub: {2}", path, problem));
  // The facts come from the open descriptor, so they describe the very file read; CheckOutput
  // later compares the output against them.
  if (!host::FactsOfOpen(fd, info)) Refuse(Say("{1}: the stub cannot be read: {2}", path, std::strerror(errno)));
  // One byte more than fits tells a stub that is too large without reading it all.
  std::vector<uint8_t> stub(kPackageOffset + 1);
  size_t got = 0;
  // A read may return fewer bytes than asked for. EINTR is retried, and 0 ends the loop at end of
  // file.
  while (got < stub.size()) {
    ssize_t piece = host::Read(fd, stub.data() + got, stub.size() - got);
    if (piece < 0 && errno == EINTR) continue;
    if (piece < 0) Refuse(Say("{1}: the stub cannot be read", path));
    if (piece == 0) break;
    got += static_cast<size_t>(piece);
  }
  stub.resize(got);
  if (stub.size() > kPackageOffset) {
    // The whole file's size from FactsOfOpen is shown, since the read stops at kPackageOffset + 1
    // bytes.
    Refuse(Say("{1}: the stub is {2} bytes, more than the {3} that fit before the package", path,
               std::to_string(info->size), std::to_string(kPackageOffset)));
  }
  problem = pe::StubProblem(stub.data(), stub.size(), kPackageOffset);
  if (!problem.empty()) Refuse(Say("{1}: the stub {2}", path, problem));
  game::Game stubGame;
  game::RecordProblem recordProblem;
  // FindRecord gives the record's offset, or npos when there is none; a damaged record is reported
  // through recordProblem.
  size_t record = game::FindRecord(stub.data(), stub.size(), &stubGame, &recordProblem);
  if (recordProblem.kind != game::RecordProblem::None) {
    Refuse(Say("{1}: the stub {2}: it is not an updater this tool can use", path,
               game::Describe(recordProblem, Reader::Person)));
  }
  // The game is set before the resources, so the check below compares against the game just
  // written.
  if (choices.game.Any()) stubGame = SetGame(path, choices.game, record, stubGame, &stub);
  ChangeStubResources(path, choices, &stub);
  if (record != game::npos) {
    // New resources (an icon may carry any bytes) must leave the updater its
    // one record, the one it reads.
    game::Game after;
    // Either no record at all or a different game refuses the stub; the message uses FindRecord's
    // problem when it reported one.
    if (game::FindRecord(stub.data(), stub.size(), &after, &recordProblem) == game::npos || !(after == stubGame)) {
      Refuse(Say("{1}: the stub with these resources {2}", path,
                 recordProblem.kind == game::RecordProblem::None ? Tr("no longer holds its game record")
                                                                 : game::Describe(recordProblem, Reader::Person)));
    }
    return stub;
  }
  // A stub without a record is checked only for the mutex name's bytes, and a missing name warns
  // rather than refuses.
  const char* mutex = kGame.updaterMutex;
  if (std::search(stub.begin(), stub.end(), mutex, mutex + std::strlen(mutex)) == stub.end()) {
    Warn(path, Say("the stub does not hold the updater's mutex name \"{1}\": it may not be the updater", mutex));
  }
  return stub;
}
