// The game record as updpack finds, checks and rewrites it. The options are
// given in UTF-8 (u8 literals) and the game compared as the updater reads
// it, in Shift_JIS (plain literals: the tests are compiled to that code page).
#include "tools/game/game.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "control/game_record.h"

namespace {

using game::Game;
using game::GameOptions;

// A PE32 image of 3072 bytes: headers in the first 512, then ".rdata" with
// 1024 bytes of raw data of which the loader maps 900, then ".rsrc", the
// resource section, with 512; past them 1024 bytes the loader never maps.
const size_t kRdata = 512, kRdataMapped = 900, kRsrc = 1536, kPastImage = 2048;
// The compiled record in ".rdata", amid other bytes.
const size_t kAt = kRdata + 20;

// memcpy stores value in host byte order, while PE fields are little-endian, so this helper writes
// correct fields only on a little-endian host.
void Put32(std::vector<uint8_t>& image, size_t at, uint32_t value) { std::memcpy(&image[at], &value, 4); }

// Builds a minimal PE32 file for FindRecord: zeroed headers with two section records, 0xCC filler
// everywhere else, and the compiled kGame copied into .rdata at kAt.
std::vector<uint8_t> ImageWithRecord() {
  std::vector<uint8_t> image(3072, 0xCC);
  std::fill(image.begin(), image.begin() + 512, 0);
  // The PE header offset is stored at 0x3c. The optional header follows the 4-byte signature and
  // the 20-byte file header (pe + 24), and the section table follows the 0xe0-byte PE32 optional
  // header.
  const size_t pe = 0x40, optional = pe + 24, sections = optional + 0xe0;
  image[0] = 'M';
  image[1] = 'Z';
  Put32(image, 0x3c, pe);
  std::memcpy(&image[pe], "PE\0\0\x4c\x01\x02\0", 8);  // i386, two sections
  // The file header's size-of-optional-header field, which gives the loader the start of the
  // section table.
  image[pe + 20] = 0xe0;
  // 0x10b is the PE32 optional-header magic.
  image[optional] = 0x0b;
  image[optional + 1] = 0x01;
  // SizeOfHeaders is 512, so everything before kRdata counts as headers; the "only in the headers"
  // case relies on this.
  Put32(image, optional + 60, 512);
  // Sixteen data directories, so the resource entry at index 2 lies within the table.
  Put32(image, optional + 92, 16);
  Put32(image, optional + 96 + 2 * 8, 0x2000);  // the resource table
  const struct {
    const char* name;
    uint32_t virtualSize, virtualAddress, rawSize, rawOffset;
  } table[] = {{".rdata", kRdataMapped, 0x1000, 1024, kRdata}, {".rsrc", 512, 0x2000, 512, kRsrc}};
  // Each section header is 40 bytes: name, then virtual size at +8, virtual address at +12, raw
  // size at +16 and raw offset at +20. .rdata maps 900 of its 1024 raw bytes, so raw bytes 1412 to
  // 1535 are never mapped.
  for (size_t i = 0; i < 2; ++i) {
    size_t at = sections + 40 * i;
    std::memcpy(&image[at], table[i].name, std::strlen(table[i].name));
    Put32(image, at + 8, table[i].virtualSize);
    Put32(image, at + 12, table[i].virtualAddress);
    Put32(image, at + 16, table[i].rawSize);
    Put32(image, at + 20, table[i].rawOffset);
  }
  // The record sits 20 bytes into .rdata, leaving filler on both sides for the write test to
  // compare.
  std::memcpy(image.data() + kAt, &kGame, sizeof kGame);
  return image;
}

// Writes only the magic, not a whole record, so the tests can show where a lone magic is or is not
// taken for a record.
void PutMagic(std::vector<uint8_t>& image, size_t at) { std::memcpy(image.data() + at, &kGame, kGameMagicSize); }

// The values the compiled kGame holds and the base that Apply starts from, so found == Quenlith()
// shows that every field was read.
Game Quenlith() {
  return {"Ormica", "Quenlith", "「Quenlith」 Updater ver 1.00", "Updater for QUENLITH is executing.",
          "Ferrowin for QUENLITH is executing."};
}

// FindRecord returns the record's file offset, which here must be exactly kAt, with no problem
// reported.
TEST(GameRecordTest, FindsTheCompiledRecordAndReadsQuenlith) {
  std::vector<uint8_t> image = ImageWithRecord();
  Game found;
  game::RecordProblem problem;
  EXPECT_EQ(kAt, game::FindRecord(image.data(), image.size(), &found, &problem));
  EXPECT_EQ(game::RecordProblem::None, problem.kind);
  EXPECT_TRUE(found == Quenlith());
}

// Each case damages a fresh image. FindRecord returns npos in every case, and the problem text
// tells a missing record ("") from a faulty one.
TEST(GameRecordTest, DamagedOrMissingRecords) {
  struct Case {
    const char* label;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* problem;  // "" : no record, and nothing wrong
  };
  const Case cases[] = {
      {"no record", [](std::vector<uint8_t>& image) { image[kAt] = 'X'; }, ""},
      {"only past the image, where the loader maps nothing",
       [](std::vector<uint8_t>& image) {
         // Overwriting the first byte at kAt breaks the real record's magic, so only the copy
         // placed elsewhere is left to find.
         image[kAt] = 'X';
         // kPastImage is 2048, where .rsrc's raw data (1536 + 512) ends, so a full record there
         // lies in bytes that no section maps.
         std::memcpy(image.data() + kPastImage, &kGame, sizeof kGame);
       },
       ""},
      {"only in the raw data past the mapped size",
       [](std::vector<uint8_t>& image) {
         image[kAt] = 'X';
         // Offset 512 + 900 + 8 = 1420 lies inside .rdata's raw bytes but past its 900 mapped
         // ones.
         PutMagic(image, kRdata + kRdataMapped + 8);
       },
       ""},
      {"only in the headers",
       [](std::vector<uint8_t>& image) {
         image[kAt] = 'X';
         // Offset 300 is below SizeOfHeaders, 512.
         PutMagic(image, 300);
       },
       ""},
      {"two records", [](std::vector<uint8_t>& image) { PutMagic(image, kAt + sizeof(GameRecord)); },
       "holds more than one game record"},
      {"cut short by the mapped size",
       [](std::vector<uint8_t>& image) {
         image[kAt] = 'X';
         // Starting at 512 + 900 - sizeof(GameRecord) + 1, the record's last byte falls one byte
         // past the mapped end at 1412.
         PutMagic(image, kRdata + kRdataMapped - sizeof(GameRecord) + 1);
       },
       "ends within its game record"},
      {"a room without its NUL",
       [](std::vector<uint8_t>& image) {
         // Filling the whole gameMutex room with 'A' leaves no NUL inside it, so the value has no
         // end.
         std::memset(image.data() + kAt + offsetof(GameRecord, gameMutex), 'A', kGameMutexRoom);
       },
       "has a game record whose game-mutex fills its room with no end"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = ImageWithRecord();
    c.damage(image);
    Game found;
    game::RecordProblem problem;
    EXPECT_EQ(game::npos, game::FindRecord(image.data(), image.size(), &found, &problem)) << c.label;
    // Reader::Program gives the untranslated text, so the expected strings hold whatever language
    // the run uses.
    EXPECT_EQ(c.problem, game::Describe(problem, Reader::Program)) << c.label;
  }
}

// An icon in the resources, or bytes past the image, may carry the magic:
// the record the updater reads is still the one found.
TEST(GameRecordTest, TheMagicOutsideTheMappedDataIsNoSecondRecord) {
  // The magic is placed at 1576 in .rsrc, at 2056 past the image and at 1420 in .rdata's unmapped
  // tail. None of these is in mapped section data, so the record at kAt is still the only one.
  std::vector<uint8_t> image = ImageWithRecord();
  PutMagic(image, kRsrc + 40);
  PutMagic(image, kPastImage + 8);
  PutMagic(image, kRdata + kRdataMapped + 8);
  Game found;
  game::RecordProblem problem;
  EXPECT_EQ(kAt, game::FindRecord(image.data(), image.size(), &found, &problem));
  EXPECT_EQ(game::RecordProblem::None, problem.kind);
  EXPECT_TRUE(found == Quenlith());
}

// WriteRecord rewrites the record in place. The test reads it back, then checks that the old,
// longer values leave no bytes behind and that nothing outside sizeof(GameRecord) changed.
TEST(GameRecordTest, WrittenRecordReadsBackAndLeavesNoTrailOfTheOld) {
  std::vector<uint8_t> image = ImageWithRecord();
  const std::vector<uint8_t> before = image;
  Game other = {"B", "T", "C", "U", "G"};
  game::WriteRecord(image.data() + kAt, other);
  Game found;
  game::RecordProblem problem;
  ASSERT_EQ(kAt, game::FindRecord(image.data(), image.size(), &found, &problem));
  EXPECT_TRUE(found == other);
  // Every room past its value is NUL; the bytes around the record stay.
  const GameRecord* record = reinterpret_cast<const GameRecord*>(image.data() + kAt);
  // The caption "C" takes index 0 and its NUL index 1, so every byte from index 2 on must be
  // cleared, although the old caption ran further.
  for (size_t i = 2; i < kGameCaptionRoom; ++i) EXPECT_EQ('\0', record->caption[i]) << i;
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + kAt, before.begin()));
  EXPECT_TRUE(std::equal(image.begin() + kAt + sizeof(GameRecord), image.end(),
                         before.begin() + kAt + sizeof(GameRecord)));
}

// An empty string means the option was not given; the "nothing given" case shows that Apply then
// keeps the base game.
GameOptions Options(const char* brand, const char* title, const char* caption = "", const char* updaterMutex = "",
                    const char* gameMutex = "") {
  GameOptions options;
  options.brand = brand;
  options.title = title;
  options.caption = caption;
  options.updaterMutex = updaterMutex;
  options.gameMutex = gameMutex;
  return options;
}

struct ApplyCase {
  const char* label;
  GameOptions options;
  Game expected;                // when no problem
  std::vector<const char*> problems;  // each a part of its line, in order
};

// Apply derives from the title the caption 「T」 Updater ver 1.00 and both mutexes with the title in
// capitals, and it keeps any caption or mutex that is given. long63 fills the 63-byte room, and
// long64 is one byte too many.
TEST(GameRecordTest, OptionsMakeTheGame) {
  const std::string long63(63, 'b'), long64(64, 'b');
  const ApplyCase cases[] = {
      {"nothing given", Options("", ""), Quenlith(), {}},
      {"brand and title: the rest follows from the title",
       Options("Kestrel Works", "Ashen Vale"),
       {"Kestrel Works", "Ashen Vale", "「Ashen Vale」 Updater ver 1.00", "Updater for ASHEN VALE is executing.",
        "Ferrowin for ASHEN VALE is executing."},
       {}},
      {"a given caption and mutex stay",
       Options("K", "t", "My caption", "", "Game running"),
       {"K", "t", "My caption", "Updater for T is executing.", "Game running"},
       {}},
      {"the caption alone: Quenlith's with another caption",
       Options("", "", u8"「Quenlith」 Updater ver 1.02"),
       {"Ormica", "Quenlith", "「Quenlith」 Updater ver 1.02", "Updater for QUENLITH is executing.",
        "Ferrowin for QUENLITH is executing."},
       {}},
      {"a Japanese title with its mutexes; a 0x5C trail byte is no backslash",
       Options(u8"表現社", u8"表の国", "", "Updater for OMOTE", "Omote game"),
       {"表現社", "表の国", "「表の国」 Updater ver 1.00", "Updater for OMOTE", "Omote game"},
       {}},
      {"a mutex in the global namespace",
       Options("", "", "", "Global\\Updater for QUENLITH is executing."),
       {"Ormica", "Quenlith", "「Quenlith」 Updater ver 1.00", "Global\\Updater for QUENLITH is executing.",
        "Ferrowin for QUENLITH is executing."},
       {}},
      {"63 bytes fit the brand's room", Options(long63.c_str(), "T"), {long63, "T", "「T」 Updater ver 1.00",
       "Updater for T is executing.", "Ferrowin for T is executing."}, {}},
      {"title without brand", Options("", "T"), {}, {"--title needs a brand too"}},
      {"brand without title", Options("B", ""), {}, {"--brand needs a title too"}},
      {"a Japanese title without mutexes", Options("B", u8"表の国"), {},
       {"is not ASCII: name the game's two mutexes too"}},
      {"64 bytes", Options(long64.c_str(), "T"), {}, {"is 64 bytes in Shift_JIS; its room holds 63"}},
      {"a backslash in the brand", Options("Ormica\\Games", "T"), {}, {"--brand \"Ormica\\Games\" holds a backslash"}},
      {"a backslash in a mutex", Options("", "", "", "a\\b"), {}, {"--updater-mutex \"a\\b\" holds a backslash"}},
      {"a control character", Options("", "", "line\nbreak"), {}, {"--caption \"line\\x0Abreak\" holds a control character"}},
      {"no Shift_JIS for it", Options("B", u8"Snow \u2603 day", "", "U", "G"), {}, {"cannot be written in Shift_JIS"}},
      {"every problem at once", Options("B\\", "T\x01"), {}, {"--brand", "--title"}},
  };
  for (const ApplyCase& c : cases) {
    std::vector<std::string> problems;
    Game made = game::Apply(Quenlith(), c.options, &problems);
    // Asserting the count first keeps the indexed loop from reading past c.problems; the first
    // problem is printed for context.
    ASSERT_EQ(c.problems.size(), problems.size()) << c.label << ": " << (problems.empty() ? "" : problems[0]);
    for (size_t i = 0; i < problems.size(); ++i) {
      EXPECT_NE(std::string::npos, problems[i].find(c.problems[i])) << c.label << ": " << problems[i];
    }
    // made is compared only when no problem is expected, since on failure its contents are not
    // checked.
    if (c.problems.empty()) {
      EXPECT_TRUE(made == c.expected) << c.label << ": " << made.brand << " / " << made.title << " / "
                                      << made.caption << " / " << made.updaterMutex << " / " << made.gameMutex;
    }
  }
}

// origins maps an option to the place its value was set. The problem line must then begin with
// that place, instead of --brand.
TEST(GameRecordTest, ProblemsNameTheSettingsLineAValueCameFrom) {
  GameOptions options;
  options.brand = "B\\";
  options.title = "T";
  options.origins["--brand"] = "updpack.toml:3: game.brand";
  std::vector<std::string> problems;
  game::Apply(Quenlith(), options, &problems);
  ASSERT_EQ(1u, problems.size());
  EXPECT_EQ(0u, problems[0].find("updpack.toml:3: game.brand \"B\\\" holds a backslash")) << problems[0];
}

}  // namespace
