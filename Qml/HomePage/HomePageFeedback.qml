import QtQuick 2.15

// The feedback section: its title opens a panel over the whole page with
// the support address and the address for suggestions (the window
// setting "feedback_email"; a line is left out while its address is empty). A click on the panel hides it.
HomePageSection {
    id: feedback
    objectName: "home_page_feedback"
    property Item panel_parent: null
    readonly property alias panel: panel
    readonly property string support_url: typeof ky_system_info !== "undefined" && ky_system_info !== null
                                          ? "" + ky_system_info.inq_support_url() : ""
    property string suggestion_email: ""

    title: qsTr("feedback")
    collapsible: false
    body_height: 0
    onTitleClicked: panel.visible = true

    function mail_address() {
        return "mailto:" + feedback.suggestion_email + "?subject=" + "Kelvary%20Body%20Feedback"
    }

    Rectangle {
        id: panel
        objectName: "feedback_panel"
        parent: feedback.panel_parent ? feedback.panel_parent : feedback
        anchors.fill: parent
        z: 10
        visible: false
        opacity: 0.95
        color: properties.get("HOME_SCREEN_LIGHTEST_BG")
        MouseArea {
            anchors.fill: parent
            onClicked: panel.visible = false
        }
        Column {
            anchors.centerIn: parent
            spacing: dpi.scaled_property("HOME_SCREEN_SECTION_GAP")
            property real text_size: Math.max(1, 1.5 * dpi.scaled_property("HOME_SCREEN_TITLE_TEXT_SIZE"))
            Repeater {
                model: [
                    { text: qsTr("Have you found a bug?"), show: feedback.support_url !== "" },
                    { text: qsTr("Please visit:"), show: feedback.support_url !== "" },
                ]
                Text {
                    visible: modelData.show
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: modelData.text
                    font.family: "Verdana"
                    font.pixelSize: parent.text_size
                    color: properties.get("HOME_SCREEN_TEXT_COLOR")
                }
            }
            Text {
                objectName: "feedback_support"
                visible: feedback.support_url !== ""
                anchors.horizontalCenter: parent.horizontalCenter
                text: feedback.support_url
                font.family: "Verdana"
                font.pixelSize: parent.text_size
                color: "#E39D45"
                MouseArea { anchors.fill: parent; onClicked: Qt.openUrlExternally(feedback.support_url) }
            }
            Item { width: 1; height: parent.text_size }
            Text {
                visible: feedback.suggestion_email !== ""
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Do you have feature suggestions?")
                font.family: "Verdana"
                font.pixelSize: parent.text_size
                color: properties.get("HOME_SCREEN_TEXT_COLOR")
            }
            Text {
                visible: feedback.suggestion_email !== ""
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Please email:")
                font.family: "Verdana"
                font.pixelSize: parent.text_size
                color: properties.get("HOME_SCREEN_TEXT_COLOR")
            }
            Row {
                visible: feedback.suggestion_email !== ""
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: parent.text_size
                Text {
                    objectName: "feedback_email"
                    text: feedback.suggestion_email
                    font.family: "Verdana"
                    font.pixelSize: parent.parent.text_size
                    color: "#E39D45"
                    MouseArea { anchors.fill: parent; onClicked: Qt.openUrlExternally(feedback.mail_address()) }
                }
                Text {
                    objectName: "feedback_copy"
                    //: Verb
                    text: qsTr("Copy")
                    font.family: "Verdana"
                    font.pixelSize: parent.parent.text_size
                    color: properties.get("HOME_SCREEN_TEXT_COLOR")
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            clipboardText.text = feedback.suggestion_email
                            clipboardText.selectAll()
                            clipboardText.copy()
                        }
                    }
                }
            }
        }
        TextEdit { id: clipboardText; visible: false }
    }
}
