#include "control/messages.h"

#include "package/status.h"
#include "platform/platform.h"

void ShowInformation(const char* text) { MessageBoxA(nullptr, text, kCaption, MB_OK | MB_ICONINFORMATION); }

void ShowWarning(const char* text) { MessageBoxA(nullptr, text, kCaption, MB_OK | MB_ICONWARNING); }

const char* OutcomeMessage(uint32_t status, int* warning) {
  *warning = status != kStatusSuccess;
  if (status == kStatusSuccess) return kMessageCompleted;
  if (status >= kStatusUnreadable && status <= kStatusMismatch) return kMessageDamaged;
  if (status == kStatusWriteFailed) return kMessageCannotUpdate;
  if (status == kStatusUninstallListFailed) return kMessageUninstallListFailed;
  return nullptr;
}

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
