// Writing a file so that it takes the place of another only when complete.
#pragma once

#include <string>

#include "tools/base/descriptor.h"

namespace packwriter {

// A new file beside target (a name in the folder open on folder, or a path
// when folder is host::kCurrentFolder), created exclusively under a short
// name of its own, so that any name the folder takes for target can be
// written. What stands under target, a link to a file elsewhere, a FIFO or a
// device, is thus never written through, and no partial file ever stands
// under target.
// The file is removed unless Place renames it over target, on an interrupt
// too (host::CreateTemporaryFile). The temporary files of target that runs
// killed while writing it left behind are removed first. Failures throw
// std::runtime_error naming shown.
class NewFileBeside {
 public:
  NewFileBeside(int folder, const std::string& target, const std::string& shown);
  ~NewFileBeside();
  NewFileBeside(const NewFileBeside&) = delete;
  NewFileBeside& operator=(const NewFileBeside&) = delete;

  int fd() const { return fd_.get(); }

  // Closes the file, a failed close counting as a failed write, and renames
  // it over target. No fsync: the rename alone keeps a cut file from ever
  // standing under target while the tool runs, and flushing to disk would
  // cost a large package more than writing it; like cp or a linker, the tool
  // leaves that to the system.
  void Place();

  // Closes the file before Place, for a command that changes it in place
  // (a signing tool), and gives its name until then: a path when folder is
  // host::kCurrentFolder.
  std::string Close();

 private:
  int folder_;
  std::string target_;
  std::string shown_;
  std::string name_;
  base::Descriptor fd_;
  bool placed_ = false;
};

}  // namespace packwriter
