// The version resource (VS_VERSIONINFO): what Explorer shows under a
// program's Properties > Details.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pe {

// Every field is optional: zeros and empty strings are what a version
// resource without them says. Strings are UTF-8 here, UTF-16 in the resource.
struct VersionInfo {
  uint16_t fileVersion[4] = {0, 0, 0, 0};  // major, minor, build, revision
  uint16_t productVersion[4] = {0, 0, 0, 0};
  std::string productName, companyName, fileDescription, legalCopyright, fileVersionText, productVersionText;
};

// The version information a publisher gives, as text; empty: not given.
// origins name where a value came from when not from its option, as in
// game::GameOptions.
struct VersionChoices {
  std::string fileVersion;     // "1.2" or "1.2.0.3"
  std::string productVersion;  // default: the file version
  std::string productName;
  std::string company;
  std::string description;
  std::string copyright;
  std::map<std::string, std::string> origins;
  bool Any() const;
};

// The resource for info, in Japanese (string table "041104b0", translation
// 0x0411 with code page 1200, UTF-16), and "" or what keeps it from being
// one (text that is not UTF-8, too large a whole).
std::string VersionResource(const VersionInfo& info, std::vector<uint8_t>* data);

// What a version resource says: its fixed versions and the strings of its
// first string table. "" or what is wrong with it.
std::string ReadVersionResource(const std::vector<uint8_t>& data, VersionInfo* info);

// UTF-8 to UTF-16 and back; false for text that is not valid UTF-8.
bool Utf8ToUtf16(const std::string& text, std::u16string* utf16);
std::string Utf16ToUtf8(const std::u16string& text);

}  // namespace pe
