// The abstract interfaces of the class interface: their constructors only
// set the interface pointer and their assignments change nothing.
#include "telvoran/tool_core.h"

namespace VideoConsoleCore {

ToolCoreInterface::ToolCoreInterface() = default;
ToolCoreInterface::ToolCoreInterface(const ToolCoreInterface&) = default;
ToolCoreInterface& ToolCoreInterface::operator=(const ToolCoreInterface&) { return *this; }
ToolCoreInterface& ToolCoreInterface::operator=(ToolCoreInterface&&) { return *this; }
ToolCoreInterface::~ToolCoreInterface() = default;

ControllerCoreCallBack::ControllerCoreCallBack() = default;
ControllerCoreCallBack::ControllerCoreCallBack(const ControllerCoreCallBack&) = default;
ControllerCoreCallBack::ControllerCoreCallBack(ControllerCoreCallBack&&) = default;
ControllerCoreCallBack& ControllerCoreCallBack::operator=(const ControllerCoreCallBack&) { return *this; }
ControllerCoreCallBack& ControllerCoreCallBack::operator=(ControllerCoreCallBack&&) { return *this; }
ControllerCoreCallBack::~ControllerCoreCallBack() = default;

PropertyObserverWin_Export::PropertyObserverWin_Export() = default;
PropertyObserverWin_Export::PropertyObserverWin_Export(const PropertyObserverWin_Export&) = default;
PropertyObserverWin_Export::PropertyObserverWin_Export(PropertyObserverWin_Export&&) = default;
PropertyObserverWin_Export& PropertyObserverWin_Export::operator=(const PropertyObserverWin_Export&) { return *this; }
PropertyObserverWin_Export& PropertyObserverWin_Export::operator=(PropertyObserverWin_Export&&) { return *this; }
PropertyObserverWin_Export::~PropertyObserverWin_Export() = default;

PropertyManagerWin_Export::PropertyManagerWin_Export() = default;
PropertyManagerWin_Export::PropertyManagerWin_Export(const PropertyManagerWin_Export&) = default;
PropertyManagerWin_Export::PropertyManagerWin_Export(PropertyManagerWin_Export&&) = default;
PropertyManagerWin_Export& PropertyManagerWin_Export::operator=(const PropertyManagerWin_Export&) { return *this; }
PropertyManagerWin_Export& PropertyManagerWin_Export::operator=(PropertyManagerWin_Export&&) { return *this; }
PropertyManagerWin_Export::~PropertyManagerWin_Export() = default;

} // namespace VideoConsoleCore

// Nothing in the library makes a property manager.
extern "C" TELVORAN_API VideoConsoleCore::PropertyManagerWin_Export* GetPropertyManagerWin_Export(void) {
    return nullptr;
}
