// Icons drawn into thumbnail pictures: the placeholders (folder, document,
// too large, failed) and the picture of a file that has no image to show
// (a program, a shortcut, a text file, a damaged picture).
//
// The window may supply icons of the desktop theme; the built-in set draws
// simple shapes by itself, so headless runs make complete caches too.
#pragma once

#include "explorer/ThumbCache.h"
#include "image/DibGraphic.h"

#include <memory>
#include <string>

namespace lumora {

enum class ThumbIcon {
    Folder,   // a folder
    Document, // a file of no particular type
    Program,  // the program's own icon (pictures too large to show)
    Warning,  // a picture that could not be made
    FileType, // the icon of the file at path (its type)
};

class ThumbIcons {
public:
    virtual ~ThumbIcons() = default;
    // A side × side 24-bit picture of the icon over background; nullptr when
    // it cannot be drawn. path names the file for ThumbIcon::FileType. A pass
    // calls this from its worker threads, one call at a time.
    virtual std::unique_ptr<TDibGraphic> Icon(ThumbIcon icon, const std::string& path, int side,
                                              ThumbRgb background) = 0;
};

// Shapes drawn without any toolkit: a yellow folder, a page with a folded
// corner (with the extension written on it for file types), a framed
// landscape, a warning triangle.
class BuiltInThumbIcons : public ThumbIcons {
public:
    std::unique_ptr<TDibGraphic> Icon(ThumbIcon icon, const std::string& path, int side,
                                      ThumbRgb background) override;
};

// The icon centred on a picture of the thumbnail size, at the size of a
// square of min(W, H) - 2 pixels; nullptr when the icon cannot be drawn.
std::unique_ptr<TDibGraphic> IconPicture(ThumbIcons& icons, ThumbIcon icon, const std::string& path,
                                         ThumbSize size, ThumbRgb background);

} // namespace lumora
