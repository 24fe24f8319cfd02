// NestableTimer: a named timing scope placed around steps of longer work.
// It keeps its name only; measuring and reporting are switched off in this
// program, so every operation does nothing.
#pragma once

#include "ZLibrary/Core/ZString.h"

class NestableTimer
{
public:
    explicit NestableTimer(ZString const& name);
    ~NestableTimer();

    NestableTimer(NestableTimer const&) = delete;
    NestableTimer& operator=(NestableTimer const&) = delete;

    void increment_instance_count();
    void decrement_instance_count();
    void post_message(ZString const& text);
    void report(ZString const& text);
    void report(ZString const& text, bool flag, unsigned long value);
    // Always the null string.
    ZString create_message(ZString const& text);

    ZString const& inq_name() const { return name; }

private:
    ZString name;
};
