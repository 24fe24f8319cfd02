// VWaitCursor: a scoped busy cursor. While on it has pushed one wait cursor
// onto the application's override-cursor stack; it never pushes twice and
// never pops what it did not push.
#pragma once

class VWaitCursor
{
public:
    VWaitCursor();
    explicit VWaitCursor(bool turn_on);
    ~VWaitCursor();
    VWaitCursor(const VWaitCursor&) = delete;
    VWaitCursor& operator=(const VWaitCursor&) = delete;

    void turn_on();
    void turn_off();
    bool inq_on() const { return on; }

private:
    bool on = false;
};
