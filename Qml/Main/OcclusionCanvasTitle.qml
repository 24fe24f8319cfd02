import QtQuick 2.15

// The title over a canvas while the overlap stage asks which picture is
// right: a band across the top with the stage's text and, highlighted, a
// frame round the rest of the canvas. It acts only on the stage's signals
// that carry its own name, stays hidden until the stage shows it and keeps
// its last text.
Item {
    id: title

    property string name: "default_canvas_title_name"
    property alias text: label.text

    visible: false
    state: "NORMAL"

    Connections {
        target: typeof occlusion_mode !== "undefined" ? occlusion_mode : null
        ignoreUnknownSignals: true
        function onHighlightCanvasTitle(canvas_title_id_from_cpp, highlight_from_cpp) {
            if (canvas_title_id_from_cpp === title.name)
                title.state = highlight_from_cpp ? "HIGHLIGHTED" : "NORMAL"
        }
        function onSetCanvasTitleVisibility(canvas_title_id_from_cpp, visible_from_cpp) {
            if (canvas_title_id_from_cpp === title.name)
                title.visible = visible_from_cpp
        }
        function onSetCanvasTitleText(canvas_title_id_from_cpp, canvas_text_from_cpp) {
            if (canvas_title_id_from_cpp === title.name)
                label.text = canvas_text_from_cpp
        }
    }

    Rectangle {
        id: band
        objectName: "canvas_title_band"
        anchors.top: parent.top
        width: parent.width
        // A fixed band, whatever the screen scaling.
        height: 100
        color: properties.get("BACKGROUND_COLOR")

        Text {
            id: label
            objectName: "canvas_title_text"
            anchors.centerIn: parent
            width: parent.width - Math.round(2 * font.pixelSize)
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.WordWrap
            text: qsTr("something")
            color: properties.get("SECTION_HEADER_TEXT_COLOR")
            font.pixelSize: dpi.scaled_property("IMAGE_LABEL_TEXT_HEIGHT")
            font.family: "Verdana"
            font.letterSpacing: 0.5
        }
    }

    Rectangle {
        id: frame
        objectName: "canvas_title_frame"
        anchors.top: band.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        color: "transparent"
        border.color: "#6fa7a8"
        border.width: dpi.scaled_value(2)
        visible: false
    }

    states: [
        State {
            name: "NORMAL"
            PropertyChanges { target: label; color: properties.get("SECTION_HEADER_TEXT_COLOR") }
            PropertyChanges { target: frame; visible: false }
        },
        State {
            name: "HIGHLIGHTED"
            PropertyChanges { target: label; color: "white" }
            PropertyChanges { target: frame; visible: true }
        }
    ]
}
