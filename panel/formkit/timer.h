// A form's timer: calls OnTimer every interval while enabled.
#pragma once

#include <windows.h>

#include <functional>

namespace formkit {

class Form;

class Timer {
public:
    Timer(Form& form, unsigned interval_ms, bool enabled);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    bool enabled() const { return enabled_; }
    void set_enabled(bool enabled);
    unsigned interval() const { return interval_; }
    void set_interval(unsigned interval_ms);

    UINT_PTR id() const { return reinterpret_cast<UINT_PTR>(this); }
    // Runs OnTimer now, as an elapsed interval does.
    void fire();
    // The form is going away before its timer.
    void detach();

    std::function<void()> OnTimer;

private:
    void arm();

    Form* form_;
    unsigned interval_;
    bool enabled_;
};

}  // namespace formkit
