/*
 * Shows message boxes with the game record's caption; ShowOutcome maps a status through
 * OutcomeMessage to a warning box, an information box, or no box.
 */
#include "control/messages.h"

#include "control/game_record.h"
#include "package/status.h"
#include "platform/platform.h"

void ShowInformation(const char* text) { MessageBoxA(nullptr, text, kGame.caption, MB_OK | MB_ICONINFORMATION); }

void ShowWarning(const char* text) { MessageBoxA(nullptr, text, kGame.caption, MB_OK | MB_ICONWARNING); }

void ShowOutcome(uint32_t status) {
  int warning = 0;
  const char* text = OutcomeMessage(status, &warning);
  if (text == nullptr) return;
  if (warning) {
    ShowWarning(text);
  } else {
    ShowInformation(text);
  }
}
