// The command records of the class interface: plain values whose copy and
// move are exported with them.
#include "telvoran/tool_core.h"

namespace VideoConsoleCore {

BaseCommandObj& BaseCommandObj::operator=(const BaseCommandObj&) { return *this; }
BaseCommandObj& BaseCommandObj::operator=(BaseCommandObj&&) { return *this; }

Final<Obj>& Final<Obj>::operator=(const Final&) { return *this; }
Final<Obj>& Final<Obj>::operator=(Final&&) { return *this; }

AudioControl& AudioControl::operator=(const AudioControl&) = default;
AudioControl& AudioControl::operator=(AudioControl&&) = default;

DeviceLightControl& DeviceLightControl::operator=(const DeviceLightControl&) = default;
DeviceLightControl& DeviceLightControl::operator=(DeviceLightControl&&) = default;

FwUpdateCommand::FwUpdateCommand() : startByCommand(0), skipStart(0), commandPath(0) {}
FwUpdateCommand::FwUpdateCommand(const FwUpdateCommand&) = default;
FwUpdateCommand::FwUpdateCommand(FwUpdateCommand&&) = default;
FwUpdateCommand::~FwUpdateCommand() = default;
FwUpdateCommand& FwUpdateCommand::operator=(const FwUpdateCommand&) = default;
FwUpdateCommand& FwUpdateCommand::operator=(FwUpdateCommand&&) = default;

} // namespace VideoConsoleCore
