/*
 * Asks GeoClue for one location at a time and answers the caller once, with a fix or with nothing
 * when the wait runs out or the request fails. requestOneFix() drops the request in flight, starts
 * a timer and opens a GeoClue client; whichever reports first goes through Request::answer(),
 * which silences the other. A request outlives its answer: GeoClue's callback deletes it, so
 * stop() and the timer cancel it and leave the freeing to that callback.
 */
#include "Platform/GeoClueLocationProvider.hpp"

#include "Platform/Log.hpp"

#include <cfloat>
#include <geoclue.h>

namespace Platform {

// One request: GeoClue's callback and the patience timer each hold it until both are done.
struct GeoClueLocationProvider::Request {
    // Null once stop() has let the request go, so a late callback does not reach a provider that
    // may be destroyed.
    GeoClueLocationProvider* owner;
    LocationProvider::Completion completion;
    GCancellable* cancellable = g_cancellable_new();
    guint timer = 0;
    bool answered = false;

    ~Request() { g_object_unref(cancellable); }

    void answer(std::optional<GPSFix> fix) {
        if (std::exchange(answered, true))
            return;
        // The timer's own callback zeroes this before answering, so a source that is being
        // dispatched is not removed a second time.
        if (timer)
            g_source_remove(std::exchange(timer, 0));
        // Cleared before the completion runs, so a completion that asks for another fix does not
        // have stop() act on this finished request.
        if (owner && owner->request_ == this)
            owner->request_ = nullptr;
        if (auto done = std::exchange(completion, nullptr))
            done(fix);
    }
};

namespace {

std::optional<GPSFix> fixOf(GClueLocation* location) {
    if (!location)
        return std::nullopt;
    GPSFix fix;
    fix.latitude = gclue_location_get_latitude(location);
    fix.longitude = gclue_location_get_longitude(location);
    const double altitude = gclue_location_get_altitude(location);
    // GeoClue's "unknown" is the lowest double.
    if (altitude > -DBL_MAX)
        fix.altitude = altitude;
    if (GVariant* timestamp = gclue_location_get_timestamp(location)) {
        guint64 seconds = 0, micros = 0;
        g_variant_get(timestamp, "(tt)", &seconds, &micros);
        // Seconds and remainder join into one count: 2 seconds and 5 microseconds give 2000005.
        fix.timestampMicroseconds = std::int64_t(seconds * 1000000 + micros);
    } else {
        fix.timestampMicroseconds = g_get_real_time();
    }
    return fix;
}

} // namespace

GeoClueLocationProvider::GeoClueLocationProvider(std::string desktopId,
                                                 std::chrono::seconds patience)
    : desktopId_(std::move(desktopId)), patience_(patience) {}

GeoClueLocationProvider::~GeoClueLocationProvider() {
    stop();
}

void GeoClueLocationProvider::requestOneFix(Completion completion) {
    stop();
    auto* request = new Request{this, std::move(completion)};
    request_ = request;
    // The timer and GeoClue's callback both end with the request; the last one frees it.
    request->timer = g_timeout_add_seconds_full(
        G_PRIORITY_DEFAULT, guint(patience_.count()),
        [](gpointer data) {
            auto* timed = static_cast<Request*>(data);
            timed->timer = 0;
            log("No location from GeoClue in time");
            g_cancellable_cancel(timed->cancellable);
            timed->answer(std::nullopt);
            return G_SOURCE_REMOVE;
        },
        request, nullptr);
    gclue_simple_new(
        desktopId_.c_str(), GCLUE_ACCURACY_LEVEL_EXACT, request->cancellable,
        [](GObject*, GAsyncResult* result, gpointer data) {
            auto* finished = static_cast<Request*>(data);
            GError* error = nullptr;
            GClueSimple* simple = gclue_simple_new_finish(result, &error);
            if (simple) {
                finished->answer(fixOf(gclue_simple_get_location(simple)));
                g_object_unref(simple);
            } else {
                // Cancellation comes from stop() or from the timer, which has logged already, so
                // it is not reported as a failure.
                if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
                    log(std::string("No location from GeoClue: ") +
                        (error ? error->message : "unknown"));
                finished->answer(std::nullopt);
            }
            if (error)
                g_error_free(error);
            delete finished;
        },
        request);
}

// Drops the completion uncalled: a stopped request gives no answer, not even an empty one.
void GeoClueLocationProvider::stop() {
    if (Request* request = std::exchange(request_, nullptr)) {
        request->owner = nullptr;
        request->completion = nullptr;
        if (request->timer)
            g_source_remove(std::exchange(request->timer, 0));
        request->answered = true;
        g_cancellable_cancel(request->cancellable);
    }
}

} // namespace Platform
