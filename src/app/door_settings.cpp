#include "app/door_settings.h"

#include "core/bbs_name.h"
#include "core/door_state.h"
#include "platform/config/settings.h"

void RegisterDoorSettings() {
  RegisterSetting(SettingRow("ZORBELIX_BBS_NAME", DefaultBbsName,
                             "the BBS's name in every text that names it (the header, the "
                             "banner, the quit prompt, the closing lines, the sysop's farewell), "
                             "1 to 40 printable characters; anything else ends the door with 1",
                             [](const std::string& v) -> std::string {
                               if (std::string why = BbsNameProblem(v); !why.empty()) return why;
                               DoorState.BbsName = PString(v);
                               return {};
                             })
                      .Strict());
}
