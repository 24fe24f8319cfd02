import QtQuick 2.15

// The sub-header of markup stage 3.
MarkupSubHeader {
    control_text: qsTr("3. adjust skeleton")
    show_mouse_area: section_on && !open
}
