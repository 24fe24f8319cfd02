import QtQuick 2.15

// A paragraph of explanation in a control section.
Text {
    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined
    anchors.leftMargin: dpi.scaled_value(10)
    anchors.rightMargin: dpi.scaled_value(10)
    text: "default"
    wrapMode: Text.WordWrap
    elide: Text.ElideRight
    horizontalAlignment: Text.AlignLeft
    color: properties.get("SLIDER_TEXT_COLOR")
    font.family: properties.font_family
    font.letterSpacing: 0.5
    font.pixelSize: Math.max(1, dpi.scaled_property("SLIDER_TEXT_HEIGHT"))
}
