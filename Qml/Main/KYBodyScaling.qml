import QtQuick 2.15
import QtQuick.Window 2.15

// Turns the interface's millimetre-like units into pixels: a value v is
// ceil(v × qmlScaling × pixel density). The scale slider maps its position
// in 0..1 logarithmically onto [lower_bound, upper_bound].
Item {
    id: root
    objectName: "qml_dpi"
    visible: false
    width: 0
    height: 0

    // The user's interface scale (the window settings' "qmlScaling").
    property real qmlScaling: 1.0
    // The screen's pixels per millimetre.
    property real pixel_density: Screen.pixelDensity > 0 ? Screen.pixelDensity : 96.0 / 25.4
    // The largest scale the screen allows (main.qml sets it so that the
    // navigator takes at most a quarter of the screen's height).
    property real screen_limit: 1.3

    readonly property real upper_bound: Math.min(1.3, screen_limit)
    readonly property real lower_bound: Math.min(0.5, upper_bound / 2.0)
    readonly property real scaling: clamped_scaling(qmlScaling) * pixel_density

    // Ceiling, not rounding: measures that are equal in units stay equal
    // in pixels.
    function scaled_value(v) {
        return Math.ceil(v * scaling)
    }

    function scaled_property(key) {
        return scaled_value(properties.get(key))
    }

    function slider_val_to_scaling(s) {
        var lo = Math.log(lower_bound)
        var hi = Math.log(upper_bound)
        return Math.exp(s * (hi - lo) + lo)
    }

    function scaling_to_slider_val(x) {
        var lo = Math.log(lower_bound)
        var hi = Math.log(upper_bound)
        if (hi === lo)
            return 0.5
        return (Math.log(x) - lo) / (hi - lo)
    }

    // A stored scale brought into the slider's range: zero, negative, NaN
    // or huge values would make every size 0 or the window unusable.
    function clamped_scaling(x) {
        var v = Number(x)
        if (!isFinite(v) || v <= 0)
            return v > 0 ? upper_bound : lower_bound
        return Math.max(lower_bound, Math.min(upper_bound, v))
    }
}
