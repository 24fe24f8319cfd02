import QtQuick 2.15
import QtQuick.Window 2.15
import "../../JavaScript/ImageUtils.js" as ImageUtils

// The about box: the logo, the system information and a way to copy it.
Window {
    id: root
    objectName: "about_box"
    title: "Kelvary Body"
    color: properties.get("BACKGROUND_COLOR")
    flags: Qt.Dialog | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    width: logo.width * 6 / 4
    height: column.height
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height

    // The installation's folder of legal notices.
    readonly property string legal_folder: "licenses"
    readonly property real _logo_height: dpi.scaled_property("HOME_SCREEN_LOGO_HEIGHT")
    readonly property string system_info: typeof ky_system_info !== "undefined" && ky_system_info !== null
                                          ? "" + ky_system_info.inq_system_info() : ""

    Column {
        id: column
        width: root.width
        Item { width: 1; height: root._logo_height / 2 }
        Image {
            id: logo
            objectName: "about_logo"
            anchors.horizontalCenter: parent.horizontalCenter
            height: root._logo_height
            width: sourceSize.height > 0 ? height * implicitWidth / implicitHeight : height * 4
            source: ImageUtils.image_path("Logo/logo.svg")
            sourceSize.height: height
            fillMode: Image.PreserveAspectFit
        }
        Item { width: 1; height: root._logo_height / 2 }
        Text {
            objectName: "about_system_info"
            anchors.horizontalCenter: parent.horizontalCenter
            width: logo.width * 9 / 8
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.Wrap
            text: root.system_info
            color: properties.get("HOME_SCREEN_TEXT_COLOR")
            font.family: properties.font_family
            font.letterSpacing: 0.5
            font.pixelSize: Math.max(1, dpi.scaled_property("HOME_SCREEN_TEXT_SIZE"))
        }
        Item { width: 1; height: root._logo_height / 2 }
        Text {
            objectName: "about_copy"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("copy to clipboard")
            color: copyArea.containsMouse ? properties.get("HOME_SCREEN_HIGHLIGHT_COLOR")
                                          : properties.get("HOME_SCREEN_TEXT_COLOR")
            font.family: properties.font_family
            font.letterSpacing: 0.5
            font.pixelSize: Math.max(1, dpi.scaled_property("HOME_SCREEN_TEXT_SIZE"))
            MouseArea {
                id: copyArea
                anchors.fill: parent
                hoverEnabled: true
                onPressed: ky_system_info.copy_to_clipboard()
            }
        }
        Item { width: 1; height: root._logo_height / 2 }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            width: logo.width * 9 / 8
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("please see the installation's %1 directory for further information").arg(root.legal_folder)
            color: properties.get("HOME_SCREEN_TEXT_COLOR")
            font.family: properties.font_family
            font.letterSpacing: 0.5
            font.pixelSize: Math.max(1, dpi.scaled_property("HOME_SCREEN_TEXT_SIZE"))
        }
        Item { width: 1; height: root._logo_height }
    }
}
