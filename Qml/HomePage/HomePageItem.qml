import QtQuick 2.15
import "../../JavaScript/ImageUtils.js" as ImageUtils

// A tile of the home page: a square picture with its name below. A release
// or double click on the picture reports `clicked` while the tile is
// active; an inactive tile is covered and its name faded.
Item {
    id: tile
    property string item_name: ""
    property string source: ""
    property bool activated: true
    property bool show_play: true
    property string action_text: "empty"
    property int video_duration: 0
    property string tutorial_id: ""
    property bool is_new: false
    property real icon_offset: 0
    readonly property bool hovered: pictureMouse.containsMouse

    signal clicked()

    readonly property real picture_size: dpi.scaled_property("HOME_SCREEN_ITEM_WIDTH")
    width: picture_size
    height: picture.y + picture.height + nameText.height

    Image {
        id: picture
        objectName: "tile_picture"
        y: dpi.scaled_property("HOME_SCREEN_ITEM_VSPACE") / 2 + tile.icon_offset
        width: tile.picture_size
        height: tile.picture_size
        sourceSize.width: width
        sourceSize.height: height
        source: tile.source
        opacity: pictureMouse.containsMouse ? 0.3 : 0.9

        Image {
            objectName: "tile_play"
            anchors.centerIn: parent
            width: parent.width * 0.55
            height: width
            sourceSize.width: width
            sourceSize.height: height
            source: ImageUtils.image_path("home page/play.svg")
            visible: tile.show_play && pictureMouse.containsMouse
            opacity: pictureMouse.pressed ? 0.7 : 1.0
        }
        Image {
            objectName: "tile_new_star"
            anchors.right: parent.right
            anchors.top: parent.top
            width: parent.width * 0.3
            height: width
            sourceSize.width: width
            sourceSize.height: height
            source: ImageUtils.localised_image_path("home page/new-star.svg")
            visible: tile.is_new
        }
        Text {
            objectName: "tile_duration"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            visible: tile.video_duration > 0
            //: As in '30s' (30 seconds)
            text: qsTr("%1s").arg(tile.video_duration)
            font.family: "Verdana"
            font.pixelSize: Math.max(1, dpi.scaled_property("HOME_SCREEN_TEXT_SIZE"))
            color: properties.get("HOME_SCREEN_TEXT_COLOR")
        }
        Text {
            objectName: "tile_action"
            anchors.left: parent.left
            anchors.top: parent.top
            visible: tile.action_text !== "empty" && tile.action_text !== ""
            text: tile.action_text
            font.family: "Verdana"
            font.pixelSize: Math.max(1, dpi.scaled_property("HOME_SCREEN_TEXT_SIZE"))
            color: properties.get("HOME_SCREEN_TEXT_COLOR")
        }
        MouseArea {
            id: pictureMouse
            objectName: "tile_mouse"
            anchors.fill: parent
            hoverEnabled: true
            onReleased: if (tile.activated && containsMouse) tile.clicked()
            onDoubleClicked: if (tile.activated) tile.clicked()
        }
        Rectangle {
            objectName: "tile_cover"
            anchors.fill: parent
            visible: !tile.activated
            opacity: 0.8
            color: properties.get("HOME_SCREEN_DARKEST_BG")
        }
    }

    Text {
        id: nameText
        objectName: "tile_name"
        anchors.top: picture.bottom
        width: tile.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: tile.item_name
        opacity: tile.activated ? 1.0 : 0.15
        font.family: "Verdana"
        font.letterSpacing: 0.5
        font.pixelSize: Math.max(1, dpi.scaled_property("HOME_SCREEN_TEXT_SIZE"))
        color: properties.get("HOME_SCREEN_TEXT_COLOR")
    }
}
