/*
 * Plays the reminder sound through libcanberra when built with it, and the display bell otherwise.
 * The context is created at the first Play and kept for the whole run. If creating it fails, or a
 * play fails for a reason other than a missing sound, failed is set and every later call goes
 * straight to the bell. Play cancels the previous sound first, and Stop cancels it, both by the
 * same id.
 */
#include "reminders/ReminderSound.h"

#include <QApplication>

#ifdef TIVOMAR_HAVE_CANBERRA
#include <canberra.h>
#endif

namespace tivomar {

namespace {
// One fixed id ties each play to the cancel in Play and Stop.
constexpr unsigned kSoundId = 1;
}

struct ReminderSound::Context {
#ifdef TIVOMAR_HAVE_CANBERRA
    ca_context* context = nullptr;
    bool failed = false;  // no sound system: the bell from then on
#endif
};

ReminderSound::ReminderSound() : context_(std::make_unique<Context>()) {}

ReminderSound::~ReminderSound()
{
#ifdef TIVOMAR_HAVE_CANBERRA
    if (context_->context)
        ca_context_destroy(context_->context);
#endif
}

bool ReminderSound::Play()
{
#ifdef TIVOMAR_HAVE_CANBERRA
    if (!context_->context && !context_->failed) {
        if (ca_context_create(&context_->context) != CA_SUCCESS) {
            context_->context = nullptr;
            context_->failed = true;
        } else {
            ca_context_change_props(context_->context, CA_PROP_APPLICATION_NAME, "Tivomar", CA_PROP_APPLICATION_ID,
                                    "org.tivomar.Tivomar", CA_PROP_APPLICATION_ICON_NAME, "tivomar", nullptr);
        }
    }
    if (context_->context) {
        // Cancelled first, so a repeated Play restarts the sound instead of layering a second one
        // over it.
        ca_context_cancel(context_->context, kSoundId);
        const int result = ca_context_play(context_->context, kSoundId, CA_PROP_EVENT_ID, "alarm-clock-elapsed",
                                           CA_PROP_EVENT_DESCRIPTION, "Reminder", nullptr);
        if (result == CA_SUCCESS)
            return true;
        // A theme without the sound may come and go; a missing sound
        // system does not come back during the run.
        if (result != CA_ERROR_NOTFOUND) {
            ca_context_destroy(context_->context);
            context_->context = nullptr;
            context_->failed = true;
        }
    }
#endif
    // Reached when there is no context, or when this play failed.
    QApplication::beep();
    return false;
}

void ReminderSound::Stop()
{
#ifdef TIVOMAR_HAVE_CANBERRA
    if (context_->context)
        ca_context_cancel(context_->context, kSoundId);
#endif
}

}  // namespace tivomar
