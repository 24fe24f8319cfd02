/*
 * The name given to the constructor is the only state; the counting and reporting methods leave it
 * unchanged and may be called in any order.
 */
#include "ZLibrary/Core/NestableTimer.h"

NestableTimer::NestableTimer(ZString const& name) : name(name) {}

NestableTimer::~NestableTimer() = default;

void NestableTimer::increment_instance_count() {}

void NestableTimer::decrement_instance_count() {}

void NestableTimer::post_message(ZString const&) {}

void NestableTimer::report(ZString const&) {}

void NestableTimer::report(ZString const&, bool, unsigned long) {}

ZString NestableTimer::create_message(ZString const&)
{
    return ZString();
}
