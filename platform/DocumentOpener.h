// Opening a document or web page in the program the desktop associates with
// it (xdg-open; QDesktopServices in the Qt layer).
#pragma once

#include <string>
#include <vector>

namespace lumora::platform {

class DocumentOpener {
public:
    virtual ~DocumentOpener() = default;
    // Hands url (a file:// or http(s):// address) to the desktop; false when
    // no program could be started for it.
    virtual bool OpenUrl(const std::string& url) = 0;
};

// Records the addresses instead of opening them; answers `works`.
class RecordingOpener : public DocumentOpener {
public:
    bool works = true;
    std::vector<std::string> opened;
    bool OpenUrl(const std::string& url) override {
        opened.push_back(url);
        return works;
    }
};

} // namespace lumora::platform
