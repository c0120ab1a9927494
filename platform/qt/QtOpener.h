// Opens addresses with the desktop's program for them (QDesktopServices,
// which runs xdg-open or the portal on Linux).
#pragma once

#include "platform/DocumentOpener.h"

namespace lumora::platform {

class QtOpener : public DocumentOpener {
public:
    bool OpenUrl(const std::string& url) override;
};

} // namespace lumora::platform
