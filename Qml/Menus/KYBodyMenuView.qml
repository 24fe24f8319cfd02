import QtQuick 2.15
import QtQuick.Controls 1.4

Menu {
    id: root
    title: qsTr("&View")

    property var component_map: ({
        "MenuItemViewBeforeAfter": beforeAfterItem, "MenuItemViewMarkupHelp": markupHelpItem,
        "MenuItemViewAnimate": animateItem, "MenuItemViewHomepageTips": tipsItem
    })

    readonly property string rendering_method: typeof ky_settings !== "undefined" && ky_settings !== null
                                               ? ky_settings.renderingMethod : "default"

    // The scale of a slider position (0 smallest, 0.5 normal, 1 largest).
    function set_scale(slider_position) {
        settings.qmlScaling = dpi.slider_val_to_scaling(slider_position)
    }

    // Only the user's choice tells of the restart: the setting also settles
    // once while the window loads, and a message raised then would sit
    // unseen behind the window and hold back its close.
    function set_rendering(method) {
        if (ky_settings.renderingMethod === method)
            return
        ky_settings.renderingMethod = method
        dialogs.show_message(qsTr("Rendering"),
            qsTr("Changes to the rendering will not take effect until the application is restarted."))
    }

    MenuItem {
        id: beforeAfterItem
        text: qsTr("Before and After")
        checkable: true
        checked: mainUI.two_canvases_shown
        enabled: mainUI.toast_two_canvases_visible
        onTriggered: mainUI.toggle_canvas_visibility()
    }

    MenuItem {
        id: markupHelpItem
        text: qsTr("Markup Help")
        checkable: true
        checked: settings.showHelpWindow
        enabled: !mainWindow.home_page_visible && mainWindow.markup_open
        onTriggered: settings.showHelpWindow = checked
    }

    Menu {
        title: qsTr("Scale")
        MenuItem { text: qsTr("smaller"); onTriggered: root.set_scale(0.0) }
        MenuItem { text: qsTr("small"); onTriggered: root.set_scale(0.25) }
        MenuItem { text: qsTr("normal"); onTriggered: root.set_scale(0.5) }
        MenuItem { text: qsTr("large"); onTriggered: root.set_scale(0.75) }
        MenuItem { text: qsTr("larger"); onTriggered: root.set_scale(1.0) }
    }

    MenuItem {
        id: animateItem
        text: qsTr("Animate")
        shortcut: "Ctrl+A"
        checkable: true
        checked: mainWindow.animating
        enabled: !mainWindow.home_page_visible && !mainWindow.markup_open
        onTriggered: {
            // The check mark follows the controller's report, not the click.
            checked = Qt.binding(function() { return mainWindow.animating })
            ky_main.startOrStopAnimation()
        }
    }

    MenuItem {
        id: tipsItem
        text: qsTr("Homepage tips")
        checkable: true
        checked: settings.showHomePageTips
        onTriggered: settings.showHomePageTips = checked
    }

    ExclusiveGroup { id: renderingGroup }

    Menu {
        title: qsTr("Rendering")
        MenuItem {
            text: qsTr("Default")
            checkable: true
            exclusiveGroup: renderingGroup
            checked: root.rendering_method === "default"
            onTriggered: root.set_rendering("default")
        }
        MenuItem {
            text: qsTr("GPU")
            checkable: true
            exclusiveGroup: renderingGroup
            checked: root.rendering_method === "gpu"
            onTriggered: root.set_rendering("gpu")
        }
        MenuItem {
            text: qsTr("CPU")
            checkable: true
            exclusiveGroup: renderingGroup
            checked: root.rendering_method === "cpu"
            onTriggered: root.set_rendering("cpu")
        }
    }
}
