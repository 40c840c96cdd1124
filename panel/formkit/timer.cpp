/*
 * Drives a handler from a Win32 timer on the form's window, with every change of state or interval
 * passing through arm and the object's address as timer id.
 */
#include "panel/formkit/timer.h"

#include "panel/formkit/application.h"
#include "panel/formkit/form.h"

namespace formkit {

Timer::Timer(Form& form, unsigned interval_ms, bool enabled)
    : form_(&form), interval_(interval_ms), enabled_(enabled) {
    form_->add_timer(this);
    arm();
}

Timer::~Timer() {
    if (form_) {
        KillTimer(form_->handle(), id());
        form_->remove_timer(this);
    }
}

void Timer::arm() {
    if (!form_) return;
    // Killing first leaves the timer stopped when disabled or at interval 0, and otherwise starts
    // a full new interval.
    KillTimer(form_->handle(), id());
    if (enabled_ && interval_ > 0) SetTimer(form_->handle(), id(), interval_, nullptr);
}

void Timer::set_enabled(bool enabled) {
    enabled_ = enabled;
    arm();
}

void Timer::set_interval(unsigned interval_ms) {
    interval_ = interval_ms;
    arm();
}

void Timer::fire() {
    if (OnTimer && form_) form_->app().run_handler(OnTimer);
}

void Timer::detach() { form_ = nullptr; }

}  // namespace formkit
