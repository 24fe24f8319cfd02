import QtQuick 2.15
import "../../JavaScript/ImageUtils.js" as ImageUtils

// The projects section: open an image, open one in lite mode (offered
// while the learn-more section shows) or open a project.
HomePageSection {
    id: loadNew
    objectName: "home_page_load_new"
    property bool lite_offered: false
    signal openImage()
    signal openImageLite()
    signal openProject()

    title: qsTr("projects")
    tooltip: qsTr("click on the icons to open an<br/>image or an existing project")
    collapsible: false
    body_height: instruction.height + tiles.height + dpi.scaled_property("HOME_SCREEN_ITEM_VSPACE")
    readonly property real minimum_width: dpi.scaled_property(lite_offered ? "HOME_SCREEN_LOAD_NEW_WIDTH_LITE"
                                                                           : "HOME_SCREEN_LOAD_NEW_WIDTH")

    Text {
        id: instruction
        x: dpi.scaled_property("HOME_SCREEN_HSPACE_BEFORE_TEXT")
        text: qsTr("open an image or an existing project")
        font.family: "Verdana"
        font.letterSpacing: 0.5
        font.pixelSize: Math.max(1, dpi.scaled_property("HOME_SCREEN_TEXT_SIZE"))
        color: properties.get("HOME_SCREEN_TEXT_COLOR")
    }
    Row {
        id: tiles
        x: dpi.scaled_property("HOME_SCREEN_HSPACE_BEFORE_TEXT")
        anchors.top: instruction.bottom
        spacing: dpi.scaled_property("HOME_SCREEN_ARROW_WIDTH")
        HomePageItem {
            objectName: "tile_open_image"
            item_name: qsTr("open image")
            source: ImageUtils.image_path("home page/open-new-standard.svg")
            show_play: false
            onClicked: loadNew.openImage()
        }
        HomePageItem {
            objectName: "tile_open_image_lite"
            visible: loadNew.lite_offered
            item_name: qsTr("open image") + "\n(" + qsTr("lite mode") + ")"
            source: ImageUtils.image_path("home page/open-new-lite.svg")
            show_play: false
            onClicked: loadNew.openImageLite()
        }
        HomePageItem {
            objectName: "tile_open_project"
            item_name: qsTr("open project")
            source: ImageUtils.image_path("home page/open-saved.svg")
            show_play: false
            onClicked: loadNew.openProject()
        }
    }
}
