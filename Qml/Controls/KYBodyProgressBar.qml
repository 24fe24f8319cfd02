import QtQuick 2.15
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4

ProgressBar {
    id: root
    style: ProgressBarStyle {
        background: Rectangle {
            radius: 2
            color: properties.get("PROGRESS_BACKGROUND_COLOR")
            border.color: properties.get("PROGRESS_BACKGROUND_COLOR_BORDER")
            border.width: 1
            implicitWidth: 200
            implicitHeight: 24
        }
        progress: Rectangle {
            color: properties.get("PROGRESS_PROGRESS_COLOR")
            border.color: properties.get("PROGRESS_PROGRESS_COLOR_BORDER")
        }
    }
}
