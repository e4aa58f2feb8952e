#include "platform/dos/dos.h"
#include "platform/dos_error.h"

namespace mirvadex::platform {

void Dos::RunCommand(std::string_view) { RaiseError(5); }
void Dos::WriteListing(std::string_view, std::string_view) {}

}  // namespace mirvadex::platform
