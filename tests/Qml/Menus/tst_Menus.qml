import QtQuick 2.15
import QtTest 1.15
import QtQuick.Controls 1.4
import "../../../Qml/Main"
import "../../../Qml/Menus"

Item {
    id: top
    width: 400
    height: 300

    ApplicationProperties { id: properties }
    KYBodyScaling { id: dpi; pixel_density: 4.0; qmlScaling: 1.0; screen_limit: 1.2 }

    QtObject {
        id: settings
        property real qmlScaling: 1.0
        property bool showHelpWindow: true
        property bool showHomePageTips: true
    }

    // Stand-ins that record what the menus ask for.
    QtObject {
        id: mainWindow
        property bool plugin_mode: false
        property bool home_page_visible: false
        property bool markup_open: false
        property bool in_session: true
        property bool in_tutorial: false
        property bool processing: false
        property bool modal_showing: false
        property bool modified: false
        property bool can_undo: false
        property bool can_redo: false
        property bool animating: false
        property var calls: []
        function show_home_page() { calls.push("home page") }
        function return_to_plugin_host() { calls.push("plug-in return") }
        function close() { calls.push("exit") }
    }
    QtObject {
        id: session
        property bool modified: false
        function inq_modified() { return modified }
        function close() { mainWindow.calls.push("close") }
        function print_image() { mainWindow.calls.push("print") }
    }
    QtObject {
        id: dialogs
        function maybe_save_dialog_open() { mainWindow.calls.push("save before open?") }
        function maybe_save_dialog_open_known(f) { mainWindow.calls.push("save before opening " + f + "?") }
        function open_file_dialog_open() { mainWindow.calls.push("open dialog") }
        function open_file(f) { mainWindow.calls.push("open " + f) }
        function maybe_save_before_close_dialog_open() { mainWindow.calls.push("save before close?") }
        function close_during_markup_dialog_open() { mainWindow.calls.push("close during markup?") }
        function show_message(title, text) { mainWindow.calls.push(title + ": " + text) }
        function save_as_file_dialog_open() { mainWindow.calls.push("save as") }
        function export_image_file_dialog_open() { mainWindow.calls.push("export") }
        function about_box_open() { mainWindow.calls.push("about") }
    }
    QtObject {
        id: ky_main
        function undo() { mainWindow.calls.push("undo") }
        function redo() { mainWindow.calls.push("redo") }
        function startOrStopAnimation() { mainWindow.calls.push("animate") }
        function launchHelp(page) { mainWindow.calls.push("help " + page) }
        function run_plugin_installer() { mainWindow.calls.push("installer") }
    }
    QtObject {
        id: ky_settings
        property string renderingMethod: "default"
    }
    QtObject {
        id: mainUI
        property bool two_canvases_shown: false
        property bool toast_two_canvases_visible: true
        function toggle_canvas_visibility() { mainWindow.calls.push("toggle canvases") }
    }
    ListModel {
        id: recentFilesModelImage
        ListElement { name: "b.kyw"; full_path: "file:///p/b.kyw"; icon_file: "rf_1.png" }
        ListElement { name: "a.kyw"; full_path: "file:///p/a.kyw"; icon_file: "rf_0.png" }
    }

    KYBodyMenuFile { id: fileMenu }
    KYBodyMenuEdit { id: editMenu }
    KYBodyMenuView { id: viewMenu }
    KYBodyMenuHelp { id: helpMenu }

    TestCase {
        name: "Menus"
        when: windowShown

        function init() {
            mainWindow.plugin_mode = false
            mainWindow.home_page_visible = false
            mainWindow.markup_open = false
            mainWindow.in_session = true
            mainWindow.in_tutorial = false
            mainWindow.processing = false
            mainWindow.modal_showing = false
            mainWindow.calls = []
            session.modified = false
            settings.qmlScaling = 1.0
        }

        function calls() { return mainWindow.calls.join(", ") }

        function item_named(menu, text) {
            for (var i = 0; i < menu.items.length; ++i)
                if (menu.items[i].text === text || menu.items[i].title === text)
                    return menu.items[i]
            return null
        }

        // The recent files come first, newest at the top, then a separator.
        function test_recent_files_at_the_top() {
            compare(fileMenu.items[0].text, "b.kyw")
            compare(fileMenu.items[1].text, "a.kyw")
            compare(fileMenu.items[2].type, MenuItemType.Separator)
            compare(fileMenu.items[2].visible, true)
            compare(fileMenu.items[3].text, "Open...")
            fileMenu.items[1].trigger()
            compare(calls(), "open file:///p/a.kyw")
            session.modified = true
            fileMenu.items[0].trigger()
            compare(calls(), "open file:///p/a.kyw, save before opening file:///p/b.kyw?")
        }

        function test_open_data() {
            return [
                { tag: "unmodified", modified: false, markup: false, calls: "open dialog" },
                { tag: "modified", modified: true, markup: false, calls: "save before open?" },
                // During markup the dialog opens without the save question.
                { tag: "modified in markup", modified: true, markup: true, calls: "open dialog" }
            ]
        }

        function test_open(data) {
            session.modified = data.modified
            mainWindow.markup_open = data.markup
            fileMenu.component_map["MenuItemFileOpen"].trigger()
            compare(calls(), data.calls)
        }

        function test_entries_enabled_data() {
            return [
                { tag: "editing", home: false, markup: false, plugin: false, processing: false, modal: false,
                  open: true, saveAs: true, close: true, menu: true },
                { tag: "home page", home: true, markup: false, plugin: false, processing: false, modal: false,
                  open: true, saveAs: false, close: true, menu: true },
                { tag: "plug-in", home: false, markup: false, plugin: true, processing: false, modal: false,
                  open: false, saveAs: false, close: true, menu: true },
                { tag: "overlay", home: false, markup: false, plugin: false, processing: false, modal: true,
                  open: false, saveAs: false, close: false, menu: true },
                { tag: "processing", home: false, markup: false, plugin: false, processing: true, modal: false,
                  open: false, saveAs: false, close: false, menu: false }
            ]
        }

        function test_entries_enabled(data) {
            mainWindow.home_page_visible = data.home
            mainWindow.markup_open = data.markup
            mainWindow.plugin_mode = data.plugin
            mainWindow.processing = data.processing
            mainWindow.modal_showing = data.modal
            var map = fileMenu.component_map
            compare(map["MenuItemFileOpen"].enabled, data.open)
            compare(map["MenuItemFileSaveAs"].enabled, data.saveAs)
            compare(map["MenuFileExportImage"].enabled, data.saveAs)
            compare(map["MenuFilePrint"].enabled, data.saveAs)
            compare(map["MenuFileClose"].enabled, data.close)
            compare(fileMenu.enabled, data.menu)
            // Save needs the window's modified flag besides.
            compare(map["MenuItemFileSave"].enabled, false)
        }

        function test_close_entry_text_data() {
            return [
                { tag: "normal", plugin: false, markup: false, text: "Close / Homepage" },
                { tag: "plug-in", plugin: true, markup: false, text: "Save and Return" },
                { tag: "plug-in markup", plugin: true, markup: true, text: "Return" }
            ]
        }

        function test_close_entry_text(data) {
            mainWindow.plugin_mode = data.plugin
            mainWindow.markup_open = data.markup
            compare(fileMenu.component_map["MenuFileClose"].text, data.text)
        }

        function test_close_entry_action_data() {
            return [
                { tag: "unmodified", modified: false, markup: false, tutorial: false, plugin: false, calls: "close, home page" },
                { tag: "modified", modified: true, markup: false, tutorial: false, plugin: false, calls: "save before close?" },
                { tag: "modified in markup", modified: true, markup: true, tutorial: false, plugin: false, calls: "close during markup?" },
                { tag: "modified tutorial in markup", modified: true, markup: true, tutorial: true, plugin: false, calls: "close, home page" },
                { tag: "unmodified in markup", modified: false, markup: true, tutorial: false, plugin: false, calls: "close, home page" },
                { tag: "modified tutorial", modified: true, markup: false, tutorial: true, plugin: false, calls: "close, home page" },
                { tag: "plug-in", modified: true, markup: false, tutorial: false, plugin: true, calls: "plug-in return" }
            ]
        }

        function test_close_entry_action(data) {
            session.modified = data.modified
            mainWindow.markup_open = data.markup
            mainWindow.in_tutorial = data.tutorial
            mainWindow.plugin_mode = data.plugin
            fileMenu.component_map["MenuFileClose"].trigger()
            compare(calls(), data.calls)
        }

        // No language manager here: fewer than two added languages.
        function test_language_submenu_hidden() {
            compare(fileMenu.languages_shown, false)
            var languages = item_named(fileMenu, "Language...")
            verify(languages !== null)
            compare(languages.visible, false)
        }

        function test_exit_and_print() {
            item_named(fileMenu, "Exit").trigger()
            fileMenu.component_map["MenuFilePrint"].trigger()
            compare(calls(), "exit, print")
            compare(item_named(fileMenu, "Exit").shortcut, "Ctrl+Q")
        }

        // "normal" is the middle of the slider: the geometric mean of the
        // scale range; the others are its quarter steps.
        function test_scale_entries() {
            var scale = item_named(viewMenu, "Scale")
            verify(scale !== null)
            var lo = dpi.lower_bound
            var hi = dpi.upper_bound
            var names = ["smaller", "small", "normal", "large", "larger"]
            for (var i = 0; i < names.length; ++i) {
                var entry = item_named(scale, names[i])
                verify(entry !== null, names[i])
                entry.trigger()
                fuzzyCompare(settings.qmlScaling, lo * Math.pow(hi / lo, i / 4), 1e-12)
            }
            item_named(scale, "normal").trigger()
            fuzzyCompare(settings.qmlScaling, Math.sqrt(lo * hi), 1e-12)
        }

        function test_rendering_entries() {
            var rendering = item_named(viewMenu, "Rendering")
            compare(item_named(rendering, "Default").checked, true)
            item_named(rendering, "GPU").trigger()
            compare(ky_settings.renderingMethod, "gpu")
            compare(item_named(rendering, "GPU").checked, true)
            compare(item_named(rendering, "Default").checked, false)
            compare(calls(), "Rendering: Changes to the rendering will not take effect until the application is restarted.")
            // The checked entry again changes nothing and says nothing.
            mainWindow.calls = []
            item_named(rendering, "GPU").trigger()
            compare(calls(), "")
            item_named(rendering, "Default").trigger()
            compare(calls(), "Rendering: Changes to the rendering will not take effect until the application is restarted.")
            // The setting settling by itself (as while the window loads) raises no message.
            mainWindow.calls = []
            ky_settings.renderingMethod = "cpu"
            compare(item_named(rendering, "CPU").checked, true)
            compare(calls(), "")
            ky_settings.renderingMethod = "default"
        }

        function test_view_entries() {
            var map = viewMenu.component_map
            compare(map["MenuItemViewMarkupHelp"].enabled, false)
            mainWindow.markup_open = true
            compare(map["MenuItemViewMarkupHelp"].enabled, true)
            compare(map["MenuItemViewAnimate"].enabled, false)
            mainWindow.markup_open = false
            map["MenuItemViewAnimate"].trigger()
            map["MenuItemViewBeforeAfter"].trigger()
            compare(calls(), "animate, toggle canvases")
            compare(map["MenuItemViewAnimate"].shortcut, "Ctrl+A")
        }

        function test_edit_entries_follow_undo_redo() {
            var map = editMenu.component_map
            compare(map["MenuItemEditUndo"].enabled, false)
            mainWindow.can_undo = true
            compare(map["MenuItemEditUndo"].enabled, true)
            compare(map["MenuItemEditRedo"].enabled, false)
            map["MenuItemEditUndo"].trigger()
            compare(calls(), "undo")
            mainWindow.can_undo = false
        }

        // Without a system-information object there are no addresses: the
        // web entries are off.
        function test_help_entries() {
            var map = helpMenu.component_map
            map["MenuItemHelpContents"].trigger()
            map["MenuItemHelpQuickStart"].trigger()
            map["MenuItemHelpShortcuts"].trigger()
            map["MenuItemHelpInstallPlugin"].trigger()
            map["MenuItemHelpAbout"].trigger()
            compare(calls(), "help contents, help quickstartguide, help keyboardshortcuts, installer, about")
            compare(map["MenuItemHelpUpdates"].enabled, false)
            compare(map["MenuItemHelpForums"].enabled, false)
            compare(map["MenuItemHelpSupport"].enabled, false)
            compare(map["MenuItemHelpAbout"].text, "About Kelvary Body   ")
            compare(map["MenuItemHelpInstallPlugin"].text, "Run Plug-in Installer...")
        }
    }
}
