// The sysop's status line on row 25.
#pragma once

void ShowStatusLine();
bool DisplayDetected();
