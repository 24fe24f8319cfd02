import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 1.4
import QtQuick.Layouts 1.15

// The question before a recent file's shortcut is taken off the home page.
// Each button closes the window, then reports the answer.
Window {
    id: root
    objectName: "remove_recent_file"
    title: qsTr("Remove Shortcut")
    modality: Qt.ApplicationModal
    flags: Qt.Dialog | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    width: content.implicitWidth + 24
    height: content.implicitHeight + 24

    signal cancel()
    signal remove()

    function answer_cancel() { close(); cancel() }
    function answer_remove() { close(); remove() }

    ColumnLayout {
        id: content
        anchors.centerIn: parent
        spacing: 12
        Label { text: qsTr("Are you sure you want to remove the shortcut for this file?") }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Button { objectName: "button_cancel"; text: qsTr("Cancel"); onClicked: root.answer_cancel() }
            Button { objectName: "button_remove"; text: qsTr("Remove"); isDefault: true; onClicked: root.answer_remove() }
        }
    }
}
