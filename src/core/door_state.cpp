#include "core/door_state.h"

DoorStateRecord DoorState;
TextFileRecord DropFileText;
TextFileRecord TopTenText;
TextFileRecord LimitText;
RecordFile QuestionFile;

void ResetDoorState() {
  DoorState = DoorStateRecord{};
  DropFileText = TextFileRecord{};
  TopTenText = TextFileRecord{};
  LimitText = TextFileRecord{};
  QuestionFile = RecordFile{};
}
