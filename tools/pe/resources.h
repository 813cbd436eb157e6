// The resources of the updater's stub made the publisher's own: their icon,
// their version information, a manifest that may ask for elevation. The
// image is rewritten in memory; the caller checks that it still ends before
// the package.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/pe/icon_file.h"
#include "tools/pe/version_info.h"

namespace pe {

// What to change; a part left null is left as it is. Every resource
// written is in Japanese (0x411), as the stub's own are.
struct ResourceChanges {
  const std::vector<IconImage>* icon = nullptr;  // replaces the images of icon group 101
  const VersionInfo* version = nullptr;          // adds or replaces version resource 1
  const std::string* manifest = nullptr;         // adds or replaces manifest 1: UTF-8 XML, stored as given
};

// Rewrites image, a whole PE32 file, with changes: a new resource section
// in place of the old, the base relocations after it moved to follow it,
// and every header field that depends on them. The result has no bytes
// past its last section and no dates: the same inputs give the same bytes.
// No changes leave image as it is. "" on success, else one phrase saying
// what is wrong, and image is untouched.
std::string ChangeResources(std::vector<uint8_t>* image, const ResourceChanges& changes);

// What an image carries, for the publisher to check: the Japanese resource
// when there is one, else the first language of that id.
struct ResourceSummary {
  std::vector<IconImage> icon;  // the images of icon group 101, none without it
  bool hasVersion = false;
  VersionInfo version;  // of version resource 1
  bool hasManifest = false;
  std::string manifest;               // manifest 1, as stored
  std::string executionLevel;         // its requestedExecutionLevel's level, "" without one
  bool asksForAdministrator = false;  // that level is "requireAdministrator"
};

// "" and summary filled, or one phrase saying what keeps image from being read.
std::string DescribeResources(const std::vector<uint8_t>& image, ResourceSummary* summary);

}  // namespace pe
