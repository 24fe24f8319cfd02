import QtQuick 2.15
import QtTest 1.15
import com.nimbrel.kybody 1.0

// The main window as the program loads it: the names the tutorial files
// address it by, its objects found by name, its start-up state.
TestCase {
    id: test
    name: "MainWindow"

    property var window: null

    function initTestCase() {
        var component = Qt.createComponent("../../../Qml/Main/main.qml")
        compare(component.status, Component.Ready, component.errorString())
        window = component.createObject(null)
        verify(window !== null)
    }

    function cleanupTestCase() {
        window.destroy()
    }

    // A dotted path of component_map keys, as the tutorial highlighter
    // walks it from the window.
    function resolve(path) {
        var item = window
        var keys = path.split(".")
        for (var i = 0; i < keys.length; ++i) {
            if (!item || !item.component_map)
                return null
            item = item.component_map[keys[i]]
        }
        return item === undefined ? null : item
    }

    function test_component_map_keys_data() {
        var paths = [
            "MenuBar", "MainUI",
            "MenuBar.MenuFile", "MenuBar.MenuEdit", "MenuBar.MenuView", "MenuBar.MenuHelp",
            "MenuBar.MenuFile.MenuItemFileOpen", "MenuBar.MenuFile.MenuItemFileSave",
            "MenuBar.MenuFile.MenuItemFileSaveAs", "MenuBar.MenuFile.MenuFileExportImage",
            "MenuBar.MenuFile.MenuFileClose", "MenuBar.MenuFile.MenuFilePrint",
            "MenuBar.MenuEdit.MenuItemEditUndo", "MenuBar.MenuEdit.MenuItemEditRedo",
            "MenuBar.MenuView.MenuItemViewBeforeAfter", "MenuBar.MenuView.MenuItemViewMarkupHelp",
            "MenuBar.MenuView.MenuItemViewAnimate", "MenuBar.MenuView.MenuItemViewHomepageTips",
            "MenuBar.MenuHelp.MenuItemHelpContents", "MenuBar.MenuHelp.MenuItemHelpQuickStart",
            "MenuBar.MenuHelp.MenuItemHelpShortcuts", "MenuBar.MenuHelp.MenuItemHelpUpdates",
            "MenuBar.MenuHelp.MenuItemHelpInstallPlugin", "MenuBar.MenuHelp.MenuItemHelpForums",
            "MenuBar.MenuHelp.MenuItemHelpSupport", "MenuBar.MenuHelp.MenuItemHelpAbout",
            "MainUI.ControlColumn", "MainUI.HelpPanel", "MainUI.KYBodySignals", "MainUI.ToastFlipToOriginal",
            "MainUI.MaleFemaleDialog", "MainUI.FinishMarkupDialog",
            "MainUI.ButtonPrevCurveSet", "MainUI.ButtonNextCurveSet",
            "MainUI.ControlColumn.Toolbar", "MainUI.ControlColumn.SectionMarkup",
            "MainUI.ControlColumn.Toolbar.ButtonHome", "MainUI.ControlColumn.Toolbar.ButtonSave",
            "MainUI.ControlColumn.Toolbar.ButtonExport", "MainUI.ControlColumn.Toolbar.ButtonUndo",
            "MainUI.ControlColumn.Toolbar.ButtonRedo", "MainUI.ControlColumn.Toolbar.ButtonHelp"
        ]
        var rows = []
        for (var i = 0; i < paths.length; ++i)
            rows.push({ tag: paths[i], path: paths[i] })
        return rows
    }

    function test_component_map_keys(data) {
        verify(resolve(data.path) !== null, data.path)
    }

    // The items the controller and start-up find by object name.
    function test_object_names_data() {
        return [
            { tag: "properties" }, { tag: "qml_dpi" }, { tag: "main_ui" }, { tag: "all_controls" },
            { tag: "left_canvas_container" }, { tag: "right_canvas_container" },
            { tag: "left_image_canvas" }, { tag: "left_canvas" },
            { tag: "right_image_canvas" }, { tag: "right_canvas" },
            { tag: "control_column" }, { tag: "help_panel" }, { tag: "drag_drop" },
            { tag: "navigator_canvas" }, { tag: "navigator_image_canvas" }, { tag: "maleFemaleDialog" }
        ]
    }

    function test_object_names(data) {
        verify(findChild(window.contentItem.parent ? window.contentItem.parent : window, data.tag) !== null
               || findChild(window, data.tag) !== null, data.tag)
    }

    function test_start_up_state() {
        compare(window.objectName, "main_window")
        compare(window.visible, false)
        compare(window.title, "Kelvary Body")
        compare(window.minimumWidth, 400)
        compare(window.minimumHeight, 300)
        compare(window.force_close, false)
        compare(findChild(window, "main_ui").color, "#2d2d2d")
        // No file open: the editing controls hide.
        compare(findChild(window, "all_controls").visible, false)
        compare(findChild(window, "main_ui").canvasStates.state, "RIGHT_CANVAS_ONLY")
    }

    function test_title_follows_the_hub() {
        ky_signals.updateTitleBarFilename("/home/ann/photos/beach.kyw")
        compare(window.title, "Kelvary Body - beach.kyw")
        ky_signals.updateTitleBarModified(true)
        compare(window.title, "Kelvary Body - beach.kyw *")
        ky_signals.updateTitleBarFilename("C:\\photos\\winter.jpg")
        ky_signals.updateTitleBarModified(false)
        compare(window.title, "Kelvary Body - winter.jpg")
    }

    // The open dialogs start in the stored folder, the documents folder
    // when none is stored.
    function test_open_dialogs_start_in_the_dialog_path() {
        var settings = window.window_settings
        verify(("" + settings.dialog_path) !== "")
        compare("" + findChild(window, "dialog_open").folder, "" + settings.dialog_path)
        compare("" + findChild(window, "dialog_open_project").folder, "" + settings.dialog_path)
    }

    // The table the native side copies.
    function test_properties_table() {
        var props = findChild(window, "properties")
        var table = props.properties()
        compare(table["BACKGROUND_COLOR"], "#2d2d2d")
        compare(table["SECTION_COLOR"], "#3d3d3d")
    }
}
