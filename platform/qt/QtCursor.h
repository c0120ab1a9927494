// The busy cursor over the whole application.
#pragma once

#include "platform/Cursor.h"

namespace lumora::platform {

class QtCursor : public Cursor {
public:
    ~QtCursor() override;
    bool IsBusy() const override { return busy_; }
    void SetBusy(bool busy) override;

private:
    bool busy_ = false;
};

} // namespace lumora::platform
