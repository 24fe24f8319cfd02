import QtQuick 2.15
import "../Controls"

// A slider of the shape section wired to the shape mode: a value change
// moves the body, pressing the label previews what the slider moves, and a
// double click resets it (a top slider by going back to the centre, every
// other one through the mode, which resets a group's whole mask).
KYBodySlider {
    id: slider

    property var mode: null
    property bool top_slider: false
    property string help_key: ""

    width: parent ? parent.width : 0
    slides_from_center: true

    onValueChanged: {
        if (mode && unique_slider_name !== "")
            mode.slider_changed(unique_slider_name, slider_value)
    }
    onPreviewChanged: {
        if (!mode || unique_slider_name === "")
            return
        mode.preview_slider(preview ? unique_slider_name : "exited")
    }
    onDoubleClick: {
        if (top_slider)
            slider_value = 0.5
        else if (mode && unique_slider_name !== "")
            mode.reset_slider(unique_slider_name)
    }
}
