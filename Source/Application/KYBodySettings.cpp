/*
 * Reads and writes the settings store, with each access under one process-wide mutex. The general
 * settings go through the member store, while the mode times open a QSettings for each call. The
 * rendering method is checked both when written and when read, so an unknown name edited into the
 * store does not reach a caller.
 */
#include "Source/Application/KYBodySettings.h"

#include <mutex>

namespace {

const char* const k_developer_mode = "DeveloperMode";
const char* const k_autosave_threshold = "AutosaveThreshold";
const char* const k_rendering_method = "RenderingMethod";
const char* const k_mode_time_prefix = "ModeInitialisationTime";
const char* const k_default_method = "default";

// Qt makes separate QSettings objects on one store safe to use from
// different threads, but its locks are invisible to thread checkers; this
// one orders every access made through this class as well.
std::mutex& store_mutex()
{
    static std::mutex mutex;
    return mutex;
}

// The comparison is exact and case-sensitive: "GPU" is not known and ends up as "default".
bool is_known_method(const QString& method)
{
    return method == QLatin1String("default") || method == QLatin1String("gpu") || method == QLatin1String("cpu");
}

}  // namespace

KYBodySettings::KYBodySettings(QObject* parent) : QObject(parent) {}

KYBodySettings::~KYBodySettings() = default;

bool KYBodySettings::inq_developer_mode() const
{
    const std::lock_guard<std::mutex> lock(store_mutex());
    return settings.value(k_developer_mode, false).toBool();
}

int KYBodySettings::inq_autosave_threshold() const
{
    const std::lock_guard<std::mutex> lock(store_mutex());
    return settings.value(k_autosave_threshold, 300).toInt();
}

QString KYBodySettings::inq_rendering_method() const
{
    const std::lock_guard<std::mutex> lock(store_mutex());
    const QString method = settings.value(k_rendering_method, k_default_method).toString();
    return is_known_method(method) ? method : QString(k_default_method);
}

void KYBodySettings::set_rendering_method(const QString& rendering_method)
{
    {
        const std::lock_guard<std::mutex> lock(store_mutex());
        settings.setValue(k_rendering_method,
                          is_known_method(rendering_method) ? rendering_method : QString(k_default_method));
    }
    // Emitted after the lock's block has ended: a directly connected slot that reads the method
    // back would otherwise lock the same non-recursive mutex again on this thread and hang.
    emit rendering_method_changed();
}

QString KYBodySettings::mode_time_key(const QString& mode)
{
    // For the handle "face" the key is "ModeInitialisationTimeface".
    return QStringLiteral("%1%2").arg(k_mode_time_prefix, mode);
}

int KYBodySettings::inq_mode_initialisation_time(const QString& mode, int default_value) const
{
    const std::lock_guard<std::mutex> lock(store_mutex());
    const QSettings store;
    return store.value(mode_time_key(mode), default_value).toInt();
}

void KYBodySettings::set_mode_initialisation_time(const QString& mode, int time)
{
    // The lock is declared before the store, so the store is destroyed first and whatever its
    // destructor still writes is written while the mutex is held.
    const std::lock_guard<std::mutex> lock(store_mutex());
    QSettings store;
    store.setValue(mode_time_key(mode), time);
}
