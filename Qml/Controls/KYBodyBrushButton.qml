import QtQuick 2.15
import "../../JavaScript/ImageUtils.js" as ImageUtils

// A tool button of a brush group: its pictures are the base name followed
// by "_a" (normal), "_b" (rollover), "_c" (disabled) and "_d" (pressed and
// selected).
KYBodyImageButton {
    id: root
    width: dpi.scaled_property("BRUSH_WIDTH")
    height: dpi.scaled_property("BRUSH_HEIGHT")
    selectable: true

    property string source_image: ""
    property string unique_identifier: ""
    // The name by which the tutorial highlighter addresses the button.
    property string handle: ""
    property string short_name: ""
    property real brush_size: Math.log(0.5) / Math.LN10
    property real brush_strength: 1
    property string explanation_text: ""
    property bool use_svg: true

    readonly property string _suffix: use_svg ? ".svg" : ".png"

    signal brushButtonPressed()

    main_image_source: source_image === "" ? "" : ImageUtils.image_path(source_image + "_a" + _suffix)
    rollover_image_source: source_image === "" ? "" : ImageUtils.image_path(source_image + "_b" + _suffix)
    disabled_image_source: source_image === "" ? "" : ImageUtils.image_path(source_image + "_c" + _suffix)
    pressed_image_source: source_image === "" ? "" : ImageUtils.image_path(source_image + "_d" + _suffix)
    selected_image_source: pressed_image_source

    onPressedChanged: {
        if (pressed && !selected && !disabled) {
            selected = true
            brushButtonPressed()
        }
    }
}
