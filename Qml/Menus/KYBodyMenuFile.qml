import QtQuick 2.15
import QtQml 2.15
import QtQuick.Controls 1.4
import "../../JavaScript/SessionUtils.js" as SessionUtils

// The File menu. Its entries need, besides their own rule, that nothing is
// processing and the progress overlay is not showing; the whole menu is
// off while processing. The recent files come first, newest at the top.
Menu {
    id: root
    title: qsTr("&File")
    enabled: !mainWindow.processing

    readonly property bool entries_enabled: !mainWindow.processing && !mainWindow.modal_showing
    // Home page hidden, markup not open, not in plug-in mode.
    readonly property bool full_menus: !mainWindow.home_page_visible && !mainWindow.markup_open && !mainWindow.plugin_mode
    readonly property int language_count: typeof language_manager !== "undefined" && language_manager !== null
                                          ? language_manager.inq_available_language_count() : 0
    readonly property bool languages_shown: typeof language_manager !== "undefined" && language_manager !== null
                                            && language_manager.inq_explicitly_added_language_count() > 1

    property var component_map: ({
        "MenuItemFileOpen": openItem, "MenuItemFileSave": saveItem, "MenuItemFileSaveAs": saveAsItem,
        "MenuFileExportImage": exportItem, "MenuFileClose": closeItem, "MenuFilePrint": printItem
    })

    function open_pressed() {
        if (mainWindow.in_session && session.inq_modified() && !mainWindow.markup_open)
            dialogs.maybe_save_dialog_open()
        else
            dialogs.open_file_dialog_open()
    }

    // As the toolbar's home button.
    function close_pressed() {
        SessionUtils.close_or_ask(mainWindow, session, dialogs, mainWindow.markup_open)
    }

    function recent_file_pressed(full_path) {
        if (mainWindow.in_session && session.inq_modified())
            dialogs.maybe_save_dialog_open_known(full_path)
        else
            dialogs.open_file(full_path)
    }

    function language_text(language) {
        var canonical = "" + language.inq_canonical_name()
        var localised = "" + language.inq_localised_name()
        return canonical === "" ? localised : canonical + " (" + localised + ")"
    }

    function choose_language(i) {
        if (language_manager.set_active_language_index(i))
            dialogs.show_message(qsTr("Language Changed"),
                                 qsTr("Changes to the application language will not take effect until the application is restarted."))
    }

    // Recent files, inserted at their model index: the top of the menu.
    Instantiator {
        id: recentItems
        model: mainWindow.plugin_mode ? null : recentFilesModelImage
        delegate: MenuItem {
            text: model.name
            enabled: root.entries_enabled
            onTriggered: root.recent_file_pressed(model.full_path)
        }
        onObjectAdded: root.insertItem(index, object)
        onObjectRemoved: root.removeItem(object)
    }

    MenuSeparator {
        visible: recentItems.count > 0
    }

    MenuItem {
        id: openItem
        text: qsTr("Open...")
        shortcut: "Ctrl+O"
        enabled: !mainWindow.plugin_mode && root.entries_enabled
        onTriggered: root.open_pressed()
    }

    MenuItem {
        id: saveItem
        text: qsTr("Save Project")
        shortcut: "Ctrl+S"
        enabled: root.full_menus && mainWindow.modified && root.entries_enabled
        onTriggered: mainUI.toolbar.save_pressed()
    }

    MenuItem {
        id: saveAsItem
        text: qsTr("Save Project As...")
        enabled: root.full_menus && root.entries_enabled
        onTriggered: dialogs.save_as_file_dialog_open()
    }

    MenuItem {
        id: exportItem
        text: qsTr("Export Final Image")
        shortcut: "Ctrl+I"
        enabled: root.full_menus && root.entries_enabled
        onTriggered: dialogs.export_image_file_dialog_open()
    }

    MenuItem {
        id: closeItem
        text: !mainWindow.plugin_mode ? qsTr("Close / Homepage")
              : mainWindow.markup_open ? qsTranslate("Return to software", "Return")
              : qsTr("Save and Return")
        shortcut: "Ctrl+W"
        enabled: mainWindow.in_session && root.entries_enabled
        onTriggered: root.close_pressed()
    }

    MenuSeparator {}

    ExclusiveGroup { id: languageGroup }

    Menu {
        id: languageMenu
        title: qsTr("Language") + "..."
        visible: root.languages_shown
        Instantiator {
            model: root.languages_shown ? root.language_count : 0
            delegate: MenuItem {
                readonly property var language: language_manager.inq_available_language(index)
                text: language ? root.language_text(language) : ""
                checkable: true
                exclusiveGroup: languageGroup
                checked: language ? language_manager.inq_language_id(language) === language_manager.inq_active_language_id() : false
                onTriggered: root.choose_language(index)
            }
            onObjectAdded: languageMenu.insertItem(index, object)
            onObjectRemoved: languageMenu.removeItem(object)
        }
    }

    MenuSeparator {
        visible: root.languages_shown
    }

    MenuItem {
        id: printItem
        text: qsTr("Print...")
        shortcut: "Ctrl+P"
        enabled: root.full_menus && root.entries_enabled
        onTriggered: session.print_image()
    }

    MenuSeparator {
        visible: !mainWindow.plugin_mode
    }

    MenuItem {
        text: qsTr("Exit")
        shortcut: "Ctrl+Q"
        onTriggered: mainWindow.close()
    }
}
