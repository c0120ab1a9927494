// Sound and video live in a module of their own (liblumora_media.so: Qt
// Multimedia, FFmpeg and the sound server's libraries), loaded the first time
// something is played. A program that only shows pictures never loads them.
#pragma once

#include "platform/Media.h"

#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace lumora::platform {

// The media of the windows: videos are shown on videoParent. Nothing is
// loaded until the first call; a module that cannot be loaded then plays
// nothing and says why in LastError.
std::unique_ptr<Media> MakeMedia(QWidget* videoParent);

// Where the module is looked for, first found first: beside the program,
// in ../lib/lumora from it (an installed program), then the library path.
std::vector<std::string> MediaModulePlaces(const std::string& programFolder);

} // namespace lumora::platform
