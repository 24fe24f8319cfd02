import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 1.4
import QtQuick.Layouts 1.15

// The export options: the image type and its options. Accepting closes the
// window, reports it and then keeps the quality for the next export.
Window {
    id: root
    objectName: "export_options"
    title: qsTr("Export Options")
    modality: Qt.ApplicationModal
    flags: Qt.Dialog | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    width: content.implicitWidth + 24
    height: content.implicitHeight + 24
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height

    property int jpeg_quality: 90
    property bool tiff_lzw_compressed: true
    property string image_type: "JPEG"
    readonly property string image_extension: image_type === "TIFF" ? "tiff" : image_type === "PNG" ? "png" : "jpg"
    readonly property bool cancel_first: Qt.platform.os !== "windows"

    signal accepted()
    signal rejected()

    function accept() {
        _answered = true
        close()
        accepted()
        if (typeof settings !== "undefined" && settings !== null)
            settings.jpeg_quality = jpeg_quality
    }

    function reject() {
        _answered = true
        close()
        rejected()
    }

    // The frame's close button rejects.
    property bool _answered: false
    onClosing: {
        if (!_answered) {
            _answered = true
            rejected()
        }
    }

    ExclusiveGroup { id: typeGroup }
    ExclusiveGroup { id: tiffGroup }

    Item {
        anchors.fill: parent
        focus: true
        Keys.onReturnPressed: root.accept()
        Keys.onEnterPressed: root.accept()
        Keys.onEscapePressed: root.reject()

        ColumnLayout {
            id: content
            anchors.centerIn: parent
            spacing: 10

            GroupBox {
                title: qsTr("Save Image as Type")
                Layout.fillWidth: true
                RowLayout {
                    RadioButton {
                        objectName: "type_jpeg"
                        text: qsTr("JPEG")
                        exclusiveGroup: typeGroup
                        checked: root.image_type === "JPEG"
                        onClicked: root.image_type = "JPEG"
                    }
                    RadioButton {
                        objectName: "type_tiff"
                        text: qsTr("TIFF")
                        exclusiveGroup: typeGroup
                        checked: root.image_type === "TIFF"
                        onClicked: root.image_type = "TIFF"
                    }
                    RadioButton {
                        objectName: "type_png"
                        text: qsTr("PNG")
                        exclusiveGroup: typeGroup
                        checked: root.image_type === "PNG"
                        onClicked: root.image_type = "PNG"
                    }
                }
            }

            GroupBox {
                title: qsTr("JPEG Options")
                visible: root.image_type === "JPEG"
                Layout.fillWidth: true
                GridLayout {
                    columns: 4
                    Label { text: qsTr("Quality") + ":" }
                    Slider {
                        id: qualitySlider
                        objectName: "quality_slider"
                        minimumValue: 1
                        maximumValue: 100
                        stepSize: 1
                        value: root.jpeg_quality
                        onValueChanged: root.jpeg_quality = Math.round(value)
                        Layout.columnSpan: 2
                        Layout.fillWidth: true
                    }
                    SpinBox {
                        id: qualitySpin
                        objectName: "quality_spin"
                        minimumValue: 1
                        maximumValue: 100
                        stepSize: 1
                        value: root.jpeg_quality
                        onValueChanged: root.jpeg_quality = Math.round(value)
                    }
                    Item { width: 1; height: 1 }
                    Label {
                        horizontalAlignment: Text.AlignLeft
                        text: qsTr("Low") + "\n(" + qsTr("Small File") + ")"
                    }
                    Label {
                        horizontalAlignment: Text.AlignRight
                        Layout.alignment: Qt.AlignRight
                        text: qsTr("High") + "\n(" + qsTr("Large File") + ")"
                    }
                    Item { width: 1; height: 1 }
                }
            }

            GroupBox {
                title: qsTr("TIFF Options")
                visible: root.image_type === "TIFF"
                Layout.fillWidth: true
                RowLayout {
                    Label { text: qsTr("Type") + ":" }
                    RadioButton {
                        objectName: "tiff_uncompressed"
                        text: qsTr("Uncompressed")
                        exclusiveGroup: tiffGroup
                        checked: !root.tiff_lzw_compressed
                        onClicked: root.tiff_lzw_compressed = false
                    }
                    RadioButton {
                        objectName: "tiff_lzw"
                        text: qsTr("Lossless Compression") + " (LZW)"
                        exclusiveGroup: tiffGroup
                        checked: root.tiff_lzw_compressed
                        onClicked: root.tiff_lzw_compressed = true
                    }
                }
            }

            GroupBox {
                title: qsTr("PNG Options")
                visible: root.image_type === "PNG"
                Layout.fillWidth: true
                Label { text: qsTr("No options") }
            }

            RowLayout {
                Layout.alignment: Qt.AlignRight
                layoutDirection: root.cancel_first ? Qt.LeftToRight : Qt.RightToLeft
                Button {
                    objectName: "button_cancel"
                    text: qsTr("Cancel")
                    onClicked: root.reject()
                }
                Button {
                    objectName: "button_save"
                    text: qsTr("Save")
                    isDefault: true
                    onClicked: root.accept()
                }
            }
        }
    }
}
