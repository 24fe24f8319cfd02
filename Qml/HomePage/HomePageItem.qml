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
    // The tutorial's progress (its fraction and progress_changed), or null
    // for a tile without one.
    property var tutorial_progress: null
    readonly property bool hovered: pictureMouse.containsMouse
    // The fraction the bar shows; it follows the progress through the rise,
    // move and drop animation.
    // Set, not bound: a binding would follow the progress at once.
    property real shown_fraction: 0
    function read_fraction() {
        progressAnimation.stop()
        shown_fraction = tutorial_progress && tutorial_progress.inq_fraction ? tutorial_progress.inq_fraction() : 0
    }
    onTutorial_progressChanged: read_fraction()
    Component.onCompleted: read_fraction()
    readonly property real bar_thin: Math.max(1, picture_size * 0.03)
    readonly property real bar_thick: Math.max(2, picture_size * 0.1)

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
        // The progress bar along the picture's bottom. A change of progress
        // lifts it to the middle and thickens it, moves it to the new
        // fraction, then drops it back with a bounce.
        Rectangle {
            id: progressBar
            objectName: "tile_progress"
            visible: tile.tutorial_id !== "" && tile.tutorial_progress !== null
            x: 0
            width: parent.width * Math.max(0, Math.min(1, tile.shown_fraction))
            height: tile.bar_thin
            y: parent.height - height
            color: properties.get("HOME_SCREEN_HIGHLIGHT_COLOR")
        }
        SequentialAnimation {
            id: progressAnimation
            objectName: "tile_progress_animation"
            property real target_fraction: 0
            ParallelAnimation {
                NumberAnimation { target: progressBar; property: "height"; to: tile.bar_thick; duration: 500 }
                NumberAnimation {
                    target: progressBar; property: "y"; duration: 500
                    to: (picture.height - tile.bar_thick) / 2
                }
            }
            NumberAnimation {
                target: tile; property: "shown_fraction"; duration: 500; easing.type: Easing.InOutCubic
                to: progressAnimation.target_fraction
            }
            ParallelAnimation {
                NumberAnimation {
                    target: progressBar; property: "height"; to: tile.bar_thin; duration: 500
                    easing.type: Easing.OutBounce
                }
                NumberAnimation {
                    target: progressBar; property: "y"; to: picture.height - tile.bar_thin; duration: 500
                    easing.type: Easing.OutBounce
                }
            }
        }
        Connections {
            target: tile.tutorial_progress && tile.tutorial_progress.progress_changed ? tile.tutorial_progress : null
            ignoreUnknownSignals: true
            function onProgress_changed() {
                progressAnimation.stop()
                progressAnimation.target_fraction = tile.tutorial_progress.inq_fraction()
                progressAnimation.start()
            }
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
