import QtQuick 2.15
import "../../JavaScript/ImageUtils.js" as ImageUtils

// A labelled drop-down list whose rows show a picture (or a colour block)
// and a text. The open list is moved onto the main user-interface item so
// that it lies over everything.
Item {
    id: root
    height: dpi.scaled_property("SLIDER_HEIGHT") * 0.8

    // Elements {text, img_url, item_color}.
    property var model: null
    property string combobox_text: ""
    property int currentIndex: 0
    property bool show_image_when_closed: true
    property bool use_colour_blocks_as_images: false
    property bool disabled: false
    readonly property bool list_open: dropDown.visible

    signal activated(int index)

    readonly property color _text_color: disabled ? properties.get("SLIDER_TEXT_COLOR_DISABLED")
                                                  : properties.get("SLIDER_TEXT_COLOR")
    readonly property int _count: model ? (model.count !== undefined ? model.count : model.length) : 0

    function _element(i) {
        if (!model || i < 0 || i >= _count)
            return null
        return model.get !== undefined ? model.get(i) : model[i]
    }

    // The item the open list is placed on: the main user-interface item
    // when there is one, else the top of this item's tree.
    function _overlay_parent() {
        if (typeof mainUI !== "undefined" && mainUI !== null)
            return mainUI
        var p = root
        while (p.parent)
            p = p.parent
        return p
    }

    function open_list() {
        if (disabled || _count === 0)
            return
        var host = _overlay_parent()
        catcher.parent = host
        dropDown.parent = host
        var below = box.mapToItem(host, 0, box.height)
        dropDown.x = below.x
        dropDown.y = below.y
        // As wide as the box, or as the widest row where a text is longer.
        var widest = box.width
        for (var i = 0; i < rows.count; ++i) {
            var row = rows.itemAt(i)
            if (row)
                widest = Math.max(widest, row.content_width)
        }
        dropDown.width = widest
        catcher.visible = true
        dropDown.visible = true
    }

    function close_list() {
        dropDown.visible = false
        catcher.visible = false
    }

    function choose(i) {
        currentIndex = i
        close_list()
        activated(i)
    }

    Text {
        id: label
        x: dpi.scaled_property("HSPACE_BEFORE_SLIDER_TEXT")
        anchors.verticalCenter: parent.verticalCenter
        text: root.combobox_text
        color: root._text_color
        font.family: properties.font_family
        font.letterSpacing: 0.5
        font.pixelSize: Math.max(1, dpi.scaled_property("SLIDER_TEXT_HEIGHT"))
    }

    Rectangle {
        id: box
        objectName: "combo_box"
        x: dpi.scaled_property("HSPACE_BEFORE_SLIDER")
        width: Math.max(0, root.width - x - dpi.scaled_property("HSPACE_BETWEEN_SLIDER_AND_RHS"))
        height: root.height
        color: "transparent"
        border.width: 1
        border.color: root._text_color

        Row {
            anchors.left: parent.left
            anchors.leftMargin: dpi.scaled_value(1)
            anchors.verticalCenter: parent.verticalCenter
            spacing: dpi.scaled_value(1.5)
            Loader {
                active: root.show_image_when_closed && root._element(root.currentIndex) !== null
                height: box.height * 0.7
                width: height
                sourceComponent: rowPicture
                property var element: root._element(root.currentIndex)
            }
            Text {
                objectName: "combo_current_text"
                anchors.verticalCenter: parent.verticalCenter
                text: root._element(root.currentIndex) ? root._element(root.currentIndex).text : ""
                color: root._text_color
                font.family: properties.font_family
                font.letterSpacing: 0.5
                font.pixelSize: Math.max(1, dpi.scaled_property("SLIDER_TEXT_HEIGHT"))
            }
        }

        Image {
            anchors.right: parent.right
            anchors.rightMargin: dpi.scaled_value(1)
            anchors.verticalCenter: parent.verticalCenter
            height: box.height * 0.4
            width: height
            sourceSize.width: width
            sourceSize.height: height
            source: ImageUtils.image_path("arrow-open.svg")
        }

        MouseArea {
            anchors.fill: parent
            onClicked: root.open_list()
        }
    }

    Component {
        id: rowPicture
        Item {
            Rectangle {
                anchors.fill: parent
                visible: root.use_colour_blocks_as_images
                color: element && element.item_color !== undefined ? element.item_color : "transparent"
            }
            Image {
                anchors.fill: parent
                visible: !root.use_colour_blocks_as_images
                source: element && element.img_url !== undefined ? element.img_url : ""
                sourceSize.width: width
                sourceSize.height: height
                fillMode: Image.PreserveAspectFit
            }
        }
    }

    // A click anywhere outside the open list closes it.
    MouseArea {
        id: catcher
        visible: false
        x: -dpi.scaled_value(10000)
        y: -dpi.scaled_value(10000)
        width: dpi.scaled_value(20000)
        height: dpi.scaled_value(20000)
        z: 10000
        onClicked: root.close_list()
    }

    Rectangle {
        id: dropDown
        objectName: "combo_list"
        visible: false
        z: 10001
        height: column.height
        color: properties.get("SECTION_COLOR")
        border.width: 1
        border.color: properties.get("SLIDER_TEXT_COLOR")

        Column {
            id: column
            width: parent.width
            Repeater {
                id: rows
                model: root._count
                delegate: Rectangle {
                    objectName: "combo_row_" + index
                    width: column.width
                    height: root.height
                    color: rowArea.containsMouse ? properties.get("SLIDER_TEXT_COLOR") : "transparent"
                    property var element: root._element(index)
                    // The picture and the text with the margin on both sides.
                    readonly property real content_width: rowContent.implicitWidth + 2 * dpi.scaled_value(1)
                    Row {
                        id: rowContent
                        anchors.left: parent.left
                        anchors.leftMargin: dpi.scaled_value(1)
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: dpi.scaled_value(1.5)
                        Loader {
                            height: root.height * 0.7
                            width: height
                            sourceComponent: rowPicture
                            property var element: parent.parent.element
                        }
                        Text {
                            objectName: "combo_row_text"
                            anchors.verticalCenter: parent.verticalCenter
                            text: parent.parent.element ? parent.parent.element.text : ""
                            color: rowArea.containsMouse ? properties.get("SECTION_COLOR") : root._text_color
                            font.family: properties.font_family
                            font.letterSpacing: 0.5
                            font.pixelSize: Math.max(1, dpi.scaled_property("SLIDER_TEXT_HEIGHT"))
                        }
                    }
                    MouseArea {
                        id: rowArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: root.choose(index)
                    }
                }
            }
        }
    }
}
