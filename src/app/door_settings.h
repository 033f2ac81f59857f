// The door's own rows in the table of settings.
#pragma once

void RegisterDoorSettings();
