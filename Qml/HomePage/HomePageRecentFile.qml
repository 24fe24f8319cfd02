import QtQuick 2.15
import "../Controls"
import "../../JavaScript/FileUtils.js" as FileUtils
import "../../JavaScript/ImageUtils.js" as ImageUtils

// One recent file: its thumbnail (read afresh each time the page shows)
// and its name without the extension; a release or double click opens it,
// the corner button asks to take it off the page.
Item {
    id: recent
    property string name: ""
    property string full_path: ""
    property string icon_file: ""
    property int reload: 0
    signal open()
    signal removeRequested()

    readonly property real picture_size: dpi.scaled_property("HOME_SCREEN_ITEM_WIDTH")
    readonly property bool hovered: area.containsMouse || removeMouse.containsMouse || nameTip.containsMouse
    // The file's local path, shown as the name's tooltip.
    readonly property string local_path: {
        var url = "" + full_path
        if (url.indexOf("file://") !== 0)
            return url
        try {
            return decodeURIComponent(url.slice(7))
        } catch (e) {
            return url.slice(7)
        }
    }
    width: picture_size
    height: picture.height + nameText.height

    Image {
        id: picture
        objectName: "recent_picture"
        width: recent.picture_size
        height: recent.picture_size
        fillMode: Image.PreserveAspectFit
        cache: false
        // The thumbnails lie in the application data folder (a file URL).
        readonly property string address: typeof APPLICATION_DIRECTORY === "undefined" ? ""
                : FileUtils.file_url_in_folder(APPLICATION_DIRECTORY, recent.icon_file)
        source: address === "" ? "" : address + "?" + recent.reload
        opacity: recent.hovered ? 0.3 : 0.9
    }
    Text {
        id: nameText
        objectName: "recent_name"
        anchors.top: picture.bottom
        width: recent.picture_size
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        text: recent.name.length > 4 ? recent.name.slice(0, recent.name.length - 4) : recent.name
        font.family: "Verdana"
        font.letterSpacing: 0.5
        font.pixelSize: Math.max(1, dpi.scaled_property("HOME_SCREEN_TEXT_SIZE"))
        color: properties.get("HOME_SCREEN_TEXT_COLOR")
    }
    MouseArea {
        id: area
        objectName: "recent_mouse"
        anchors.fill: parent
        hoverEnabled: true
        onReleased: if (containsMouse) recent.open()
        onDoubleClicked: recent.open()
    }
    // Over the name, above the opening area; presses go on to it.
    ToolTipArea {
        id: nameTip
        objectName: "recent_name_tooltip"
        x: nameText.x
        y: nameText.y
        width: nameText.width
        height: nameText.height
        anchors.fill: undefined
        text: recent.local_path
    }
    Image {
        id: removeButton
        objectName: "recent_remove"
        anchors.right: picture.right
        anchors.top: picture.top
        width: picture.width / 5
        height: width
        sourceSize.width: width
        sourceSize.height: height
        visible: recent.hovered
        source: ImageUtils.image_path(removeMouse.containsMouse ? "home page/shortcut_remove_active.svg"
                                                                 : "home page/shortcut_remove_inactive.svg")
        MouseArea {
            id: removeMouse
            anchors.fill: parent
            hoverEnabled: true
            onClicked: recent.removeRequested()
        }
    }
}
