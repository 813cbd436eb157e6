#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "commands.h"
#include "json_output.h"
#include "opened_package.h"
#include "tools/base/printing.h"
#include "tools/messages/messages.h"
#include "tools/base/progress_bar.h"
#include "package/names.h"
#include "package/package_format.h"
#include "platform/shift_jis.h"
#include "plan_report.h"
#include "tools/plan/plan.h"
#include "tools/base/sha256.h"
#include "stub_location.h"
#include "tools/platform/host.h"
#include "tools/base/descriptor.h"
#include "tools/packwriter/package_writer.h"
#include "tools/base/shown_text.h"
#include "tools/facts/facts_output.h"
#include "tools/facts/file_facts.h"

namespace {

namespace fs = std::filesystem;
using base::ShownText;

[[noreturn]] void Refuse(const std::string& message) { throw std::runtime_error(message); }

// The finished file is renamed over the output, which would destroy an input
// or the stub given as the output (found by device and inode, whatever the
// name), and would replace a device node such as /dev/null, a FIFO or a
// folder with a regular file. An output inside a folder being read would be
// read by the next run, or replace a release file. Checked before anything
// is written.
void CheckOutput(const std::string& output, const plan::Plan& diff, const host::FileFacts* stub) {
  std::error_code error;
  fs::path folder = fs::absolute(fs::u8path(output), error).parent_path();
  for (const std::string& root : diff.roots) {
    host::FileFacts rootFacts, above;
    if (!host::FactsOfPath(root, true, &rootFacts)) continue;
    for (fs::path at = folder; !error; at = at.parent_path()) {
      if (host::FactsOfPath(at.u8string(), true, &above) && host::SameFile(above, rootFacts)) {
        Refuse(Say("{1}: inside {2}, a folder being packed or compared: the output would replace its files or be "
                   "packed by the next run; write it elsewhere",
                   output, root));
      }
      if (at == at.parent_path()) break;
    }
  }
  host::FileFacts existing;
  if (!host::FactsOfPath(output, true, &existing)) return;  // a new file, or one that cannot be made
  std::string problem = host::NotRegularProblem(existing);
  if (!problem.empty()) Refuse(Say("{1}: {2}: only a regular file is replaced by the output", output, problem));
  if (stub != nullptr && host::SameFile(existing, *stub)) {
    Refuse(Say("{1}: is the stub: writing the output would destroy it", output));
  }
  for (const auto& input : diff.read) {
    if (host::SameFile(existing, input.second)) {
      Refuse(Say("{1}: is the input {2}: writing the output would destroy it", output, input.first));
    }
  }
}

// Windows runs an executable without a manifest elevated on its own only when
// its name suggests an installer; otherwise its writes into a protected
// install folder are silently redirected to the user's VirtualStore.
bool NameSuggestsInstaller(const std::string& output) {
  std::string name = fs::u8path(output).filename().u8string();
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* word : {"update", "setup", "install", "patch"}) {
    if (name.find(word) != std::string::npos) return true;
  }
  return false;
}

// The size of the file open at fd, which the run itself made.
uint64_t SizeOf(int fd) {
  host::FileFacts facts;
  return host::FactsOfOpen(fd, &facts) ? facts.size : 0;
}

// Runs the publisher's signing command on the finished file before it takes
// its name, and holds the result to what was written: the package byte for
// byte, as the updater reads it, and a signature after it. A signing tool
// changes the stub's headers (the certificate table's place, the checksum);
// nothing else may change.
void Sign(const plan::Request& request, const CreateRun& run, const std::string& path) {
  const std::string& output = request.output;
  std::string problem;
  uint64_t end = 0, size = 0;
  std::string before;
  {
    base::Descriptor fd(host::OpenRegularFile(path, &problem));
    if (fd.get() < 0) Refuse(Say("{1}: the finished file cannot be read before signing: {2}", output, problem));
    end = SizeOf(fd.get());
    before = Sha256OfRange(fd.get(), kPackageOffset, end);
  }
  if (!run.quiet && !run.json) {
    Complain("", Say("note: signing: {1} (the file: {2})", host::CommandNamingFile(request.sign), path));
  }
  int status = host::RunCommandOnFile(request.sign, path);
  if (status < 0) Refuse(Say("{1}: the signing command failed (it did not run to its end): nothing written", output));
  if (status != 0) {
    Refuse(Say("{1}: the signing command failed (status {2}): nothing written", output, std::to_string(status)));
  }
  base::Descriptor fd(host::OpenRegularFile(path, &problem));
  if (fd.get() < 0) Refuse(Say("{1}: the signed file cannot be read: {2}: nothing written", output, problem));
  size = SizeOf(fd.get());
  // The one rule verify tells a signature by.
  facts::SignatureFacts signature = facts::SignatureOf(facts::ReadHead(fd.get()), size, end);
  if (!signature.present) Refuse(Say("{1}: the signing command left no signature in the file: nothing written", output));
  if (size < end || Sha256OfRange(fd.get(), kPackageOffset, end) != before) {
    Refuse(Say("{1}: the signing command changed the package, which the updater would then refuse: nothing written",
               output));
  }
  if (!signature.coversAll) {
    Refuse(Say("{1}: the signature ({2} bytes at byte {3}) does not cover the file: {4}: nothing written", output,
               std::to_string(signature.size), std::to_string(signature.offset), facts::CoverageText(signature, Reader::Person)));
  }
}

// The report of create as one document: what was decided, and the entries as
// packed (or as they would be).
void PrintCreateJson(const plan::Request& request, const CreateRun& run, const plan::Plan& diff,
                     const std::vector<packwriter::WrittenEntry>* written) {
  Json decisions = Json::array();
  for (const plan::Decision& file : diff.decisions) {
    Json decision = {{"change", plan::ChangeName(file.change)}, {"path", file.path}};
    std::string detail = DecisionDetail(file, Reader::Program);
    if (!detail.empty()) decision["detail"] = detail;
    decisions.push_back(decision);
  }
  Json entries = Json::array();
  for (size_t i = 0; i < diff.entries.size(); ++i) {
    const packwriter::InputEntry& entry = diff.entries[i];
    auto name = host::ShiftJisToUtf8(entry.name);
    entries.push_back({{"name", name ? *name : DisplayName(entry.name.c_str())},
                       {"source", entry.sourcePath},
                       {"size", entry.decided.size}});
  }
  Json document = {{"output", request.output}, {"dryRun", run.dryRun}, {"wrote", written != nullptr},
                   {"verificationList", request.verificationList}, {"decisions", decisions}, {"entries", entries}};
  if (written != nullptr) {
    Json table = Json::array();
    for (const packwriter::WrittenEntry& entry : *written) {
      auto name = host::ShiftJisToUtf8(entry.name);
      table.push_back({{"name", name ? *name : DisplayName(entry.name.c_str())},
                       {"offset", entry.offset},
                       {"size", entry.size},
                       {"checksum", HexOf(entry.digest.data(), entry.digest.size())}});
    }
    document["table"] = table;
  }
  PrintJsonDocument(document);
}

}  // namespace

void NoteSettings(const plan::Request& request, const CreateRun& run) {
  if (!request.settingsFile.empty() && !run.quiet) Complain("", Say("note: settings from {1}", request.settingsFile));
}

int CreateCommand(const plan::Request& request, const CreateRun& run) {
  plan::Plan diff = ShowPlan(plan::MakePlan(request), run.quiet || run.json);
  const std::vector<packwriter::InputEntry>& entries = diff.entries;
  host::FileFacts stubInfo;
  std::vector<uint8_t> stub = LoadStub(StubPath(run.stub), request.stub, &stubInfo);
  CheckOutput(request.output, diff, &stubInfo);
  if (run.dryRun) {
    packwriter::WriteOptions checks;
    checks.verificationList = request.verificationList;
    checks.displayName = [](const std::string& name) { return DisplayName(name.c_str()); };
    packwriter::CheckLayout(entries, checks);
    if (run.json) {
      PrintCreateJson(request, run, diff, nullptr);
    } else if (!run.quiet) {
      host::Write(stdout, Say("dry run: {1} files would be packed, nothing written\n", std::to_string(entries.size())));
    }
    return kExitOk;
  }
  ProgressBar bar;
  packwriter::WriteOptions options;
  options.verificationList = request.verificationList;
  options.displayName = [](const std::string& name) { return DisplayName(name.c_str()); };
  if (!request.sign.empty()) {
    options.beforePlace = [&](const std::string& path) {
      bar.Finish();
      Sign(request, run, path);
    };
  }
  if (!run.quiet && host::IsTerminal(stderr)) {
    options.progress = [&](uint64_t done, uint64_t total) { bar.Update(done, total); };
  }
  auto written = packwriter::WriteUpdater(request.output, stub, entries, options);
  bar.Finish();
  if (!request.stub.elevate && !NameSuggestsInstaller(request.output)) {
    Warn(request.output,
         Tr("the name holds none of \"update\", \"setup\", \"install\", \"patch\": Windows will not run it "
            "elevated, and its writes into a protected install folder are redirected; --elevate makes it ask"));
  }
  if (run.json) {
    PrintCreateJson(request, run, diff, &written);
  } else if (!run.quiet) {
    uint64_t bytes = 0;
    for (const auto& entry : written) bytes += entry.size;
    const char* wrote = request.verificationList
                            ? N_("wrote {1}: {2} entries with the verification list, {3} bytes of data\n")
                            : N_("wrote {1}: {2} entries, {3} bytes of data\n");
    host::Write(stdout, Say(wrote, ShownText(request.output), std::to_string(written.size()), std::to_string(bytes)));
  }
  return kExitOk;
}
