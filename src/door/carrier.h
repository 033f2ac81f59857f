// The carrier watch and the modem hang-up.
#pragma once

#include "platform/runtime/pstring.h"

bool CarrierDetected();
// True in local mode and while the carrier is there; a lost carrier ends the
// program with exit code 0 here, so it never yields false.
bool CarrierOk();
void HangUp();
void ModemSend(const PString& text);
void ModemCommand(const PString& text);
void WaitSeconds(double seconds);
