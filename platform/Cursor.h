// The busy ("hourglass") cursor of long operations. BusyCursor shows it for
// its lifetime and puts back what was shown before, also when an exception
// passes, so nested guards restore correctly.
#pragma once

namespace lumora::platform {

class Cursor {
public:
    virtual ~Cursor() = default;
    virtual bool IsBusy() const = 0;
    virtual void SetBusy(bool busy) = 0;
};

// No window: only remembers the state, so tests can check it was restored.
class HeadlessCursor : public Cursor {
public:
    bool IsBusy() const override { return busy_; }
    void SetBusy(bool busy) override { busy_ = busy; }

private:
    bool busy_ = false;
};

class BusyCursor {
public:
    explicit BusyCursor(Cursor& cursor) : cursor_(cursor), previous_(cursor.IsBusy()) {
        cursor_.SetBusy(true);
    }
    ~BusyCursor() { cursor_.SetBusy(previous_); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    Cursor& cursor_;
    bool previous_;
};

} // namespace lumora::platform
