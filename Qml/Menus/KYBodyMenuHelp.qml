import QtQuick 2.15
import QtQuick.Controls 1.4

Menu {
    id: root
    title: qsTr("&Help")

    property var component_map: ({
        "MenuItemHelpContents": contentsItem, "MenuItemHelpQuickStart": quickStartItem,
        "MenuItemHelpShortcuts": shortcutsItem, "MenuItemHelpUpdates": updatesItem,
        "MenuItemHelpInstallPlugin": pluginItem, "MenuItemHelpForums": forumsItem,
        "MenuItemHelpSupport": supportItem, "MenuItemHelpAbout": aboutItem
    })

    function _address(kind) {
        if (typeof ky_system_info === "undefined" || ky_system_info === null)
            return ""
        if (kind === "updates")
            return "" + ky_system_info.inq_updates_url()
        if (kind === "forum")
            return "" + ky_system_info.inq_forum_url()
        return "" + ky_system_info.inq_support_url()
    }

    MenuItem {
        id: contentsItem
        text: qsTr("Contents")
        onTriggered: ky_main.launchHelp('contents')
    }
    MenuItem {
        id: quickStartItem
        text: qsTr("Quick Start Guide")
        onTriggered: ky_main.launchHelp('quickstartguide')
    }
    MenuItem {
        id: shortcutsItem
        text: qsTr("Keyboard Shortcuts")
        onTriggered: ky_main.launchHelp('keyboardshortcuts')
    }

    MenuSeparator {}

    // Entries whose address is empty (no web host configured) are off.
    MenuItem {
        id: updatesItem
        text: qsTr("Check for Updates...")
        enabled: root._address("updates") !== ""
        onTriggered: Qt.openUrlExternally(root._address("updates"))
    }
    MenuItem {
        id: pluginItem
        text: qsTr("Run Plug-in Installer") + "..."
        onTriggered: ky_main.run_plugin_installer()
    }
    MenuItem {
        id: forumsItem
        text: qsTr("Forums...")
        enabled: root._address("forum") !== ""
        onTriggered: Qt.openUrlExternally(root._address("forum"))
    }
    MenuItem {
        id: supportItem
        text: qsTr("Support...")
        enabled: root._address("support") !== ""
        onTriggered: Qt.openUrlExternally(root._address("support"))
    }

    MenuSeparator {}

    MenuItem {
        id: aboutItem
        text: qsTr("About Kelvary Body") + "   "
        onTriggered: dialogs.about_box_open()
    }
}
