// KYBodySettings: the typed front to the application's settings store
// (QSettings under the organization and application names set at start-up;
// the QML context property "ky_settings"). It holds the developer switch,
// the autosave threshold, the rendering-method choice and the learned
// initialisation time of each interaction mode.
//
// Keys and defaults:
//   "DeveloperMode"                      bool, false
//   "AutosaveThreshold"                  int seconds, 300 (non-numeric reads 0)
//   "RenderingMethod"                    "default", "gpu" or "cpu"; anything
//                                        else reads and writes as "default"
//   "ModeInitialisationTime" + handle    int milliseconds, caller's default
//
// Threading: GUI thread, except the two mode-time operations, which the mode
// initialiser calls from its worker thread. Those open a QSettings of their
// own for each call (separate objects on one store are safe to use from
// different threads), so they never touch the member store the GUI thread
// uses.
#pragma once

#include <QObject>
#include <QSettings>
#include <QString>

#include <type_traits>

class KYBodySettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString renderingMethod READ inq_rendering_method WRITE set_rendering_method NOTIFY
                   rendering_method_changed)

public:
    explicit KYBodySettings(QObject* parent = nullptr);
    ~KYBodySettings() override;

    KYBodySettings(const KYBodySettings&) = delete;
    KYBodySettings& operator=(const KYBodySettings&) = delete;

    Q_INVOKABLE bool inq_developer_mode() const;
    Q_INVOKABLE int inq_autosave_threshold() const;
    Q_INVOKABLE QString inq_rendering_method() const;
    // Stores "gpu" or "cpu" as given, anything else as "default"; always
    // emits rendering_method_changed, also when nothing changed.
    Q_INVOKABLE void set_rendering_method(const QString& rendering_method);

    // The learned initialisation time of the mode with this handle.
    Q_INVOKABLE int inq_mode_initialisation_time(const QString& mode, int default_value) const;
    Q_INVOKABLE void set_mode_initialisation_time(const QString& mode, int time);

    // The same for a mode object (anything with inq_handle(), the interaction
    // modes): the key follows the mode's handle.
    template <class Mode, class = std::enable_if_t<std::is_class<Mode>::value>>
    int inq_mode_initialisation_time(const Mode* mode, int default_value) const
    {
        return inq_mode_initialisation_time(mode->inq_handle(), default_value);
    }
    template <class Mode, class = std::enable_if_t<std::is_class<Mode>::value>>
    void set_mode_initialisation_time(const Mode* mode, int time)
    {
        set_mode_initialisation_time(mode->inq_handle(), time);
    }

    // "ModeInitialisationTime" directly followed by the handle.
    static QString mode_time_key(const QString& mode);

signals:
    void rendering_method_changed();

private:
    QSettings settings;
};
