import QtQuick 2.15
import "../Controls"

// A section of the home page: a title bar (its title inset, a narrow bar of
// the text colour at its left edge running down the body) over a body.
// A collapsible section follows its open flag (the page binds it to a
// setting) by animating the body's height; a press on the title toggles it.
Item {
    id: section
    property string title: ""
    property string tooltip: ""
    property bool collapsible: true
    property bool open: true
    property real body_height: 0
    default property alias body: bodyArea.data
    readonly property real title_height: dpi.scaled_property("SECTION_HEIGHT")
    readonly property alias title_bar: titleBar
    readonly property real shown_body_height: bodyArea.height

    signal titleClicked()
    signal toggled()

    implicitHeight: titleBar.height + bodyArea.height
    height: implicitHeight
    clip: true

    Rectangle {
        id: titleBar
        objectName: "section_title_bar"
        width: parent.width
        height: section.title_height
        color: properties.get("HOME_SCREEN_LIGHTEST_BG")
        Text {
            objectName: "section_title"
            anchors.left: parent.left
            anchors.leftMargin: dpi.scaled_property("HOME_SCREEN_HSPACE_BEFORE_TEXT")
            anchors.verticalCenter: parent.verticalCenter
            text: section.title
            font.family: "Verdana"
            font.letterSpacing: 0.5
            font.pixelSize: Math.max(1, dpi.scaled_property("HOME_SCREEN_TITLE_TEXT_SIZE"))
            color: properties.get("HOME_SCREEN_TEXT_COLOR")
        }
        MouseArea {
            anchors.fill: parent
            onPressed: {
                section.titleClicked()
                if (section.collapsible)
                    section.toggled()
            }
        }
        // Over the press area; presses go on to it.
        ToolTipArea {
            objectName: "section_title_tooltip"
            text: section.tooltip === "" ? "" : "<center>" + section.tooltip + "</center>"
        }
    }

    Item {
        id: bodyArea
        objectName: "section_body"
        anchors.top: titleBar.bottom
        width: parent.width
        height: section.open || !section.collapsible ? section.body_height : 0
        clip: true
        Behavior on height {
            NumberAnimation { duration: 500; easing.type: Easing.InOutQuad }
        }
    }

    Rectangle {
        width: dpi.scaled_property("SECTION_IDENTIFIER_WIDTH")
        height: parent.height
        color: properties.get("HOME_SCREEN_TEXT_COLOR")
    }
}
