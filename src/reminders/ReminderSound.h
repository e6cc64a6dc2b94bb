#pragma once

#include <memory>

namespace tivomar {

// The reminder's sound: "alarm-clock-elapsed" from the desktop's sound
// theme, or the display's bell where no theme sound can be played.
class ReminderSound {
public:
    ReminderSound();
    ~ReminderSound();
    ReminderSound(const ReminderSound&) = delete;
    ReminderSound& operator=(const ReminderSound&) = delete;

    // Starts the sound (a sound still playing from before stops first).
    // True when the theme played it, false when the bell stood in.
    bool Play();
    void Stop();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

}  // namespace tivomar
