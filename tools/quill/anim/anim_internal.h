// Checks shared by the animation source reader and the Aseprite importer.
#pragma once

#include "tools/quill/common/json_source.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quill::anim {

// Empty when the name is usable, else the message.
std::string SheetNameProblem(const std::string &name);
std::string AnimationNameProblem(const std::string &name);

// "none", "full", "45", "static" or 0-3.
std::optional<uint8_t> RotationStyleFrom(const Json &value);

} // namespace quill::anim
