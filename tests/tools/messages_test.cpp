// The lookup of shown texts: the compiled catalogue as updpack.exe reads it
// from its resources, every translation's placeholders against its English,
// the substitution of values, and --lang taken from a command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "tools/messages/catalogue.h"
#include "tools/messages/language.h"
#include "tools/messages/messages.h"
#include "tools/platform/host.h"
#include "tools/platform/language.h"

namespace {

// Reads the whole file; a missing file gives an empty vector, which Load refuses, as the Empty
// damage case shows.
std::vector<uint8_t> ReadBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a text puts values in at: each "{N}" and each printf conversion, in
// the order of their numbers (a translation may use them in any order).
std::vector<std::string> Placeholders(const std::string& text) {
  // Matches "{N}" made of digits only, so "{}" and "{new}" do not count, and printf conversions
  // with flags, width, precision and length. "%%" matches too, so a translation must keep its
  // literal percent signs.
  static const std::regex kPlaceholder(R"(\{[0-9]+\}|%[-+ #0]*[0-9*]*(\.[0-9*]+)?(hh|h|ll|l|z|j|t|L)?[diouxXeEfgGcspn%])");
  std::vector<std::string> found;
  for (std::sregex_iterator at(text.begin(), text.end(), kPlaceholder), end; at != end; ++at) {
    found.push_back(at->str());
  }
  // Sorting makes the order of values irrelevant while duplicates stay, so each placeholder must
  // appear as often in the translation as in the English.
  std::sort(found.begin(), found.end());
  return found;
}

// For each entry of the built Japanese catalogue: a non-empty translation, the same placeholders
// as its English, and Find giving that translation back.
TEST(CatalogueTest, EveryTranslationTakesItsEnglishValues) {
  std::vector<uint8_t> bytes = ReadBytes(UPDPACK_JA_MO);
  Catalogue catalogue;
  ASSERT_TRUE(catalogue.Load(bytes.data(), bytes.size())) << UPDPACK_JA_MO;
  ASSERT_FALSE(catalogue.Entries().empty());
  for (const Catalogue::Entry& entry : catalogue.Entries()) {
    EXPECT_STRNE("", entry.translated) << entry.english;
    EXPECT_EQ(Placeholders(entry.english), Placeholders(entry.translated)) << entry.english;
    EXPECT_EQ(entry.translated, catalogue.Find(entry.english)) << entry.english;
  }
  EXPECT_EQ(nullptr, catalogue.Find("a text no source has"));
  // The header is stored under the empty English text, and Find must not return it as a
  // translation.
  EXPECT_EQ(nullptr, catalogue.Find("")) << "the header is no text";
}

// {new} and {} are skipped and %% counts. In sort order '%' (0x25) precedes '{' (0x7B), and '3' <
// 's' < 'z'.
TEST(CatalogueTest, PlaceholdersFoundAsTheTestReadsThem) {
  EXPECT_EQ((std::vector<std::string>{"%%", "%3d", "%s", "%zu", "{1}", "{2}"}),
            Placeholders("{2}: %s at %3d%% of %zu {1} {new} {}"));
}

// A catalogue as msgfmt lays one out: header, two tables, then the texts.
std::vector<uint8_t> MoBytes(const std::vector<std::pair<std::string, std::string>>& texts) {
  std::vector<uint8_t> bytes;
  // Appends value as four little-endian bytes.
  auto word = [&bytes](uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
  };
  uint32_t count = static_cast<uint32_t>(texts.size());
  // Texts start after the 28-byte header and two tables of count 8-byte records each; with three
  // texts, at 28 + 48 = 76.
  uint32_t next = 28 + 16 * count;
  // The header words are the MO magic, revision 0, the count, the English table at 28, the
  // translated table at 28 + 8 * count, and a hash table of size 0 at offset 0.
  word(0x950412DE), word(0), word(count), word(28), word(28 + 8 * count), word(0), word(0);
  std::string pool;
  std::vector<std::string> ordered;
  // All English texts come first, then all translations, so records and pool follow that order.
  // Callers must give the English already sorted, since the EnglishOutOfOrder case is refused.
  for (const auto& text : texts) ordered.push_back(text.first);
  for (const auto& text : texts) ordered.push_back(text.second);
  for (const std::string& text : ordered) {
    // A record holds the length without the NUL, then the text's offset in the file.
    word(static_cast<uint32_t>(text.size())), word(next + static_cast<uint32_t>(pool.size()));
    pool += text;
    pool += '\0';
  }
  bytes.insert(bytes.end(), pool.begin(), pool.end());
  return bytes;
}

TEST(CatalogueTest, ReadsWhatMsgfmtWrites) {
  std::vector<uint8_t> bytes = MoBytes({{"", "Language: ja\n"}, {"Alpha", "A"}, {"Beta {1}", "B {1}"}});
  Catalogue catalogue;
  ASSERT_TRUE(catalogue.Load(bytes.data(), bytes.size()));
  // Three texts go in, but the header under "" is not counted among Entries.
  EXPECT_EQ(2u, catalogue.Entries().size());
  EXPECT_STREQ("A", catalogue.Find("Alpha"));
  EXPECT_STREQ("B {1}", catalogue.Find("Beta {1}"));
  EXPECT_EQ(nullptr, catalogue.Find("Gamma"));
}

struct Damage {
  const char* name;
  void (*apply)(std::vector<uint8_t>* bytes);
};

void PrintTo(const Damage& damage, std::ostream* os) { *os << damage.name; }

class DamagedCatalogueTest : public ::testing::TestWithParam<Damage> {};

// A damaged catalogue must fail to load and leave Find answering nullptr rather than serve part of
// its entries.
TEST_P(DamagedCatalogueTest, IsRefusedAndFindsNothing) {
  std::vector<uint8_t> bytes = MoBytes({{"Alpha", "A"}, {"Beta", "B"}});
  GetParam().apply(&bytes);
  Catalogue catalogue;
  EXPECT_FALSE(catalogue.Load(bytes.data(), bytes.size()));
  EXPECT_EQ(nullptr, catalogue.Find("Alpha"));
}

// For two texts the English table starts at 28, and the pool at 28 + 32 = 60 with Alpha at 60 and
// Beta at 66. Byte 35 is the top byte of the first English offset, byte 30 adds 0x100000 to its
// length, and byte 11 is the count's top byte. Bytes 12-15 set the table offset to 0xFFFFFFF8,
// which wraps past 2^32. Swapping bytes 60 and 66 unsorts the English.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedCatalogueTest,
    ::testing::Values(
        Damage{"Empty", [](std::vector<uint8_t>* b) { b->clear(); }},
        Damage{"BadMagic", [](std::vector<uint8_t>* b) { (*b)[0] ^= 1; }},
        Damage{"TruncatedInTheTables", [](std::vector<uint8_t>* b) { b->resize(40); }},
        Damage{"LastTextWithoutItsNul", [](std::vector<uint8_t>* b) { b->pop_back(); }},
        Damage{"TextOutsideTheBytes", [](std::vector<uint8_t>* b) { (*b)[28 + 4 + 3] = 0x7F; }},
        Damage{"LengthPastTheEnd", [](std::vector<uint8_t>* b) { (*b)[28 + 2] = 0x10; }},
        Damage{"CountBeyondTheBytes", [](std::vector<uint8_t>* b) { (*b)[8 + 3] = 0x40; }},
        Damage{"TableWrappingAround", [](std::vector<uint8_t>* b) { (*b)[12] = 0xF8, (*b)[13] = (*b)[14] = (*b)[15] = 0xFF; }},
        Damage{"EnglishOutOfOrder", [](std::vector<uint8_t>* b) { std::swap((*b)[28 + 32], (*b)[28 + 32 + 6]); /* "Blpha", "Aeta" */ }}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// A test translator that upper-cases the English into a static buffer, valid until the next call.
// It returns nullptr for "nothing" so that case acts as a missing translation.
const char* Shouting(const char* english) {
  static std::string text;
  text = english;
  for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return text == "NOTHING" ? nullptr : text.c_str();
}

TEST(SayTest, PutsEachValueWhereItsNumberStands) {
  // {1}, {2} and so on take the values in their numbered order. {}, {new}, {0}, {x1} and a number
  // with no value stay as written, and substituted text is never scanned again.
  EXPECT_EQ("a: b ({3}) {} {new} {0} {x1}", Say("{1}: {2} ({3}) {} {new} {0} {x1}", "a", std::string("b")));
  EXPECT_EQ("{2} stays: x", Say("{1} stays: {2}", "{2}", "x")) << "a value is not read for a placeholder again";
  EXPECT_EQ("b a b", Say("{2} {1} {2}", "a", "b"));
  EXPECT_EQ("{99999999999999999999} a", Say("{99999999999999999999} {1}", "a")) << "a number past any value";
  // With a translator set, Say translates the text before putting the values in, so the values
  // stay as given.
  SetTranslator(Shouting);
  EXPECT_EQ("a CANNOT b", Say("{1} cannot {2}", "a", "b"));
  EXPECT_STREQ("nothing", Tr("nothing")) << "a missing translation shows the English";
  SetTranslator(nullptr);
  EXPECT_STREQ("plain", Tr("plain"));
}

// A translation orders the values as its language wants: a catalogue whose
// text puts the second value first shows them so.
const Catalogue* reordering = nullptr;
// Reads the file-level catalogue, so reordering must point at a loaded catalogue for as long as
// this translator is set.
const char* FromReordering(const char* english) { return reordering->Find(english); }

TEST(SayTest, ATranslationMayReorderTheValues) {
  std::vector<uint8_t> bytes =
      MoBytes({{"", "Language: ja\n"},
               {"the update from {1} to {2}", u8"{2} への {1} からの更新"},
               {"{1}: cannot be read: {2}", u8"{1} は読めません（{2}）"}});
  Catalogue catalogue;
  ASSERT_TRUE(catalogue.Load(bytes.data(), bytes.size()));
  reordering = &catalogue;
  SetTranslator(FromReordering);
  // The Japanese text puts {2} first, so 1.01 comes before 1.00. SayFor with Reader::Program
  // bypasses the translator and keeps the English order.
  EXPECT_EQ(u8"1.01 への 1.00 からの更新", Say("the update from {1} to {2}", "1.00", "1.01"));
  EXPECT_EQ(u8"a.txt は読めません（denied）", Say("{1}: cannot be read: {2}", "a.txt", "denied"));
  EXPECT_EQ("the update from 1.00 to 1.01", SayFor(Reader::Program, "the update from {1} to {2}", "1.00", "1.01"));
  SetTranslator(nullptr);
  reordering = nullptr;
}

// Text for a Person goes through the translator; text for a Program never does, so machine-read
// output stays English.
TEST(SayTest, WordsForItsReader) {
  SetTranslator(Shouting);
  EXPECT_EQ("A CANNOT b", SayFor(Reader::Person, "{1} cannot {2}", "A", "b"));
  EXPECT_EQ("A cannot b", SayFor(Reader::Program, "{1} cannot {2}", "A", "b")) << "a program reads English";
  EXPECT_STREQ("PLAIN", TrFor(Reader::Person, "plain"));
  EXPECT_STREQ("plain", TrFor(Reader::Program, "plain"));
  SetTranslator(nullptr);
}

// Once the run speaks Japanese (gettext told so, as for the system's own
// texts), a failure worded for a JSON document is still the C locale's.
TEST(SystemTextTest, IsEnglishForAProgramInAJapaneseRun) {
  // LANGUAGE is copied because getenv's pointer may not survive a later change to the environment.
  // It is restored at the end, along with the translator and both locale categories, so later
  // tests run in English again.
  const char* kept = getenv("LANGUAGE");
  std::string language = kept == nullptr ? "" : kept;
  host::UseLanguage(Language::Japanese);
  host::OpenFailure failure;
  EXPECT_EQ(-1, host::OpenRegularFile("/nonexistent/updpack-test", &failure));
  EXPECT_EQ(host::OpenFailure::Open, failure.step);
  EXPECT_EQ(ENOENT, failure.error);
  EXPECT_EQ("cannot be opened: No such file or directory", host::Describe(failure, Reader::Program));
  EXPECT_EQ("No such file or directory", host::SystemErrorText(ENOENT, Reader::Program));
  std::string person = host::Describe(failure, Reader::Person);
  EXPECT_NE(person.find(host::SystemErrorText(ENOENT, Reader::Person)), std::string::npos) << person;
  // The Person text differs from the Program text only if a Japanese catalogue was loaded, which
  // is why the failure message blames the catalogue.
  EXPECT_NE(person, host::Describe(failure, Reader::Program)) << "the catalogue was not found";
  SetTranslator(nullptr);
  setlocale(LC_MESSAGES, "C");
  setlocale(LC_CTYPE, "C");
  if (kept == nullptr) {
    unsetenv("LANGUAGE");
  } else {
    setenv("LANGUAGE", language.c_str(), 1);
  }
}

struct LangCase {
  const char* name;
  std::vector<std::string> arguments;
  bool given;
  Language language;
  bool bad;
  std::vector<std::string> rest;
};

void PrintTo(const LangCase& c, std::ostream* os) { *os << c.name; }

class LanguageOptionTest : public ::testing::TestWithParam<LangCase> {};

// Every --lang and its value are removed, with the last one taking effect. Argument 0 is always
// kept as the program name, and nothing after "--" is looked at.
TEST_P(LanguageOptionTest, IsTakenOutOfTheCommandLine) {
  std::vector<std::string> arguments = GetParam().arguments;
  LanguageOption option = TakeLanguageOption(&arguments);
  EXPECT_EQ(GetParam().given, option.given);
  EXPECT_EQ(GetParam().bad, option.bad);
  // The language is checked only when a valid one was given; otherwise the row's language is not
  // read.
  if (option.given && !option.bad) {
    EXPECT_EQ(GetParam().language, option.language);
  }
  EXPECT_EQ(GetParam().rest, arguments);
}

const auto J = Language::Japanese;
const auto E = Language::English;

// In Unknown, fr is taken out together with --lang even though it names no language, leaving
// updpack list.
INSTANTIATE_TEST_SUITE_P(
    Cases, LanguageOptionTest,
    ::testing::Values(
        LangCase{"None", {"updpack", "list", "x"}, false, E, false, {"updpack", "list", "x"}},
        LangCase{"Separate", {"updpack", "--lang", "ja", "list", "x"}, true, J, false, {"updpack", "list", "x"}},
        LangCase{"Joined", {"updpack", "list", "--lang=en", "x"}, true, E, false, {"updpack", "list", "x"}},
        LangCase{"AmongDroppedFolders", {"updpack", "1.00", "--lang", "ja", "1.01"}, true, J, false,
                 {"updpack", "1.00", "1.01"}},
        LangCase{"LastOneCounts", {"updpack", "--lang", "fr", "--lang=ja"}, true, J, false, {"updpack"}},
        LangCase{"Unknown", {"updpack", "--lang", "fr", "list"}, true, E, true, {"updpack", "list"}},
        LangCase{"WithoutValue", {"updpack", "list", "--lang"}, true, E, true, {"updpack", "list"}},
        LangCase{"AfterDoubleDash", {"updpack", "create", "--", "--lang", "ja"}, false, E, false,
                 {"updpack", "create", "--", "--lang", "ja"}},
        LangCase{"ProgramName", {"--lang", "ja"}, false, E, false, {"--lang", "ja"}}),
    [](const ::testing::TestParamInfo<LangCase>& info) { return std::string(info.param.name); });

TEST(LanguageTest, JapaneseLocaleNames) {
  // "ja" counts alone or followed by '_', '.' or '@', so jam and j do not; a null or empty name
  // counts as not Japanese either.
  for (const char* name : {"ja", "ja_JP", "ja_JP.UTF-8", "ja_JP.eucJP", "ja.UTF-8@x"}) EXPECT_TRUE(NamesJapanese(name)) << name;
  for (const char* name : {"", "C", "C.UTF-8", "en_US.UTF-8", "jam", "j", "POSIX"}) EXPECT_FALSE(NamesJapanese(name)) << name;
  EXPECT_FALSE(NamesJapanese(nullptr));
}

}  // namespace
