/*
 * Checks ReadInstalledFolder against a RegistryStore. In the table test, each case stores one
 * value or none, fills the caller's buffer with 'x', then compares the result and, on success, the
 * folder read back. A second test shows that a title too long for the subkey buffer is refused
 * while a short one still works.
 */
#include "control/install_location.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/posix_registry.h"

namespace {

// One lookup: the value to store under keyPath, the brand and title to ask for, and the outcome
// expected.
struct LookupCase {
  const char* label;
  std::string keyPath;  // empty: nothing stored
  std::string valueName;
  std::string typeName;
  Bytes data;
  const char* brand;
  const char* title;
  int expected;
  std::string expectedFolder;  // checked when expected is 1
};

std::vector<LookupCase> LookupCases() {
  // 259 bytes plus the NUL make 260, the most that is accepted; one byte more is refused.
  const std::string longest(259, 'p');
  const std::string folder = "C:\\Games\\Quenlith";
  // The folder's bytes with no NUL after them, stored as they are.
  const Bytes unterminated(folder.begin(), folder.end());
  // Lacks the wow6432node part present in the letter-case case's key; a value stored only here is
  // not found.
  const std::string sixtyFourBitKey = "HKEY_LOCAL_MACHINE/Software/Ormica/Quenlith";
  // Each refusal below is either a folder that cannot be used as it is or a lookup that does not
  // match. The folder cases are an expanding type, a string over 260 bytes, an empty string, a
  // last byte that is a lone Shift_JIS lead byte, and missing data or a missing NUL. The lookup
  // cases are another key, value, brand or title, null included; key and value names match in any
  // letter case.
  return {
      {"plain folder", kGameKey, "InstalledFolder", "REG_SZ", Terminated(folder), "Ormica", "Quenlith", 1, folder},
      {"260 bytes with the NUL", kGameKey, "InstalledFolder", "REG_SZ", Terminated(longest), "Ormica", "Quenlith",
       1, longest},
      {"261 bytes", kGameKey, "InstalledFolder", "REG_SZ", Terminated(longest + "q"), "Ormica", "Quenlith", 0, ""},
      {"REG_EXPAND_SZ", kGameKey, "InstalledFolder", "REG_EXPAND_SZ", Terminated(folder), "Ormica", "Quenlith", 0,
       ""},
      // Files joined to these would land at the drive's root or beside the folder.
      {"empty string", kGameKey, "InstalledFolder", "REG_SZ", Terminated(""), "Ormica", "Quenlith", 0, ""},
      {"ends in a lead byte", kGameKey, "InstalledFolder", "REG_SZ", Terminated("D:\\Games\x83"), "Ormica",
       "Quenlith", 0, ""},
      {"ends in a lead byte after a pair", kGameKey, "InstalledFolder", "REG_SZ",
       Terminated("D:\\\x83\x41\xE0"), "Ormica", "Quenlith", 0, ""},
      // 0x81 after a lead byte is its trail byte, so the folder is whole.
      {"ends in a pair whose trail is a lead byte", kGameKey, "InstalledFolder", "REG_SZ",
       Terminated("D:\\\x83\x81"), "Ormica", "Quenlith", 1, "D:\\\x83\x81"},
      {"trailing backslash kept", kGameKey, "InstalledFolder", "REG_SZ", Terminated(folder + "\\"), "Ormica",
       "Quenlith", 1, folder + "\\"},
      {"Shift_JIS folder", kGameKey, "InstalledFolder", "REG_SZ", Terminated("D:\\\x83\x5C\x83\x74\x83\x67"),
       "Ormica", "Quenlith", 1, "D:\\\x83\x5C\x83\x74\x83\x67"},
      {"names in another letter case", "HKEY_LOCAL_MACHINE/SOFTWARE/wow6432node/ORMICA/quenlith",
       "installedfolder", "REG_SZ", Terminated(folder), "Ormica", "Quenlith", 1, folder},
      {"missing key", "", "", "", {}, "Ormica", "Quenlith", 0, ""},
      {"missing value", kGameKey, "InstallFolder", "REG_SZ", Terminated(folder), "Ormica", "Quenlith", 0, ""},
      {"another brand", kGameKey, "InstalledFolder", "REG_SZ", Terminated(folder), "Kalmia", "Quenlith", 0, ""},
      {"another title", kGameKey, "InstalledFolder", "REG_SZ", Terminated(folder), "Ormica", "Quenlith2", 0, ""},
      {"only in the 64-bit view", sixtyFourBitKey, "InstalledFolder", "REG_SZ", Terminated(folder), "Ormica",
       "Quenlith", 0, ""},
      {"null brand", kGameKey, "InstalledFolder", "REG_SZ", Terminated(folder), nullptr, "Quenlith", 0, ""},
      {"null title", kGameKey, "InstalledFolder", "REG_SZ", Terminated(folder), "Ormica", nullptr, 0, ""},
      {"zero bytes", kGameKey, "InstalledFolder", "REG_SZ", {}, "Ormica", "Quenlith", 0, ""},
      {"no NUL in the data", kGameKey, "InstalledFolder", "REG_SZ", unterminated, "Ormica", "Quenlith", 0, ""},
  };
}

TEST(ReadInstalledFolder, TableOverTheRegistryStore) {
  for (const LookupCase& c : LookupCases()) {
    SCOPED_TRACE(c.label);
    RegistryStore store;
    if (!c.keyPath.empty()) store.SetValue(c.keyPath, c.valueName, c.typeName, c.data);
    // No NUL anywhere, as in the caller's uncleared buffer: a result that
    // relied on one being there would run past the data.
    char folder[MAX_PATH];
    memset(folder, 'x', sizeof folder);
    int result = ReadInstalledFolder(folder, c.brand, c.title);
    EXPECT_EQ(result, c.expected);
    // The folder is compared only when both say 1, so a failed call never has its unterminated
    // buffer read.
    if (result == 1 && c.expected == 1) {
      // ASSERT ends the case before std::string could read a buffer that is still free of any NUL.
      ASSERT_NE(memchr(folder, '\0', sizeof folder), nullptr);
      EXPECT_EQ(std::string(folder), c.expectedFolder);
    }
  }
}

// The subkey is formed in a 4096-byte buffer: a title that cannot fit is
// refused, without writing past the buffer.
TEST(ReadInstalledFolder, SubkeyThatDoesNotFitIsRefused) {
  RegistryStore store;
  store.SetValue(kGameKey, "InstalledFolder", "REG_SZ", Terminated("C:\\Games"));
  char folder[MAX_PATH];
  // 16 bytes of prefix plus 4080 of title fill all 4096 bytes, which leaves no room for the NUL.
  const std::string title(4096 - strlen("Software\\Ormica\\"), 'q');
  EXPECT_EQ(ReadInstalledFolder(folder, "Ormica", title.c_str()), 0);
  // The same store with a short title succeeds, so only the length caused the refusal.
  EXPECT_EQ(ReadInstalledFolder(folder, "Ormica", "Quenlith"), 1);
}

}  // namespace
