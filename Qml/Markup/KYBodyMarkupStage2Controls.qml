import QtQuick 2.15

// The sub-header of markup stage 2.
MarkupSubHeader {
    control_text: qsTr("2. choose gender")
    show_mouse_area: section_on && !open
}
