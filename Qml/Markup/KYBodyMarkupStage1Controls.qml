import QtQuick 2.15

// The sub-header of markup stage 1.
MarkupSubHeader {
    control_text: qsTr("1. identify subject")
    show_mouse_area: section_on && !open
}
