#pragma once
// The device commands: adb devices, AVDs and emulators, system images and SDK set-up, input,
// scrcpy, screenshots, and the iOS commands.
namespace zorv {
class CommandTable;
}

namespace zorv::devices {

void register_commands(CommandTable& table);

}  // namespace zorv::devices
