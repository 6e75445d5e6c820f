#pragma once

#include "command.h"

#include <memory>

// The commands, one class each, made by the files that hold them.
std::unique_ptr<Command> makeDevicesCommand();
std::unique_ptr<Command> makeEffectsCommand();
std::unique_ptr<Command> makeEffectCommand();
std::unique_ptr<Command> makeSettingsCommand();
std::unique_ptr<Command> makeSaveCommand();
std::unique_ptr<Command> makeLoadCommand();
std::unique_ptr<Command> makeBackupCommand();
std::unique_ptr<Command> makeSetCommand();
std::unique_ptr<Command> makeUploadCommand();
std::unique_ptr<Command> makeLoadIrCommand();
std::unique_ptr<Command> makeUpgradeCommand();
std::unique_ptr<Command> makeEraseCommand();
