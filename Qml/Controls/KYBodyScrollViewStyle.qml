import QtQuick 2.15
import QtQuick.Controls.Styles 1.4

// The shell's scroll bars: a slim handle over the background colour, no
// arrows and no corner, always shown when needed.
ScrollViewStyle {
    transientScrollBars: false
    incrementControl: Item { implicitWidth: 0; implicitHeight: 0 }
    decrementControl: Item { implicitWidth: 0; implicitHeight: 0 }
    corner: Item { implicitWidth: 0; implicitHeight: 0 }
    scrollBarBackground: Rectangle {
        implicitWidth: dpi.scaled_value(3.5 + 2 * 0.7)
        implicitHeight: dpi.scaled_value(3.5 + 2 * 0.7)
        color: properties.get("BACKGROUND_COLOR")
    }
    handle: Item {
        implicitWidth: dpi.scaled_value(3.5 + 2 * 0.7)
        implicitHeight: dpi.scaled_value(3.5 + 2 * 0.7)
        Rectangle {
            anchors.fill: parent
            anchors.margins: dpi.scaled_value(0.7)
            radius: width / 2
            color: properties.get("SCROLL_BAR_COLOR")
        }
    }
}
