#pragma once
// Names the game chooses (boards, cloud files) as single file names inside one of the
// service's folders: every byte outside [A-Za-z0-9_-], '.' and '/' among them, is written as
// %XX, so no name can leave the folder.
#include <string>

namespace steam::local {

std::string EncodeFileName(const std::string& name);

}  // namespace steam::local
