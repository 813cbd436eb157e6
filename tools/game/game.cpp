/*
 * The record's five values are described once in kFields: member, place in GameRecord, room
 * including the NUL, and option name. FindRecord, Apply and WriteRecord all walk that table.
 * FindRecord looks for the magic only in the loaded spans and reads each value up to its NUL.
 * Apply turns UTF-8 options into checked Shift_JIS values and derives caption and mutex names from
 * a new title. WriteRecord stores the values zero-padded.
 */
#include "tools/game/game.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <utility>

#include "control/game_record.h"
#include "platform/shift_jis.h"
#include "tools/base/shown_text.h"
#include "tools/messages/messages.h"
#include "tools/pe/pe_image.h"
#include "tools/platform/host.h"

namespace game {

namespace {

const char kMagic[kGameMagicSize] = GAME_RECORD_MAGIC;

struct Field {
  std::string Game::*value;
  size_t offset;
  size_t room;
  const char* option;  // as the command line names it
};

// The order brand, title, caption, updater mutex, game mutex is relied on by index: Apply's given
// array matches it, and made[2..4] are the caption and the two mutexes.
const Field kFields[] = {
    {&Game::brand, offsetof(GameRecord, brand), kGameBrandRoom, "--brand"},
    {&Game::title, offsetof(GameRecord, title), kGameTitleRoom, "--title"},
    {&Game::caption, offsetof(GameRecord, caption), kGameCaptionRoom, "--caption"},
    {&Game::updaterMutex, offsetof(GameRecord, updaterMutex), kGameMutexRoom, "--updater-mutex"},
    {&Game::gameMutex, offsetof(GameRecord, gameMutex), kGameMutexRoom, "--game-mutex"},
};

bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Only the bytes 'a' to 'z' change, so bytes of 0x80 and above are left as they are.
std::string AsciiCapitals(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The characters of a Shift_JIS text, each as its bytes; the trail byte of a
// double-byte character may be 0x5C, which is no backslash.
bool HoldsCharacter(const std::string& sjis, char wanted) {
  // Advancing by whole characters means the trail byte of a double-byte character is never
  // compared with wanted.
  for (size_t i = 0; i < sjis.size();) {
    int length = ShiftJisCharLength(sjis.c_str() + i);
    if (length == 1 && sjis[i] == wanted) return true;
    i += static_cast<size_t>(length);
  }
  return false;
}

// Why a value cannot go into its room as the Windows API will read it, or "".
std::string ValueProblem(const Field& field, const std::string& sjis) {
  if (sjis.empty()) return Tr("is empty");
  // The room counts the terminating NUL, so a room of 32 takes at most 31 bytes; a 32-byte value
  // is rejected and reported as holding 31.
  if (sjis.size() + 1 > field.room) {
    return Say("is {1} bytes in Shift_JIS; its room holds {2}", std::to_string(sjis.size()),
               std::to_string(field.room - 1));
  }
  if (base::HoldsControlByte(sjis)) return Tr("holds a control character (a NUL ends the value early)");
  // Brand and title are the two parts of the registry key path, so only they are checked for a
  // backslash there.
  bool keyPart = field.value == &Game::brand || field.value == &Game::title;
  if (keyPart && HoldsCharacter(sjis, '\\')) {
    return Tr("holds a backslash, which would split the registry key Software\\<brand>\\<title>");
  }
  bool mutex = field.value == &Game::updaterMutex || field.value == &Game::gameMutex;
  if (mutex) {
    // Windows takes "Global\" and "Local\" as the mutex's namespace; any
    // other backslash makes the name one that no mutex can have.
    std::string rest = sjis;
    // The namespace prefix is removed before looking for a backslash, so "Global\name" passes
    // while "a\b" is refused.
    for (const char* space : {"Global\\", "Local\\"}) {
      if (rest.compare(0, std::strlen(space), space) == 0) rest = rest.substr(std::strlen(space));
    }
    if (HoldsCharacter(rest, '\\')) {
      return Tr("holds a backslash, which Windows allows in a mutex name only after \"Global\" or \"Local\"");
    }
  }
  return "";
}

}  // namespace

bool operator==(const Game& a, const Game& b) {
  return a.brand == b.brand && a.title == b.title && a.caption == b.caption && a.updaterMutex == b.updaterMutex &&
         a.gameMutex == b.gameMutex;
}

std::string OriginIn(const std::map<std::string, std::string>& origins, const char* option) {
  auto found = origins.find(option);
  // With no recorded origin, the option name itself, such as "--brand", is what a problem names.
  return found == origins.end() ? option : found->second;
}

std::string GameOptions::Origin(const char* option) const { return OriginIn(origins, option); }

bool GameOptions::Any() const {
  return !brand.empty() || !title.empty() || !caption.empty() || !updaterMutex.empty() || !gameMutex.empty();
}

bool RecordProblem::operator==(const RecordProblem& other) const {
  // value is compared by its characters, not by pointer.
  return kind == other.kind && std::strcmp(value, other.value) == 0;
}

std::string Describe(const RecordProblem& problem, Reader reader) {
  switch (problem.kind) {
    case RecordProblem::None: return "";
    case RecordProblem::MoreThanOne: return TrFor(reader, "holds more than one game record");
    case RecordProblem::EndsWithin: return TrFor(reader, "ends within its game record");
    case RecordProblem::Unended: break;
  }
  // Each a whole text, so that a translation words the value's name with it.
  const std::pair<const char*, const char*> unended[] = {
      {"brand", N_("has a game record whose brand fills its room with no end")},
      {"title", N_("has a game record whose title fills its room with no end")},
      {"caption", N_("has a game record whose caption fills its room with no end")},
      {"updater-mutex", N_("has a game record whose updater-mutex fills its room with no end")},
      {"game-mutex", N_("has a game record whose game-mutex fills its room with no end")},
  };
  // The names match the options in kFields without their "--"; a name not in the list gives "".
  for (const auto& [value, text] : unended) {
    if (std::strcmp(value, problem.value) == 0) return TrFor(reader, text);
  }
  return "";
}

size_t FindRecord(const uint8_t* image, size_t size, Game* game, RecordProblem* problem) {
  *problem = RecordProblem();
  // The updater reads its record where the loader maps it: bytes with the
  // magic elsewhere (an icon's, past the image) are no record of its.
  const uint8_t* found = nullptr;
  pe::Span holder;
  for (const pe::Span& span : pe::LoadedData(image, size)) {
    const uint8_t* begin = image + span.offset;
    const uint8_t* end = begin + span.size;
    // Each search resumes one byte past the last hit, so overlapping copies of the magic count
    // too. A second hit in any span returns MoreThanOne at once.
    for (const uint8_t* at = std::search(begin, end, kMagic, kMagic + kGameMagicSize); at != end;
         at = std::search(at + 1, end, kMagic, kMagic + kGameMagicSize)) {
      if (found != nullptr) {
        problem->kind = RecordProblem::MoreThanOne;
        return npos;
      }
      found = at;
      holder = span;
    }
  }
  if (found == nullptr) return npos;
  size_t offset = static_cast<size_t>(found - image);
  // The whole record must lie inside the span that holds the magic, measured from the magic to
  // that span's end.
  if (holder.offset + holder.size - offset < sizeof(GameRecord)) {
    problem->kind = RecordProblem::EndsWithin;
    return npos;
  }
  for (const Field& field : kFields) {
    const char* room = reinterpret_cast<const char*>(found + field.offset);
    const char* nul = static_cast<const char*>(std::memchr(room, '\0', field.room));
    if (nul == nullptr) {
      *problem = {RecordProblem::Unended, field.option + 2};
      return npos;
    }
    (*game).*field.value = std::string(room, nul);
  }
  return offset;
}

Game Apply(const Game& base, const GameOptions& options, std::vector<std::string>* problems) {
  Game game = base;
  // A brand without a title, or a title without a brand, is reported, but the one given is still
  // applied below.
  if (options.brand.empty() != options.title.empty()) {
    problems->push_back(
        options.brand.empty()
            ? Say("{1} needs a brand too: the two name the game's registry key", options.Origin("--title"))
            : Say("{1} needs a title too: the two name the game's registry key", options.Origin("--brand")));
  }
  const std::string given[] = {options.brand, options.title, options.caption, options.updaterMutex,
                               options.gameMutex};
  bool titleSet = false;
  // Five is the count of kFields. A value that fails conversion or ValueProblem is reported and
  // skipped, so game keeps base's value for it.
  for (size_t i = 0; i < 5; ++i) {
    if (given[i].empty()) continue;
    const Field& field = kFields[i];
    std::optional<std::string> sjis = host::Utf8ToShiftJis(given[i]);
    if (!sjis) {
      problems->push_back(Say("{1} \"{2}\" cannot be written in Shift_JIS, the updater's only code page",
                              options.Origin(field.option), base::ShownText(given[i])));
      continue;
    }
    std::string problem = ValueProblem(field, *sjis);
    if (!problem.empty()) {
      problems->push_back(Say("{1} \"{2}\" {3}", options.Origin(field.option), base::ShownText(given[i]), problem));
      continue;
    }
    game.*field.value = *sjis;
    titleSet = titleSet || field.value == &Game::title;
  }
  // Derived values come only from a title that was accepted; a rejected title leaves base's
  // caption and mutexes.
  if (!titleSet) return game;
  // What follows from the title, in Shift_JIS as the literals are compiled.
  std::string made[5];
  // A caption is made for any title. Mutex names are made only for an ASCII title: title "abc"
  // gives the updater mutex "Updater for ABC is executing.".
  if (options.caption.empty()) made[2] = "「" + game.title + "」 Updater ver 1.00";
  bool ascii = IsAscii(game.title);
  if (ascii && options.updaterMutex.empty()) made[3] = "Updater for " + AsciiCapitals(game.title) + " is executing.";
  if (ascii && options.gameMutex.empty()) made[4] = "Ferrowin for " + AsciiCapitals(game.title) + " is executing.";
  // A mutex name that was given has already been set in the loop; the problem only asks for the
  // one that is missing.
  if (!ascii && (options.updaterMutex.empty() || options.gameMutex.empty())) {
    problems->push_back(Say("{1} \"{2}\" is not ASCII: name the game's two mutexes too (--updater-mutex, --game-mutex), "
                            "as its own programs name them",
                            options.Origin("--title"), base::ShownText(options.title)));
  }
  for (size_t i = 2; i < 5; ++i) {
    if (made[i].empty()) continue;
    // Made values pass the same checks; a long title can make a caption past its room, and then
    // the caption is reported and left as it was.
    std::string problem = ValueProblem(kFields[i], made[i]);
    if (!problem.empty()) {
      problems->push_back(Say("the {1} made from {2} {3}: give {4} too", kFields[i].option + 2, options.Origin("--title"),
                              problem, kFields[i].option));
      continue;
    }
    game.*kFields[i].value = made[i];
  }
  return game;
}

void WriteRecord(uint8_t* record, const Game& game) {
  for (const Field& field : kFields) {
    const std::string& value = game.*field.value;
    // The room is zeroed first so that no bytes of an older, longer value remain. The copy stops
    // at room minus one, so the last byte stays NUL even for a value Apply did not check.
    std::memset(record + field.offset, 0, field.room);
    std::memcpy(record + field.offset, value.data(), std::min(value.size(), field.room - 1));
  }
}

}  // namespace game
